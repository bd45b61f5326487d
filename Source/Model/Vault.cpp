/*
 * Nearly every member passes straight through to the LandSurveyor the vault owns. The single-step
 * edits also bracket the engine call for undo. Each notes whether an edit was already open, opens
 * one, runs the operation, then calls finish_edit on success or abandon_edit on failure. Interface
 * handles become plan objects by dynamic_cast. room_summaries_of measures a plan that is not
 * loaded by using a short-lived engine of its own.
 */
#include "Model/Vault.h"

#include <cmath>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/History/PlanHistory.h"
#include "Model/History/UndoRedoButtons.h"
#include "Model/Identity/Selection.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Tools/PointMotion.h"
#include "Model/Tools/RoomMotion.h"
#include "Model/Tools/WallCreation.h"
#include "Model/Tools/WallMotion.h"
#include "Platform/foundation/NumberText.h"
#include "Platform/settings/UserDefaultManager.h"

namespace {

// The setting when it is a whole number of at least one, else the default.
std::size_t undo_step_limit() {
  // The setting arrives as text and must read as a number before it is checked.
  const std::string text =
      UserDefaultManager::sharedInstance().settingValue(settings::kUndoStepLimit);
  const std::optional<double> value = platform::parseDouble(text);
  constexpr double kLargest = 100000.0;
  // Written as a negated range test so that a NaN, which fails every comparison, also falls back
  // to the default. Examples: "200" gives 200; "0", "2.5" and "1e9" each give kDefaultStepLimit.
  if (!value || !(*value >= 1.0 && *value <= kLargest) || std::floor(*value) != *value)
    return vault::UndoRedo::kDefaultStepLimit;
  // The cast is exact here because the value is a whole number no larger than kLargest.
  return static_cast<std::size_t>(*value);
}

}  // namespace

// The engine is created first, since the history registration and the step limit both need it.
Vault::Vault() : m_land_surveyor(std::make_unique<vault::LandSurveyor>()) {
  PlanHistory::instance().set_engine(*m_land_surveyor);
  m_land_surveyor->set_undo_step_limit(undo_step_limit());
}

// The engine's own link makes the history forget it as it goes.
Vault::~Vault() = default;

std::unique_ptr<vault::WallCreation> Vault::create_wall_creation() {
  return std::make_unique<vault::WallCreation>(*m_land_surveyor);
}

std::unique_ptr<vault::WallMotion> Vault::create_wall_motion() {
  return std::make_unique<vault::WallMotion>(*m_land_surveyor);
}

std::unique_ptr<vault::RoomMotion> Vault::create_room_motion() {
  return std::make_unique<vault::RoomMotion>(*m_land_surveyor);
}

std::unique_ptr<vault::PointMotion> Vault::create_point_motion() {
  return std::make_unique<vault::PointMotion>(*m_land_surveyor);
}

// Yields null both for a null handle and for a handle to any object that is not a wall.
vault::HWall* Vault::wall_of(Selection* handle) { return dynamic_cast<vault::HWall*>(handle); }

vault::HRoom* Vault::room_of(Selection* handle) { return dynamic_cast<vault::HRoom*>(handle); }

// An implicit upcast, so a null wall stays a null handle.
Selection* Vault::selection_of(vault::HWall* wall) { return wall; }

std::string Vault::id_of(Selection* handle) {
  // Any plan object derived from HObject has an identifier; other handles give an empty string.
  const auto* object = dynamic_cast<const vault::HObject*>(handle);
  return object ? object->id() : std::string();
}

Selection* Vault::selection_with_id(const std::string& id) const {
  // An empty identifier is refused at once, so an object whose id is empty is never found.
  if (id.empty()) return nullptr;
  const vault::LandSurveyor& engine = *m_land_surveyor;
  // Searched in the order walls, rooms, furnishings, openings, and the first match is returned.
  for (const auto& wall : engine.walls())
    if (wall->id() == id) return wall.get();
  for (const auto& room : engine.rooms())
    if (room->id() == id) return room.get();
  for (const auto& furnishing : engine.furnishings())
    if (furnishing->id() == id) return furnishing.get();
  for (vault::HOpening* opening : engine.openings())
    if (opening->id() == id) return opening;
  return nullptr;
}

