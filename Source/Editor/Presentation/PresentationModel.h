#pragma once
// The presenter between the screens and the plan model. The main editing
// screen hands it every touch of the plan view: it picks the object under the
// finger through the main camera, keeps the selection and the editing mode,
// drives the current operator through begin, change, end and cancel, lets the
// camera controller take the gestures it does not use, and opens the context
// bar of the selected object. Buttons, menus and the catalogue browsers start
// the editing actions through it. Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Editor/Operators/FurnishingEditInterface.h"
#include "Editor/Operators/Screens.h"
#include "Editor/Presentation/PresenterScreens.h"
#include "Editor/Presentation/SelectionLink.h"
#include "Engine/pipeline/Geometry.h"
#include "Engine/scene/PickQuery.h"
#include "Library/FurnishingTemplate.h"
#include "Platform/ui/Geometry.h"
#include "Platform/ui/GestureRecognizer.h"

class CameraController;
class Object3DCollector;
class Plan;
class PointMoveInterface;
class RoomMoveInterface;
class UserOperator;
class Vault;
class VistraViewController;
class WallCreationInterface;
class WallMoveInterface;
struct Object3DMetaData;
struct Texture3DMetaData;

namespace ui {
class Control;
class View;
}  // namespace ui

namespace vault {
class HFurnishing;
class HOpening;
class HWall;
}  // namespace vault

namespace vistra::pipeline {
class Camera;
}
namespace vistra::scene {
class Scene;
class SceneNode;
}  // namespace vistra::scene

class PresentationModel {
 public:
  // The pan states the main editing screen passes on.
  enum PanState : int { k_pan_began = 0, k_pan_changed = 1, k_pan_ended = 2, k_pan_cancelled = 3 };
  // Tap kinds.
  enum TapKind : int { k_tap_one_finger = 0, k_tap_two_fingers = 3 };

  // Makes a context for a kind of object (pick type 2, 3 or 4); the object
  // contexts install one.
  using ContextFactory = std::function<std::shared_ptr<ObjectContext>(int pick_type)>;
  // Told that a favourite was added: the catalogue category and the node it
  // was photographed from (the furniture browser lists it).
  using TemplateAdded = std::function<void(std::uint32_t category, vistra::scene::SceneNode* node)>;
  // Told the open plan's level height after an undo or redo step, which
  // may have taken it back (the options screen shows it).
  using LevelHeightShown = std::function<void(float metres)>;

  // The main plan world and its scene. Makes the five operators, the camera
  // controller (given the scene) and the handle scale over its zoom.
  PresentationModel(Plan& plan, vistra::scene::Scene& scene);
  // A drag still running is cancelled first.
  ~PresentationModel();
  PresentationModel(const PresentationModel&) = delete;
  PresentationModel& operator=(const PresentationModel&) = delete;

  // ---- wiring ----
  // The screen's view becomes the camera controller's too.
  void add_view(const std::shared_ptr<EditingScreen>& screen);
  void set_camera(vistra::pipeline::Camera* camera);
  // Both screens go to every operator as well.
  void set_context_view_controller(const std::shared_ptr<ContextBar>& bar);
  void set_project_view_controller(const std::shared_ptr<ProjectScreen>& screen);
  // The operators' too, which re-create from it what a cancelled drag gives
  // back.
  void set_object3d_collector(Object3DCollector* collector);
  void set_catalogue_path(std::string path) { m_catalogue_path = std::move(path); }
  void set_context_factory(ContextFactory factory) { m_context_factory = std::move(factory); }
  // The renderer: the undo's shadow pause, the favourite's photograph, the
  // developer lists. Set it to null before the renderer goes.
  void set_vistra_view_controller(VistraViewController* renderer) { m_renderer = renderer; }
  void set_template_added_handler(TemplateAdded handler) { m_template_added = std::move(handler); }
  void set_level_height_handler(LevelHeightShown handler) { m_level_height_shown = std::move(handler); }
  // Where the developer database tool writes its copy (the Documents folder).
  void set_documents_directory(std::filesystem::path folder) { m_documents = std::move(folder); }

  // ---- gestures (points in the main editing screen's view) ----
  // True when the presenter used the pan; false when the camera controller
  // should take it. A pan declined when it began stays the camera's to its
  // end.
  bool handle_pan(int state, ui::Point point);
  // Where a pan recogniser's event happened for the presenter: a pan begins
  // where the finger first touched, not where it had moved far enough to be
  // recognised.
  static ui::Point pan_point(const ui::PanGestureRecognizer& pan, const ui::View* view);
  // A tap in the label of a name being typed only places its caret.
  void handle_tap(ui::Point point, int kind);
  // What a one-finger tap on empty ground does: the context bar closes, the
  // selection goes and the plain modes end (Escape stands for it).
  void tap_empty_ground();
  void handle_pinch(ui::GestureState state, ui::Point point, float scale);

