#include "Model/Tools/WallCreation.h"

#include <cmath>

#include "Model/History/PlanHistory.h"
#include "Model/Magnets/MagnetScene.h"

namespace vault {

namespace {

constexpr const char* kTool = "WallCreation";

// Shorter than this along both axes, a drawn wall is dropped.
constexpr float kMinimumExtent = 0.1f;

std::vector<std::string> ids_of(const std::vector<HWall*>& walls) {
  std::vector<std::string> ids;
  ids.reserve(walls.size());
  for (const HWall* wall : walls) ids.push_back(wall->id());
  return ids;
}

}  // namespace

WallCreation::WallCreation(LandSurveyor& surveyor) : EditingTool(surveyor) {}

WallCreation::~WallCreation() = default;

void WallCreation::drop_temporary_wall() {
  m_temporary_wall.reset();
  m_end_point.reset();
  m_started = false;
}

bool WallCreation::begin(const glm::vec2& position) {
  if (m_temporary_wall) drop_temporary_wall();
  // A drawing that never ended changed nothing.
  drop_edit();
  m_start_point =
      HPoint::create(position, &m_temporary_points, surveyor().id_factory(), "TEMP_POINT");
  // The operator activates this layer so that the end snaps to guides
  // through the start.
  m_start_point->add_magnet_layer(kLayerDrawStart);
  m_started = true;
  open_edit(nullptr);
  PlanHistory::instance().record_event(kTool, "begin", "N/A", m_start_point->to_string());
  return true;
}

bool WallCreation::change(const glm::vec2& position) {
  if (!m_temporary_wall) {
    if (!m_started) return false;
    m_end_point =
        HPoint::create(position, &m_temporary_points, surveyor().id_factory(), "TEMP_POINT");
    m_temporary_wall =
        std::make_unique<HWall>(m_start_point, m_end_point, surveyor(), "TEMP_WALL");
  }
  m_temporary_wall->set_back_position(position);
  // Checked where the wall now stands, so the state shown is this step's.
  validate();
  return true;
}

bool WallCreation::validate() {
  if (!m_temporary_wall) return false;
  const bool ok = surveyor().wall_crosses_none(*m_temporary_wall);
  m_temporary_wall->set_state(ok ? Selection::kNone : Selection::kInvalid);
  return ok;
}

bool WallCreation::final_check() {
  if (!m_temporary_wall) return false;
  const glm::vec2 d = m_temporary_wall->back_position() - m_temporary_wall->front_position();
  if (std::abs(d.x) < kMinimumExtent && std::abs(d.y) < kMinimumExtent) return false;
  return validate();
}

bool WallCreation::end() {
  if (!m_temporary_wall) {
    // A tap: nothing drawn, nothing to record.
    m_started = false;
    drop_edit();
    return true;
  }
  if (!final_check()) {
    drop_temporary_wall();
    drop_edit();
    PlanHistory::instance().record_event(kTool, "invalid", "N/A", "");
    return true;
  }

  const glm::vec2 a = m_temporary_wall->front_position();
  const glm::vec2 b = m_temporary_wall->back_position();
  m_temporary_wall->set_state(Selection::kNone);
  PlanHistory::instance().record_event(kTool, "end", m_temporary_wall->id(),
                                       m_temporary_wall->to_string());
  bool rooms_resolved = false;
  const std::vector<HWall*> created = surveyor().add_walls(a, b, rooms_resolved);
  drop_temporary_wall();
  if (!created.empty())
    PlanHistory::instance().record_event_ids(kTool, "Creation end", ids_of(created), "");
  // No event follows the merge when detection failed: the record is of
  // the plan before it.
  if (!rooms_resolved) PlanHistory::instance().settle(surveyor());

  // Walls continuing each other in line at either end become one.
  WallSet touched;
  for (const glm::vec2& end : {a, b})
    if (const HPoint* point = surveyor().point_at(end))
      touched.insert(point->wall_set().begin(), point->wall_set().end());
  std::vector<HWall*> cleaned(touched.begin(), touched.end());
  surveyor().merge_collinear_walls(cleaned);

  // The insertion changed the plan whether detection succeeded or not; a
  // failed one is recorded too, rather than left open for the next edit.
  close_edit();
  if (rooms_resolved && !cleaned.empty())
    PlanHistory::instance().record_event_ids(kTool, "Cleaning end", ids_of(cleaned), "");
  return rooms_resolved;
}

bool WallCreation::cancel() {
  const bool drawing = m_started || m_temporary_wall;
  drop_temporary_wall();
  if (drawing) drop_edit();
  return true;
}

}  // namespace vault