void Vault::set_undo_redo_buttons(std::unique_ptr<UndoRedoButtons> buttons) {
  m_land_surveyor->set_undo_redo_buttons(std::move(buttons));
}

void Vault::set_recorded_listener(std::function<void()> listener) {
  m_land_surveyor->set_recorded_listener(std::move(listener));
}

// ---- edits ----

void Vault::finish_edit() { m_land_surveyor->commit_or_cancel_edit(); }

// Only an edit this operation opened itself is ended here. commit_or_cancel_edit records it if the
// plan changed and drops it if not.
void Vault::abandon_edit(bool was_open) {
  // What the operation opened: dropped when nothing changed, recorded when
  // the failure left something changed, so that it can still be undone.
  if (!was_open) m_land_surveyor->commit_or_cancel_edit();
}

vault::HFurnishing* Vault::add_furnishing(const Object3DMetaData* record, const glm::vec3& position,
                                          float angle) {
  const bool was_open = edit_is_open();
  // On success the edit is left open, with no finish_edit, for the caller to commit under the new
  // furnishing's id.
  m_land_surveyor->begin_edit_of_kind(vault::UndoRedo::kFurnishings);
  vault::HFurnishing* furnishing = m_land_surveyor->create_furnishing(record, position, angle, "");
  if (!furnishing) abandon_edit(was_open);
  return furnishing;
}

vault::HOpening* Vault::add_opening(const Object3DMetaData* record, const glm::vec2& position,
                                    vault::HWall* wall, const glm::vec3& scale,
                                    vault::OpeningFit* refusal) {
  const bool was_open = edit_is_open();
  m_land_surveyor->begin_edit_of_kind(vault::UndoRedo::kFurnishings);
  vault::HOpening* opening =
      m_land_surveyor->create_opening(record, position, wall, "", scale, refusal);
  // Left open, no one would complete it: its after-half would be empty.
  if (!opening) abandon_edit(was_open);
  return opening;
}

Selection* Vault::split_wall(Selection* handle) {
  vault::HWall* wall = wall_of(handle);
  if (!wall) return nullptr;
  const bool was_open = edit_is_open();
  // The edit is opened with no particular object.
  m_land_surveyor->begin_edit(nullptr);
  vault::HWall* result = m_land_surveyor->split_wall(wall);
  // A wall too short to cut changes nothing: finish_edit drops the edit.
  if (result)
    finish_edit();
  else
    abandon_edit(was_open);
  return selection_of(result);
}

bool Vault::remove_wall(Selection* handle) {
  vault::HWall* wall = wall_of(handle);
  if (!wall) return false;
  const bool was_open = edit_is_open();
  m_land_surveyor->begin_edit(nullptr);
  // Removing a wall can fail; in that case the edit is abandoned rather than recorded.
  const bool removed = m_land_surveyor->remove_wall(wall);
  if (removed)
    finish_edit();
  else
    abandon_edit(was_open);
  return removed;
}

bool Vault::toggle_wall_visibility(Selection* handle) {
  vault::HWall* wall = wall_of(handle);
  if (!wall) return false;
  m_land_surveyor->begin_edit(nullptr);
  // finish_edit records the toggle as an undo step when it changed the plan.
  const bool visible = m_land_surveyor->toggle_wall_visibility(wall);
  finish_edit();
  return visible;
}

void Vault::set_wall_width(Selection* handle, float width) {
  vault::HWall* wall = wall_of(handle);
  if (!wall) return;
  // update_rooms follows set_width so that rooms bordering the wall take its new width.
  wall->set_width(width);
  wall->update_rooms();
}