  // ---- selection and modes ----
  // State 0 and the current drag cancelled; the object stays the selection.
  void deselect();
  void reset_interaction();
  void toggle_wall_drawing(ui::Control& button);
  // The context of the hit's kind opens on the selection; null closes it.
  void open_context(const vistra::scene::SelectionPick* pick);
  ui::Rect gui_selection_frame(const vistra::pipeline::AABox& box) const;
  void notify_views(int flag);
  void post_hide_view();
  void set_selected(Selection* selection) { m_selected.reset(selection); }
  void clear_selected() { m_selected.reset(); }
  // Null once the object is gone (merged, removed, undone).
  Selection* selected() const { return m_selected.get(); }

  // ---- picking ----
  std::list<vistra::scene::SelectionPick> pick(ui::Point point) const;
  std::list<vistra::scene::MaterialPick> pick_materials(ui::Point point) const;
  // (plan x, plan y, height): the nearest surface under the point, or the
  // floor; none when the ray meets neither.
  std::optional<glm::vec3> surface_point_at(ui::Point point) const;
  std::optional<glm::vec3> ground_point_at(ui::Point point) const;
  std::optional<glm::vec3> plane_point_at(const DragPlane& plane, ui::Point point) const;
  // The point an operator is given during a pan that began on this type.
  std::optional<glm::vec3> drag_point_for(int pick_type, ui::Point point) const;

  // ---- mode actions ----
  void start_wall_edit();
  void start_point_move();
  void set_furnishing_edit(bool on);
  void toggle_scale_mode(ui::Control& button);
  void toggle_room_move(ui::Control& button);

  // ---- settings ----
  void set_wall_magnet(bool on);
  void set_furnishing_magnet(bool on);
  void set_default_wall_width(float metres);
  void set_level_height(float metres);

  // ---- catalogue drops ----
  vault::HFurnishing* drop_furnishing(const Object3DMetaData& record, ui::Point point);
  bool move_dropped_furnishing(vault::HFurnishing& furnishing, ui::Point point);
  vault::HWall* find_wall_at(ui::Point point, bool visible_only) const;
  // Null, and why in `refusal` when given, when the opening doesn't fit on
  // the wall there.
  vault::HOpening* drop_opening(const Object3DMetaData& record, ui::Point point,
                                vault::HWall* wall, vault::OpeningFit* refusal = nullptr);
  bool move_dropped_opening(vault::HOpening& opening, ui::Point point);
  // Ends a drop's drag (one undo step, and the plan is saved); why a dropped
  // opening was taken out again, or Fits.
  vault::OpeningFit end_furnishing_drop();
  // The angle of a piece dropped in a 3D view whose camera looks against
  // `backward`: the quarter turn nearest the view's heading.
  static float drop_angle(const glm::vec3& backward);

  // ---- other actions ----
  // Paints the surface under the point; false when nothing paintable is there.
  bool apply_texture_at(const Texture3DMetaData& texture, ui::Point point);
  void undo(ui::Control& button);
  void redo(ui::Control& button);
  void set_undo_redo_buttons(const std::shared_ptr<ui::Control>& undo,
                             const std::shared_ptr<ui::Control>& redo);
  void change_camera_mode(ui::View& sender, ui::View& wall_button, ui::View& paint_button,
                          ui::View& flip_container, ui::View& other_camera_button,
                          ui::View& front_button);
  void reset_ui(ui::View& wall_button, ui::View& paint_button, ui::View& flip_container,
                ui::View& back_button, ui::View& front_button);
  void set_camera_center(const glm::vec2& centre, const glm::vec2& screen_point,
                         float label_height);
  // Photographs the furnishing on the next frame, then keeps it as a favourite.
  void add_favourite(vault::HFurnishing& furnishing);
  void remove_template(const Object3DMetaData& record);
  ImagePtr template_preview(std::int64_t template_id) const;
  void load_favourites();
  // Developer tools.
  void list_scene_items(int flag);
  void clear_test_scene();
  // Measures every catalogue object into a copy of the catalogue database
  // in the Documents folder; the live catalogue is left as it is. False when
  // nothing could be written.
  bool build_database_info();

