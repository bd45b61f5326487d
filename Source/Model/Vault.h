#pragma once
// The plan model's facade: the one object through which the library and the
// editor edit, load and save a plan. It owns the plan graph engine and adds
// the undo bracketing of single edits, the conversion of the interface's
// Selection handles into plan objects, and the editing tools' factories.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Selection;
class UndoRedoButtons;
class Object3DCollector;
struct Object3DMetaData;

namespace protocol {
class Plan;
}

namespace vault {
class HFurnishing;
class HObject;
class HOpening;
enum class OpeningFit;
class HRoom;
class HWall;
class LandSurveyor;
class PointMotion;
class RoomMotion;
class WallCreation;
class WallMotion;
}  // namespace vault

class Vault {
 public:
  // Creates the engine and registers it with the plan history, which from
  // then on reads the figures of the vault made last.
  Vault();
  ~Vault();
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // Empty hook, called once by the plan world after its members are built.
  void prepare() {}

  // New editing tools bound to the engine, owned by the caller; none may
  // outlive the vault.
  std::unique_ptr<vault::WallCreation> create_wall_creation();
  std::unique_ptr<vault::WallMotion> create_wall_motion();
  std::unique_ptr<vault::RoomMotion> create_room_motion();
  std::unique_ptr<vault::PointMotion> create_point_motion();

  vault::LandSurveyor& land_surveyor() { return *m_land_surveyor; }
  const vault::LandSurveyor& land_surveyor() const { return *m_land_surveyor; }

  // The interface's handle of a wall or room as the plan object, or null
  // for a null handle or another kind of object.
  static vault::HWall* wall_of(Selection* handle);
  static vault::HRoom* room_of(Selection* handle);
  static Selection* selection_of(vault::HWall* wall);
  // The identifier of the plan object behind a handle; empty for none.
  static std::string id_of(Selection* handle);
  // The wall, room, furnishing or opening bearing the identifier; null when
  // none does.
  Selection* selection_with_id(const std::string& id) const;

  // Hands the pair to the undo manager, which disables both buttons.
  void set_undo_redo_buttons(std::unique_ptr<UndoRedoButtons> buttons);
  // Told after every edit that leaves an undo step, whoever made it (a
  // gesture, a button, a browser): the one place where a change becomes
  // due to be saved. Empty to stop.
  void set_recorded_listener(std::function<void()> listener);

  // ---- Edits with their undo bracketing ----
  // Opens a furnishing edit and leaves it open for the caller to commit
  // (commit_edit_with_ids with the new id) or cancel. An edit that was not
  // open before and from which nothing came is dropped here.
  vault::HFurnishing* add_furnishing(const Object3DMetaData* record, const glm::vec3& position,
                                     float angle);
  // Null, and why in `refusal` when given, when it does not fit there.
  vault::HOpening* add_opening(const Object3DMetaData* record, const glm::vec2& position,
                               vault::HWall* wall, const glm::vec3& scale,
                               vault::OpeningFit* refusal = nullptr);
  // The wall holding the second half; the wall itself when it is too short
  // to cut; null for no wall.
  Selection* split_wall(Selection* wall);
  bool remove_wall(Selection* wall);
  // The new visibility; false for no wall.
  bool toggle_wall_visibility(Selection* wall);
  // No undo state of its own: a slider drag is bracketed by its caller.
  void set_wall_width(Selection* wall, float width);
  bool remove_room(Selection* room);
  bool remove_furnishing(vault::HFurnishing* furnishing);

  void begin_edit(const vault::HObject* object);
  void commit_edit();
  void cancel_edit();
  void begin_edit_with_ids(const std::vector<std::string>& ids, int kind);
  void commit_edit_with_ids(const std::vector<std::string>& ids, int kind);
  // Completes the open edit when the plan changed since its begin, else
  // drops it; true when an edit was recorded.
  bool commit_or_cancel_edit();
  // Drops the open edit when the plan is what it was at its begin.
  bool cancel_edit_if_unchanged();
  // Drops the open edit and gives the plan back as it was at its begin;
  // false when no edit is open.
  bool revert_edit(const Object3DCollector& catalogue);
  bool edit_is_open() const;
  // True when a further step in that direction remains.
  bool undo(const Object3DCollector& catalogue);
  bool redo(const Object3DCollector& catalogue);

  // ---- Settings, queries and persistence ----
  void set_default_wall_width(float width);
  // Applied to every wall.
  void set_default_wall_height(float height);
  float default_wall_height() const;
  vault::HWall* nearest_wall(const glm::vec2& point, bool visible_only) const;
  // (name, area in m²) per room, in the model's room order.
  std::vector<std::pair<std::string, float>> room_summaries() const;
  // The same for a plan that is not loaded, as this model would give them
  // once it loaded the plan: measured in an engine of its own whose objects
  // stand alone (no scene node, no magnet), so the loaded plan and its
  // scene are left as they are. Main thread, as loading is.
  static std::vector<std::pair<std::string, float>> room_summaries_of(const protocol::Plan& plan);
  void clear_model();
  void save(protocol::Plan& plan) const;
  // Clears the model, loads the plan and forgets the undo history.
  void load(const protocol::Plan& plan, const Object3DCollector& catalogue);
  // Loads into what is there, history untouched.
  void load_for_export(const protocol::Plan& plan, const Object3DCollector& catalogue);

 private:
  // Ends an edit begun by an operation: recorded when the plan changed,
  // dropped when it did not.
  void finish_edit();
  // Drops what an operation opened after it failed; an edit that was open
  // before the operation is its owner's.
  void abandon_edit(bool was_open);

  std::unique_ptr<vault::LandSurveyor> m_land_surveyor;
};