bool Vault::remove_room(Selection* handle) {
  vault::HRoom* room = room_of(handle);
  if (!room) return false;
  const bool was_open = edit_is_open();
  // The room is named when the edit opens, unlike the wall operations above, which pass null.
  m_land_surveyor->begin_edit(room);
  if (!m_land_surveyor->remove_room(room, false, false)) {
    abandon_edit(was_open);
    return false;
  }
  finish_edit();
  return true;
}

bool Vault::remove_furnishing(vault::HFurnishing* furnishing) {
  if (!furnishing) return false;
  const bool was_open = edit_is_open();
  // Same bracketing as remove_room, with the furnishing as the edited object.
  m_land_surveyor->begin_edit(furnishing);
  if (!m_land_surveyor->remove_furnishing(furnishing)) {
    abandon_edit(was_open);
    return false;
  }
  finish_edit();
  return true;
}

void Vault::begin_edit(const vault::HObject* object) { m_land_surveyor->begin_edit(object); }

void Vault::commit_edit() { m_land_surveyor->commit_edit(); }

void Vault::cancel_edit() { m_land_surveyor->cancel_edit(); }

void Vault::begin_edit_with_ids(const std::vector<std::string>& ids, int kind) {
  m_land_surveyor->begin_edit_with_ids(ids, kind);
}

void Vault::commit_edit_with_ids(const std::vector<std::string>& ids, int kind) {
  m_land_surveyor->commit_edit_with_ids(ids, kind);
}

bool Vault::commit_or_cancel_edit() { return m_land_surveyor->commit_or_cancel_edit(); }

bool Vault::cancel_edit_if_unchanged() { return m_land_surveyor->cancel_edit_if_unchanged(); }

bool Vault::revert_edit(const Object3DCollector& catalogue) {
  return m_land_surveyor->revert_edit(catalogue);
}

bool Vault::edit_is_open() const { return m_land_surveyor->edit_is_open(); }

bool Vault::undo(const Object3DCollector& catalogue) { return m_land_surveyor->undo(catalogue); }

bool Vault::redo(const Object3DCollector& catalogue) { return m_land_surveyor->redo(catalogue); }

// ---- settings, queries and persistence ----

void Vault::set_default_wall_width(float width) { m_land_surveyor->set_default_wall_width(width); }

void Vault::set_default_wall_height(float height) {
  m_land_surveyor->set_default_wall_height(height);
}

float Vault::default_wall_height() const { return m_land_surveyor->default_wall_height(); }

vault::HWall* Vault::nearest_wall(const glm::vec2& point, bool visible_only) const {
  return m_land_surveyor->nearest_wall(point, visible_only);
}

std::vector<std::pair<std::string, float>> Vault::room_summaries() const {
  return m_land_surveyor->room_summaries();
}

std::vector<std::pair<std::string, float>> Vault::room_summaries_of(const protocol::Plan& plan) {
  // Furnishings and openings shape no room: the walls and rooms alone are
  // loaded, with no catalogue to look them up in.
  protocol::Plan structure;
  *structure.mutable_hwalls() = plan.hwalls();
  *structure.mutable_hrooms() = plan.hrooms();
  // Copied only when present, so the local engine otherwise keeps its own default height.
  if (plan.has_default_hwall_height()) structure.set_default_hwall_height(plan.default_hwall_height());
  // detached stays in scope until the summaries are taken, so it spans both the load and the
  // measurement.
  const DetachedPlanObjects detached;
  vault::LandSurveyor engine;
  // The catalogue is empty because only walls and rooms were copied. The local engine is destroyed
  // on return, leaving the loaded plan and the history untouched.
  engine.load(structure, Object3DCollector());
  return engine.room_summaries();
}

void Vault::clear_model() { m_land_surveyor->clear_model(); }

void Vault::save(protocol::Plan& plan) const { m_land_surveyor->save(plan); }

void Vault::load(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  m_land_surveyor->load(plan, catalogue);
}

void Vault::load_for_export(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  m_land_surveyor->load_for_export(plan, catalogue);
}
