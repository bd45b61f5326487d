#include "Model/Tools/PointMotion.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "Model/History/PlanHistory.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Tools/WallValidity.h"

namespace vault {

namespace {

constexpr const char* kTool = "PointMotion";

// No wall of the point may get shorter than this.
constexpr float kMinimumLength = 0.5f;

bool between(float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// On the wall's segment, ends included, within the model's tolerance.
bool on_wall(const glm::vec2& p, const HWall& wall) {
  const glm::vec2 a = wall.front_position(), b = wall.back_position();
  const glm::vec2 d = b - a;
  if (!nearly_zero(cross(d, p - a))) return false;
  return std::abs(d.x) >= std::abs(d.y) ? between(p.x, a.x, b.x) : between(p.y, a.y, b.y);
}

}  // namespace

bool PointMotion::runs_along_another(const HWall& wall) const {
  // Lying along another wall, the two would be cut into doubles when the
  // point settles.
  const glm::vec2 a = wall.front_position(), b = wall.back_position();
  for (const HWall* other : surveyor().walls_related_to(a, b))
    if (other != &wall && surveyor().segments_collinear(a, b, *other) &&
        shares_stretch(a, b, *other))
      return true;
  return false;
}

PointMotion::PointMotion(LandSurveyor& surveyor) : EditingTool(surveyor) {}

PointMotion::~PointMotion() {
  // An abandoned drag is settled and recorded like a finished one.
  if (m_point) end();
}

bool PointMotion::begin(HPoint* point) {
  if (!point) return false;
  if (m_point) end();  // the previous drag never ended
  open_edit(nullptr);
  PlanHistory::instance().record_event(kTool, "begin", point->id(), point->to_string());
  point->add_magnet_layer(kLayerDragged);
  point->remove_magnet_layer(kLayerAxes);
  m_point = point;
  m_start_position = point->position();
  m_valid = true;
  point->set_state(Selection::kSelected);
  // A picked wall that has gone since (an undo) is no reference.
  drop_picked_wall_if_gone();
  m_rooms.clear();
  for (HWall* wall : point->walls()) {
    wall->add_magnet_layer(kLayerDragged);
    wall->remove_magnet_layer(kLayerAxes);
    const RoomSet rooms = wall->rooms();
    m_rooms.insert(rooms.begin(), rooms.end());
    if (rooms.empty())
      if (HRoom* around = surveyor().room_containing_wall(*wall, true)) m_rooms.insert(around);
  }
  collect_other_walls();
  return true;
}

void PointMotion::collect_other_walls() {
  m_other_walls.clear();
  for (const HRoom* room : m_rooms) m_other_walls.insert(room->wall_loop().begin(), room->wall_loop().end());
  if (m_point)
    for (HWall* wall : m_point->wall_set()) m_other_walls.erase(wall);
}

bool PointMotion::precheck(const glm::vec2& position) const {
  if (!m_point) return false;
  for (const HWall* wall : m_other_walls)
    if (on_wall(position, *wall)) return false;
  for (const HWall* wall : m_point->wall_set()) {
    const HPoint* far =
        wall->front_point().get() == m_point ? wall->back_point().get() : wall->front_point().get();
    if (glm::distance(position, far->position()) < kMinimumLength) return false;
  }
  return true;
}

bool PointMotion::validate() {
  if (!m_point) return false;
  const WallSet walls = m_point->wall_set();
  for (HWall* wall : walls) wall->set_state(Selection::kNone);
  for (HRoom* room : m_rooms) room->set_state(Selection::kNone);

  bool result = true;
  std::vector<bool> ok;
  ok.reserve(walls.size());
  for (const HWall* wall : walls) ok.push_back(surveyor().wall_crosses_none(*wall) && !runs_along_another(*wall));
  std::size_t i = 0;
  for (HWall* wall : walls) {
    if (!ok[i++]) {
      wall->set_state(Selection::kInvalid);
      result = false;
    } else if (wall == m_picked_wall) {
      wall->set_state(Selection::kSelected);
    }
  }
  for (HRoom* room : m_rooms) {
    const std::vector<glm::vec2> ring = room->outline();
    std::vector<bool> at_point(ring.size());
    for (std::size_t k = 0; k < ring.size(); ++k) at_point[k] = ring[k] == m_point->position();
    if (ring_crosses_itself(ring) || ring_touches_itself(ring, at_point) ||
        consecutive_walls_overlap(room->wall_loop())) {
      room->set_state(Selection::kInvalid);
      result = false;
    }
  }
  // Nor may a room around the point come to overlap another room.
  for (HRoom* room : m_rooms) {
    if (room->state() == Selection::kInvalid) continue;
    // Rooms whose boxes are apart do not overlap.
    for (const HRoom* other : surveyor().rooms_meeting(room->index_bounds())) {
      if (other == room || !rooms_overlap(*room, *other)) continue;
      room->set_state(Selection::kInvalid);
      result = false;
      break;
    }
  }
  return result;
}

void PointMotion::move_to(const glm::vec2& position) {
  m_point->set_position(position);
  m_valid = validate();
  for (HRoom* room : m_rooms) {
    if (m_valid)
      room->update_shape();
    else
      room->refresh_shape();  // the floor stays as it was, the border follows
  }
  surveyor().settle_room_outlines();
}

bool PointMotion::change(const glm::vec2& position) {
  if (!m_point) return false;
  if (!precheck(position)) {
    m_valid = false;
    return false;
  }
  move_to(position);
  return true;
}

void PointMotion::let_go(bool ended) {
  HPoint* point = m_point;
  point->remove_magnet_layer(kLayerDragged);
  point->add_magnet_layer(kLayerAxes);
  point->set_state(Selection::kNone);
  for (HWall* wall : point->walls()) {
    wall->remove_magnet_layer(kLayerDragged);
    wall->add_magnet_layer(kLayerAxes);
  }
  if (ended)
    PlanHistory::instance().record_event(kTool, "end", point->id(), point->to_string());
  else
    PlanHistory::instance().record_event(kTool, "cancel", "N/A", "");
  // The record is of the plan at the event, before the point settles.
  PlanHistory::instance().settle(surveyor());
}

bool PointMotion::settle() {
  HWall* picked = m_picked_wall;
  surveyor().settle_moved_point(m_point, picked);
  m_picked_wall = picked;
  if (!picked) return false;
  std::vector<HWall*> single{picked};
  surveyor().merge_collinear_walls(single);
  return true;
}

bool PointMotion::give_back(const Object3DCollector* catalogue, bool ended) {
  // Not settled where it began: that would merge and cut what the plan
  // holds as it is (a wall cut in two, points that only coincide).
  if (m_point->position() != m_start_position)
    move_to(m_start_position);
  else if (!m_valid)
    m_valid = validate();  // refused before it moved: the start is shown as it is
  let_go(ended && m_valid);
  forget();
  // Refits on the way may have moved or dropped openings: rebuilt from the
  // begin where the bytes differ.
  if (catalogue && can_revert())
    revert_edit(*catalogue);
  else
    close_edit();
  // What the revert rebuilt is new: a picked wall among it is gone.
  drop_picked_wall_if_gone();
  return m_picked_wall != nullptr;
}

void PointMotion::drop_picked_wall_if_gone() {
  const auto& walls = surveyor().walls();
  if (std::none_of(walls.begin(), walls.end(),
                   [this](const auto& wall) { return wall.get() == m_picked_wall; }))
    m_picked_wall = nullptr;
}

void PointMotion::forget() {
  m_point = nullptr;
  m_rooms.clear();
  m_other_walls.clear();
}

bool PointMotion::end(const Object3DCollector* catalogue) {
  if (!m_point) return true;
  // Refused or invalid at the end, or back where it began: nothing moved.
  if (!m_valid || m_point->position() == m_start_position) return give_back(catalogue, true);
  let_go(true);
  const bool result = settle();
  close_edit();
  forget();
  return result;
}

bool PointMotion::cancel(const Object3DCollector& catalogue) {
  if (!m_point) return true;
  if (!can_revert()) return end(&catalogue);
  return give_back(&catalogue, false);
}

}  // namespace vault