  // ---- state ----
  Vault& vault() const { return *m_vault; }
  vistra::scene::Scene* scene() const { return m_scene; }
  const std::shared_ptr<CameraController>& camera_controller() const { return m_camera_controller; }
  UserOperator* current_operator() const { return m_current_operator; }
  WallCreationInterface& wall_creation() const { return *m_wall_creation; }
  WallMoveInterface& wall_move() const { return *m_wall_move; }
  PointMoveInterface& point_move() const { return *m_point_move; }
  RoomMoveInterface& room_move() const { return *m_room_move; }
  FurnishingEditInterface& furnishing_edit() const { return *m_furnishing_edit; }
  FurnishingTemplate& favourites() { return m_favourites; }
  int context_type() const { return m_context_type; }
  const std::vector<std::shared_ptr<ObjectContext>>& contexts() const { return m_contexts; }
  std::shared_ptr<ContextBar> context_bar() const { return m_context_view_controller.lock(); }
  bool is_drawing() const { return m_drawing; }
  bool is_wall_edit() const { return m_wall_edit; }
  bool is_room_move() const { return m_room_move_mode; }
  bool is_furnishing_edit() const { return m_furnishing_edit_mode; }
  bool is_scale() const { return m_scale; }
  bool is_point_move() const { return m_point_move_mode; }
  bool camera_gestures_enabled() const { return m_camera_gestures_enabled; }
  bool camera_mode_toggle() const { return m_camera_mode_toggle; }
  int drop_repeat_count() const { return m_drop_repeat_count; }

 private:
  // No current operator (a drag still running is cancelled), no mode, the
  // camera free again.
  void reset_modes();
  void set_camera_enabled(bool enabled);
  // A one-finger or two-finger tap on what `pick` finds (nothing for empty
  // ground); picked after the previous selection has let go.
  void tap(int kind, const std::function<std::list<vistra::scene::SelectionPick>()>& pick);
  void set_mode_operator(UserOperator* op);
  // Gives the drag in progress up. Where that made the selected object anew
  // (rebuilt as the drag found it), the new one is selected as the old one
  // was, and its bar and the mode go on with it.
  void cancel_drag();
  std::array<UserOperator*, 5> operators() const;
  // The ray through a point of the main editing screen's view.
  std::optional<vistra::pipeline::Ray> screen_ray(ui::Point point) const;
  vistra::pipeline::Camera* camera() const;
  std::shared_ptr<ui::View> main_view() const;
  const Object3DCollector& catalogue() const;
  void save_plan() const;
  // After an undo or redo step: the shadows wait a frame, the options
  // screen shows the plan's level height, the plan is saved.
  void stepped();
  void note_drop(const glm::vec3& position, std::uint64_t record_id);

  // Declared in the order of their making; the operators go before the
  // camera controller, the furnishing editor first.
  Vault* m_vault;
  vistra::scene::Scene* m_scene;
  std::vector<std::weak_ptr<EditingScreen>> m_views;
  std::weak_ptr<ContextBar> m_context_view_controller;
  std::weak_ptr<ProjectScreen> m_project_view_controller;
  VistraViewController* m_renderer = nullptr;
  int m_context_type = 0;
  std::shared_ptr<CameraController> m_camera_controller;
  std::unique_ptr<WallCreationInterface> m_wall_creation;
  std::unique_ptr<WallMoveInterface> m_wall_move;
  std::unique_ptr<PointMoveInterface> m_point_move;
  std::unique_ptr<RoomMoveInterface> m_room_move;
  std::unique_ptr<FurnishingEditInterface> m_furnishing_edit;
  ContextFactory m_context_factory;
  std::vector<std::shared_ptr<ObjectContext>> m_contexts;
  bool m_drawing = false;
  bool m_wall_edit = false;
  bool m_room_move_mode = false;
  bool m_furnishing_edit_mode = false;
  bool m_scale = false;
  bool m_point_move_mode = false;
  bool m_tapping = false;
  bool m_camera_gestures_enabled = true;
  // The pan in progress began on the presenter's side; otherwise all of it,
  // end included, is the camera's.
  bool m_pan_owned = false;
  SelectionLink m_selected;
  // The identifier of what was selected when the drag in progress began.
  std::string m_drag_selection_id;
  int m_pan_pick_type = 0;
  UserOperator* m_current_operator = nullptr;
  Object3DCollector* m_object_collector = nullptr;
  std::string m_catalogue_path;
  std::filesystem::path m_documents;
  bool m_camera_mode_toggle = false;
  FurnishingTemplate m_favourites;
  TemplateAdded m_template_added;
  LevelHeightShown m_level_height_shown;
  int m_drop_repeat_count = 0;
  glm::vec3 m_last_drop_position{-999999.0f};
  std::uint64_t m_last_drop_record = 0;
  // Completions queued for later frames check it before touching this.
  std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
