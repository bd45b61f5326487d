/*
 * Connects the editing screens' touches to the plan. Each gesture point becomes a ray through the
 * main view and camera. That ray is picked against the scene or cut with the ground or a drag
 * plane, turned into plan coordinates and handed to whichever of the five operators the current
 * mode set. Taps choose or clear the selection and open the matching context. Mode actions reset
 * the other modes and set one operator, and catalogue drops add a piece and begin a furnishing
 * edit on it. Screens are held weakly, the first live one serving as the main view; the vault,
 * scene and collector are held by raw pointer.
 */
#include "Editor/Presentation/PresentationModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

#include "Editor/Camera/CameraController.h"
#include "Editor/Operators/PointMoveInterface.h"
#include "Editor/Operators/RoomMoveInterface.h"
#include "Editor/Operators/WallCreationInterface.h"
#include "Editor/Operators/WallMoveInterface.h"
#include "Editor/Plan.h"
#include "Editor/Presentation/HighlightLater.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/view/VistraViewController.h"
#include "Model/Bridges/HFurnishingGraphics.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/History/UndoRedoButtons.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/HObject.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Vault.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/View.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"
#include "Scene/Handles/HandleScaleService.h"

using namespace vistra;
using vistra::scene::SelectionPick;

namespace {

constexpr char k_hide_view_notification[] = "HideViewNotification";
// Drops farther than this from the plan's origin, or this high, are refused.
constexpr float k_drop_limit = 1000.0f;

bool is_handle(int type) {
  // Relies on the pick-type order: handles are the range from rotation handle to wall arrow, and
  // furnishing handles are its lower part up to move handle 2.
  return type >= scene::k_pick_rotation_handle && type <= scene::k_pick_wall_arrow;
}
bool is_furnishing_handle(int type) {
  return type >= scene::k_pick_rotation_handle && type <= scene::k_pick_move_handle2;
}

// World (x, y, z) to (plan x, plan y, height).
glm::vec3 to_plan(const glm::vec3& world) { return {world.x, -world.z, world.y}; }

bool nearly_same(float a, float b) {
  // Tolerance is 1e-4 of the larger magnitude, never below 1e-4. So 0 and 0.00005 match, and 1000
  // and 1000.05 match under a tolerance of 0.1.
  return a == b || std::abs(a - b) <= 1e-4f * std::max({1.0f, std::abs(a), std::abs(b)});
}

// Inclusive on both ends: exactly ±1000 is allowed.
bool within_drop_limit(float v) { return v >= -k_drop_limit && v <= k_drop_limit; }

}  // namespace

PresentationModel::PresentationModel(Plan& plan, vistra::scene::Scene& scene)
    : m_vault(&plan.vault()), m_scene(&scene) {
  m_wall_creation = std::make_unique<WallCreationInterface>(*m_vault);
  m_wall_move = std::make_unique<WallMoveInterface>(*m_vault);
  m_point_move = std::make_unique<PointMoveInterface>(*m_vault);
  m_room_move = std::make_unique<RoomMoveInterface>(*m_vault);
  m_furnishing_edit = std::make_unique<FurnishingEditInterface>(*m_vault);
  m_camera_controller = std::make_shared<CameraController>();
  m_camera_controller->setScene(&scene);
  // The service is built on the camera controller's zoom info, which is why the destructor
  // destroys it before the controller goes.
  HandleScaleService::create(m_camera_controller->getCameraZoomInfo());
}

PresentationModel::~PresentationModel() {
  // While everything the drag's end may reach is still here.
  for (UserOperator* op : operators()) op->cancel();
  // Screens are dropped after the operators are cancelled, so a cancel can still reach them.
  m_views.clear();
  // The service reads the controller's zoom, which goes with this.
  HandleScaleService::destroy();
}

// ---- wiring ----

void PresentationModel::add_view(const std::shared_ptr<EditingScreen>& screen) {
  if (!screen) return;
  // A screen already held is ignored. Each new screen becomes the camera controller's view, so the
  // latest one added wins.
  for (const auto& known : m_views)
    if (known.lock() == screen) return;
  m_views.push_back(screen);
  m_camera_controller->setView(screen->view());
}

void PresentationModel::set_camera(vistra::pipeline::Camera* camera) {
  m_camera_controller->setCamera(camera);
}

void PresentationModel::set_context_view_controller(const std::shared_ptr<ContextBar>& bar) {
  m_context_view_controller = bar;
  for (UserOperator* op : operators()) op->set_context_view_controller(bar);
}

void PresentationModel::set_project_view_controller(const std::shared_ptr<ProjectScreen>& screen) {
  m_project_view_controller = screen;
  // Every edit that leaves an undo step is saved, whatever made it: a drag's
  // end, a button of the context bar, a drop from a browser.
  save_recorded_edits(*m_vault, screen);
}

void PresentationModel::set_object3d_collector(Object3DCollector* collector) {
  m_object_collector = collector;
  for (UserOperator* op : operators()) op->set_catalogue(collector);
}

std::array<UserOperator*, 5> PresentationModel::operators() const {
  // A fixed order, used only to pass the same setting or call to every operator.
  return {m_wall_creation.get(), m_wall_move.get(), m_point_move.get(), m_room_move.get(),
          m_furnishing_edit.get()};
}

vistra::pipeline::Camera* PresentationModel::camera() const {
  return m_camera_controller->getCamera();
}

std::shared_ptr<ui::View> PresentationModel::main_view() const {
  for (const auto& weak : m_views)
    if (auto screen = weak.lock()) return screen->view();
  return nullptr;
}

const Object3DCollector& PresentationModel::catalogue() const {
  // A static empty collector gives callers a reference even before a collector is set.
  static const Object3DCollector empty;
  return m_object_collector ? *m_object_collector : empty;
}

void PresentationModel::save_plan() const {
  if (auto screen = m_project_view_controller.lock()) screen->save_plan();
}

void PresentationModel::set_camera_enabled(bool enabled) {
  m_camera_gestures_enabled = enabled;
  m_camera_controller->setEnabled(enabled);
}

// ---- picking ----

std::optional<pipeline::Ray> PresentationModel::screen_ray(ui::Point point) const {
  const pipeline::Camera* cam = camera();
  const auto view = main_view();
  if (!cam || !view) return std::nullopt;
  const ui::Rect bounds = view->bounds();
  const auto width = static_cast<float>(bounds.width());
  const auto height = static_cast<float>(bounds.height());
  // The negated comparisons also refuse NaN sizes, not only zero and negatives.
  if (!(width > 0.0f) || !(height > 0.0f)) return std::nullopt;
  // y is passed as height minus the touch's y, so it counts from the bottom: with a height of 800,
  // a touch at y 100 is passed as 700.
  return pipeline::screen_point_to_ray(static_cast<float>(point.x),
                                       height - static_cast<float>(point.y), width, height, *cam);
}

std::list<SelectionPick> PresentationModel::pick(ui::Point point) const {
  const auto ray = screen_ray(point);
  if (!ray || !m_scene) return {};
  // Any perspective ratio other than 1 is treated as plan mode for the query.
  const bool plan_mode = camera()->m_perspective_ratio != 1.0f;
  scene::SelectionPickQuery query(*ray, m_scene, true, plan_mode);
  return std::move(query.get_picks());
}

std::list<scene::MaterialPick> PresentationModel::pick_materials(ui::Point point) const {
  const auto ray = screen_ray(point);
  if (!ray || !m_scene) return {};
  scene::MaterialPickQuery query(*ray, m_scene, false, false);
  return std::move(query.get_picks());
}

std::optional<glm::vec3> PresentationModel::surface_point_at(ui::Point point) const {
  const auto ray = screen_ray(point);
  if (!ray) return std::nullopt;
  if (m_scene) {
    scene::PointPickQuery query(*ray, m_scene, false, false);
    // The first scene surface hit wins, so a point on a wall top is returned at its height. Only
    // when nothing is hit does the ground plane answer.
    if (!query.get_picks().empty()) return to_plan(query.get_picks().front().m_point);
  }
  glm::vec3 hit;
  if (!pipeline::ray_ground_intersection(*ray, hit)) return std::nullopt;
  return to_plan(hit);
}

std::optional<glm::vec3> PresentationModel::ground_point_at(ui::Point point) const {
  const auto ray = screen_ray(point);
  glm::vec3 hit;
  if (!ray || !pipeline::ray_ground_intersection(*ray, hit)) return std::nullopt;
  return to_plan(hit);
}

std::optional<glm::vec3> PresentationModel::plane_point_at(const DragPlane& plane,
                                                           ui::Point point) const {
  const auto ray = screen_ray(point);
  glm::vec3 hit;
  if (!ray || !pipeline::ray_plane_intersection(*ray, plane.normal, plane.distance, hit))
    return std::nullopt;
  return to_plan(hit);
}

std::optional<glm::vec3> PresentationModel::drag_point_for(int pick_type, ui::Point point) const {
  // A furnishing handle drags on the plane the furnishing operator provides, not on the ground.
  if (is_furnishing_handle(pick_type))
    return plane_point_at(m_furnishing_edit->drag_plane(), point);
  // Lifting follows whatever surface is under the finger, so a piece can be set on another.
  if (m_current_operator == m_furnishing_edit.get() &&
      m_furnishing_edit->mode() == FurnishingEditInterface::Mode::Lift)
    return surface_point_at(point);
  // An opening follows the wall under the finger.
  if (m_furnishing_edit->object() && m_furnishing_edit->object()->is_opening())
    return surface_point_at(point);
  return ground_point_at(point);
}

// ---- gestures ----

ui::Point PresentationModel::pan_point(const ui::PanGestureRecognizer& pan, const ui::View* view) {
  const ui::Point location = pan.locationInView(view);
  // At Began the recognizer has already moved. Subtracting the translation gives back the point
  // where the finger first came down, so the pick hits what was touched.
  if (pan.state() == ui::GestureState::Began) return location - pan.translationInView(view);
  return location;
}

bool PresentationModel::handle_pan(int state, ui::Point point) {
  // Only a pan whose begin this model took is followed. Every begin clears ownership until a drag
  // actually starts.
  if (state != k_pan_began && !m_pan_owned) return false;
  if (state == k_pan_began) m_pan_owned = false;
  if (!m_current_operator) {
    if (state == k_pan_began) return false;
    // The mode was left while the drag ran: the rest of the pan is spent.
    if (state != k_pan_changed) {
      m_pan_owned = false;
      m_pan_pick_type = 0;
      set_camera_enabled(true);
    }
    return true;
  }
  m_furnishing_edit->set_camera(m_camera_controller->getCameraPtr());

  switch (state) {
    case k_pan_began: {
      // A drag whose end never came is given up before a new one starts.
      cancel_drag();
      const auto picks = pick(point);
      Selection* object = nullptr;
      // With no pick, the previous pan's pick type is kept; an ended pan leaves it at 0.
      int type = m_pan_pick_type;
      if (!picks.empty()) {
        const SelectionPick* chosen = &picks.front();
        for (const SelectionPick& hit : picks) {
          // A handle anywhere in the list beats the front (first) hit, so a handle over its own
          // object is grabbed rather than the object.
          if (is_handle(hit.m_pick_type)) {
            chosen = &hit;
            break;
          }
        }
        // In drawing mode a refused pick still starts the drag, on the picked object.
        if (!m_current_operator->accepts(*chosen, selected()) && !m_drawing) {
          set_camera_enabled(true);
          return false;
        }
        object = chosen->m_selection;
        type = chosen->m_pick_type;
      } else if (!m_drawing) {
        set_camera_enabled(true);
        return false;
      }
      // If the point has no ground or plane hit, the camera keeps the gesture.
      const auto drag = drag_point_for(type, point);
      if (!drag) {
        set_camera_enabled(true);
        return false;
      }
      set_camera_enabled(false);
      m_pan_pick_type = type;
      m_pan_owned = true;
      // Stored so cancel_drag can find and reselect the object if cancelling the drag removes the
      // selection.
      m_drag_selection_id = Vault::id_of(selected());
      m_current_operator->begin(*drag, object);
      return true;
    }
    case k_pan_changed: {
      set_camera_enabled(false);
      // A change whose point misses every surface is dropped; the operator keeps its last point.
      if (const auto drag = drag_point_for(m_pan_pick_type, point))
        m_current_operator->change(*drag);
      return true;
    }
    case k_pan_ended:
      m_pan_owned = false;
      m_drag_selection_id.clear();
      m_current_operator->end();
      m_pan_pick_type = 0;
      set_camera_enabled(true);
      return true;
    // Cancelled or failed pans undo the drag instead of ending it.
    default:
      m_pan_owned = false;
      cancel_drag();
      set_camera_enabled(true);
      return true;
  }
}

void PresentationModel::cancel_drag() {
  const bool had_selection = selected() != nullptr;
  // The id is taken out and cleared first, so it is used at most once.
  const std::string id = std::move(m_drag_selection_id);
  m_drag_selection_id.clear();
  m_current_operator->cancel();
  // Restores only when something was selected and the cancel left no selection. The object is
  // found again by id and given the active mode's state; in scale mode it comes back as kScale.
  if (!had_selection || selected()) return;
  Selection* again = m_vault->selection_with_id(id);
  if (!again) return;
  m_selected.reset(again);
  again->set_state(m_wall_edit ? Selection::kWallEdit
                   : m_scale   ? Selection::kScale
                               : Selection::kSelected);
  if (!m_contexts.empty()) m_contexts.front()->followSelection(again);
}

void PresentationModel::handle_tap(ui::Point point, int kind) {
  // A name typed in its label on the plan: a tap in the label places the
  // caret, as in any text, and typing goes on.
  if (kind == k_tap_one_finger && camera()->m_perspective_ratio == 0.0f) {
    if (const auto at = ground_point_at(point)) {
      for (const auto& context : std::vector<std::shared_ptr<ObjectContext>>(m_contexts))
        if (context->placeCaret({at->x, at->y})) return;
    }
  }
  // Picking is deferred to tap, so tap_empty_ground can pass an empty list.
  tap(kind, [&] { return pick(point); });
}

void PresentationModel::tap_empty_ground() {
  tap(k_tap_one_finger, [] { return std::list<SelectionPick>(); });
}

void PresentationModel::tap(int kind, const std::function<std::list<SelectionPick>()>& pick) {
  notify_views(0);
  post_hide_view();
  if (auto view = main_view()) {
    if (ui::Window* window = view->window()) {
      // Editing is ended on the root view if it is loaded, else on the window, so a keyboard open
      // for a label closes.
      const auto& root = window->rootViewController();
      if (root && root->isViewLoaded())
        root->view()->endEditing(true);
      else
        window->endEditing(true);
    }
  }
  // deselect keeps m_selected, so previous can still be compared with the new pick.
  if (selected()) deselect();
  // Read again: cancelling the drag may have removed the object.
  Selection* previous = selected();

  m_tapping = true;
  const auto picks = pick();
  bool modes_reset = false;
  const SelectionPick* first = picks.empty() ? nullptr : &picks.front();
  // A two-finger tap always clears the selection, whatever it hits.
  if (first && first->m_selection && kind != k_tap_two_fingers) {
    Selection* chosen = first->m_selection;
    m_selected.reset(chosen);
    // Tapping the same object again keeps its scale or wall-edit state. A different object gets
    // kSelected and resets every mode.
    if (chosen == previous && m_scale) {
      chosen->set_state(Selection::kScale);
    } else if (chosen == previous && m_wall_edit) {
      chosen->set_state(Selection::kWallEdit);
    } else {
      chosen->set_state(Selection::kSelected);
      if (chosen != previous) {
        reset_modes();
        modes_reset = true;
      }
    }
  } else {
    m_selected.reset();
    first = nullptr;
  }
  // m_drawing is not in this list, so a tap in drawing mode ends drawing.
  if (!modes_reset && !m_wall_edit && !m_room_move_mode && !m_furnishing_edit_mode &&
      !m_point_move_mode && !m_scale)
    reset_modes();
  open_context(first);
  m_tapping = false;
}

void PresentationModel::handle_pinch(ui::GestureState state, ui::Point point, float scale) {
  notify_views(0);
  // A pinch leaves drawing mode, so a pinch never draws.
  if (m_drawing) reset_modes();
  m_camera_controller->handlePinch(state, glm::vec2(point.x, point.y), scale);
}

// ---- selection and modes ----

void PresentationModel::deselect() {
  if (Selection* object = selected()) object->set_state(Selection::kNone);
  // The selection's state is cleared, but m_selected is kept for the caller to replace.
  if (m_current_operator) m_current_operator->cancel();
}

// Cancels the running operator before dropping it, so no drag outlives its mode.
void PresentationModel::reset_modes() {
  if (m_current_operator) m_current_operator->cancel();
  m_current_operator = nullptr;
  m_drawing = m_wall_edit = m_room_move_mode = m_furnishing_edit_mode = m_scale =
      m_point_move_mode = false;
  set_camera_enabled(true);
}

void PresentationModel::set_mode_operator(UserOperator* op) { m_current_operator = op; }

void PresentationModel::reset_interaction() {
  reset_modes();
  m_tapping = false;
  if (Selection* object = selected()) {
    object->set_state(Selection::kNone);
    m_selected.reset();
  }
  notify_views(0);
  open_context(nullptr);
}

void PresentationModel::toggle_wall_drawing(ui::Control& button) {
  // Read before reset_interaction, so the button flips from the state the user saw.
  const bool was_selected = button.isSelected();
  reset_interaction();
  post_hide_view();
  button.setSelected(!was_selected);
  m_drawing = button.isSelected();
  if (m_drawing) set_mode_operator(m_wall_creation.get());
}

void PresentationModel::open_context(const SelectionPick* pick) {
  auto close = [this] {
    if (!m_contexts.empty()) m_contexts.front()->setSelection(nullptr, ui::Rect());
    m_contexts.clear();
  };
  if (!pick) {
    close();
    m_context_type = 0;
    return;
  }
  // A new pick type drops the old context, so the factory makes one of the right type.
  if (pick->m_pick_type != m_context_type) m_contexts.clear();
  const ui::Rect frame = gui_selection_frame(pick->m_box);
  const int type = pick->m_pick_type;
  // Only rooms, walls and furnishings get a context; any other pick closes it.
  if (type == scene::k_pick_room || type == scene::k_pick_wall ||
      type == scene::k_pick_furnishing) {
    if (m_contexts.empty() && m_context_factory) {
      if (auto context = m_context_factory(type)) {
        m_contexts.push_back(context);
        if (auto bar = m_context_view_controller.lock()) bar->setDelegate(context);
      }
    }
    if (!m_contexts.empty()) m_contexts.front()->setSelection(selected(), frame);
  } else {
    close();
  }
  m_context_type = type;
}

ui::Rect PresentationModel::gui_selection_frame(const pipeline::AABox& box) const {
  const pipeline::Camera* cam = camera();
  const auto view = main_view();
  if (!cam || !view) return {};
  // The box goes to clip space, and -1..1 maps onto the view, with y flipped to count from the
  // top. With w 400, min.x -0.5 gives x 100 and max.x 0.5 gives a width of 200.
  const pipeline::AABox clip = box.transform(cam->get_view_projection_matrix(), true);
  const double w = view->bounds().width(), h = view->bounds().height();
  const double x = w * (clip.min.x + 1.0) / 2.0;
  const double top = h * (clip.max.y + 1.0) / 2.0;
  const double bottom = h * (clip.min.y + 1.0) / 2.0;
  return {x, h - top, w * (clip.max.x + 1.0) / 2.0 - x, top - bottom};
}

void PresentationModel::notify_views(int flag) {
  // A screen may go away while told.
  const auto views = m_views;
  for (const auto& weak : views)
    if (auto screen = weak.lock()) screen->update(flag);
}

void PresentationModel::post_hide_view() {
  platform::NotificationCenter::defaultCenter().post(k_hide_view_notification);
}

// ---- mode actions ----

void PresentationModel::start_wall_edit() {
  // Each mode action starts from reset_modes, so at most one mode flag and one operator are set at
  // once.
  reset_modes();
  post_hide_view();
  m_wall_edit = true;
  if (Selection* object = selected()) object->set_state(Selection::kWallEdit);
  set_mode_operator(m_wall_move.get());
}

void PresentationModel::start_point_move() {
  reset_modes();
  m_point_move_mode = true;
  if (Selection* object = selected()) object->set_state(Selection::kSelected);
  set_mode_operator(m_point_move.get());
}

void PresentationModel::set_furnishing_edit(bool on) {
  reset_modes();
  post_hide_view();
  m_furnishing_edit_mode = on;
  if (on) set_mode_operator(m_furnishing_edit.get());
}

void PresentationModel::toggle_scale_mode(ui::Control& button) {
  post_hide_view();
  button.setSelected(!button.isSelected());
  highlight_as_selected_later(button);
  if (button.isSelected()) {
    m_scale = true;
    if (Selection* object = selected()) object->set_state(Selection::kScale);
  } else {
    m_scale = false;
    if (Selection* object = selected()) object->set_state(Selection::kSelected);
    set_furnishing_edit(true);
  }
}

void PresentationModel::toggle_room_move(ui::Control& button) {
  reset_modes();
  post_hide_view();
  button.setSelected(!button.isSelected());
  highlight_as_selected_later(button);
  m_room_move_mode = button.isSelected();
  if (m_room_move_mode) set_mode_operator(m_room_move.get());
}

// ---- settings ----

void PresentationModel::set_wall_magnet(bool on) {
  MagnetSnapper::instance().set_wall_magnet_enabled(on);
}

void PresentationModel::set_furnishing_magnet(bool on) {
  MagnetSnapper::instance().set_furnishing_magnet_enabled(on);
}

void PresentationModel::set_default_wall_width(float metres) {
  m_vault->set_default_wall_width(metres);
}

void PresentationModel::set_level_height(float metres) { m_vault->set_default_wall_height(metres); }

// ---- catalogue drops ----

void PresentationModel::note_drop(const glm::vec3& position, std::uint64_t record_id) {
  // The same record at nearly the same position, within nearly_same's tolerance, counts as a
  // repeat.
  const bool same = nearly_same(position.x, m_last_drop_position.x) &&
                    nearly_same(position.y, m_last_drop_position.y) &&
                    nearly_same(position.z, m_last_drop_position.z) &&
                    record_id == m_last_drop_record;
  if (!same) {
    m_drop_repeat_count = 0;
    m_last_drop_position = position;
    m_last_drop_record = record_id;
    return;
  }
  // Several identical pieces stacked on one spot are hardly ever meant.
  if (m_drop_repeat_count++ >= 1)
    AnalyticsLog::Instance().RecordError(analytics::error::multipleFurnishing(m_drop_repeat_count));
}

vault::HFurnishing* PresentationModel::drop_furnishing(const Object3DMetaData& record,
                                                       ui::Point point) {
  const auto ground = ground_point_at(point);
  if (!ground) return nullptr;
  // The height comes from the record's height from ground, not from the ground hit.
  const glm::vec3 position(ground->x, ground->y, record.height_from_ground);
  note_drop(position, record.id);
  // note_drop runs even for drops refused here. The limit checks x and height, not y.
  if (!within_drop_limit(position.x) || !within_drop_limit(position.z)) return nullptr;
  // In camera mode 0 pieces drop unrotated; otherwise they face a quarter turn derived from the
  // camera's direction.
  const float angle = m_camera_controller->getCameraMode() == 0
                          ? 0.0f
                          : drop_angle(m_camera_controller->getDirection());
  // A drag the browser never ended is given up, before the new piece is
  // part of its edit.
  m_furnishing_edit->cancel();
  vault::HFurnishing* furnishing = m_vault->add_furnishing(&record, position, angle);
  if (!furnishing) return nullptr;
  // A template piece takes its stored settings from the favourites, found by the record's parent
  // id.
  if (record.is_template && m_object_collector)
    m_favourites.apply_template(*furnishing, static_cast<std::int64_t>(record.parent_id),
                                *m_object_collector);
  m_furnishing_edit->begin(position, furnishing);
  return furnishing;
}

bool PresentationModel::move_dropped_furnishing(vault::HFurnishing& furnishing, ui::Point point) {
  const auto ground = ground_point_at(point);
  if (!ground) return false;
  const float height = furnishing.position().z;
  // The piece keeps the height it was dropped at while it follows the ground.
  if (!within_drop_limit(ground->x) || !within_drop_limit(height)) return false;
  return m_furnishing_edit->change({ground->x, ground->y, height});
}

vault::HWall* PresentationModel::find_wall_at(ui::Point point, bool visible_only) const {
  const auto surface = surface_point_at(point);
  if (!surface) return nullptr;
  return m_vault->nearest_wall({surface->x, surface->y}, visible_only);
}

vault::HOpening* PresentationModel::drop_opening(const Object3DMetaData& record, ui::Point point,
                                                 vault::HWall* wall,
                                                 vault::OpeningFit* refusal) {
  const auto position = surface_point_at(point);
  if (!position) return nullptr;
  const auto template_id = static_cast<std::int64_t>(record.parent_id);
  const glm::vec3 scale =
      record.is_template ? m_favourites.template_scale(template_id) : glm::vec3(1.0f);
  m_furnishing_edit->cancel();
  // The finger is on the wall's top or a face: the opening goes on the axis,
  // as it does when it is dragged on.
  glm::vec2 on_axis(position->x, position->y);
  // The touched point is projected onto the line through the wall's front and back positions.
  if (wall) project_on_line(on_axis, wall->front_position(), wall->back_position(), on_axis);
  vault::HOpening* opening = m_vault->add_opening(&record, on_axis, wall, scale, refusal);
  if (!opening) return nullptr;
  if (record.is_template && m_object_collector)
    m_favourites.apply_template(*opening, template_id, *m_object_collector);
  // The edit begins at the projected point with the surface hit's height.
  m_furnishing_edit->begin({on_axis, position->z}, opening);
  return opening;
}

bool PresentationModel::move_dropped_opening(vault::HOpening&, ui::Point point) {
  const auto position = surface_point_at(point);
  if (!position) return false;
  return m_furnishing_edit->change(*position);
}

vault::OpeningFit PresentationModel::end_furnishing_drop() {
  // Also sent when no drag is running (removing the selected piece).
  if (!m_furnishing_edit->active()) return vault::OpeningFit::Fits;
  m_furnishing_edit->end();
  return m_furnishing_edit->refusal();
}

// Measures the angle of the backward vector's horizontal part from +z, signed by x and wrapped
// into [0, 360). It then rounds to the nearest quarter turn, with 360 folding back to 0. For
// example, (1, 0, 0.2) is about 78.7°, giving q 1.37 and so 90°, while a vector 10° on the
// negative side wraps to 350, giving q 4.39 and so 0°.
float PresentationModel::drop_angle(const glm::vec3& backward) {
  const glm::vec2 horizontal(backward.x, backward.z);
  const float length = glm::length(horizontal);
  // A vertical or NaN direction has no horizontal length and gives 0.
  if (!(length > 0.0f)) return 0.0f;
  const glm::vec2 d = horizontal / length;
  float angle = std::acos(std::clamp(glm::dot(d, glm::vec2(0.0f, 1.0f)), -1.0f, 1.0f)) * 57.29578f;
  if (d.x < 0.0f) angle = -angle;
  angle -= std::floor(angle / 360.0f) * 360.0f;
  const float q = angle / 90.0f + 0.5f;
  return std::trunc(q - 4.0f * std::floor(q / 4.0f)) * 90.0f;
}

// ---- other actions ----

bool PresentationModel::apply_texture_at(const Texture3DMetaData& texture, ui::Point point) {
  // The flag is raised only for this one pick.
  pipeline::texture_picking_flag = true;
  const auto picks = pick_materials(point);
  pipeline::texture_picking_flag = false;
  if (picks.empty()) return false;
  for (const scene::MaterialPick& hit : picks) {
    if (!hit.m_material) continue;
    // The cut-out volume of an opening: nothing to paint there.
    if (hit.m_material->get_invisible()) return false;
    auto image = pipeline::texture_from_path(texture.texture_file.c_str());
    if (!image) return false;
    // The change is wrapped in an edit so the vault can record it as one undo step, or cancel it.
    m_vault->begin_edit(dynamic_cast<vault::HObject*>(hit.m_selection));
    hit.m_material->set_texture(0, std::move(image));
    // Painted on the node itself: the object is written afresh.
    if (auto* object = dynamic_cast<vault::HObject*>(hit.m_selection)) object->materials_changed();
    m_vault->commit_or_cancel_edit();
    return true;
  }
  return false;
}

void PresentationModel::undo(ui::Control& button) {
  // A false undo or redo disables that button. The step still pauses shadows, reports the wall
  // height and saves.
  if (!m_vault->undo(catalogue())) button.setEnabled(false);
  stepped();
}

void PresentationModel::redo(ui::Control& button) {
  if (!m_vault->redo(catalogue())) button.setEnabled(false);
  stepped();
}

void PresentationModel::stepped() {
  if (m_renderer) m_renderer->setPauseShadowCast(true);
  // An undo or redo may have changed the default wall height, so the shown level height is
  // refreshed.
  if (m_level_height_shown) m_level_height_shown(m_vault->default_wall_height());
  save_plan();
}

void PresentationModel::set_undo_redo_buttons(const std::shared_ptr<ui::Control>& undo,
                                              const std::shared_ptr<ui::Control>& redo) {
  m_vault->set_undo_redo_buttons(make_undo_redo_buttons(undo, redo));
}

void PresentationModel::change_camera_mode(ui::View& sender, ui::View& wall_button,
                                           ui::View& paint_button, ui::View&,
                                           ui::View& other_camera_button, ui::View&) {
  // A press while the camera still moves would swap the buttons without
  // the view: the camera ignores it, so the buttons do too.
  if (m_camera_controller->isInTransition()) return;
  reset_interaction();
  // Held weakly, so the finished transition does not keep the screen alive.
  std::weak_ptr<EditingScreen> screen =
      m_views.empty() ? std::weak_ptr<EditingScreen>() : m_views.front();
  ui::View::transition(
      sender, 1.0, ui::TransitionCrossDissolve,
      [&] {
        sender.setAlpha(0);
        other_camera_button.setAlpha(1);
        // m_camera_mode_toggle alternates which of the wall and paint buttons shows on each mode
        // change.
        if (m_camera_mode_toggle) {
          wall_button.setAlpha(1);
          paint_button.setAlpha(0);
          m_camera_mode_toggle = false;
        } else {
          wall_button.setAlpha(0);
          paint_button.setAlpha(1);
          m_camera_mode_toggle = true;
        }
      },
      [screen](bool) {
        if (auto main = screen.lock()) main->closeOptionMenu();
      });
  m_camera_controller->changeModeWithDuration(1.0f);
}

void PresentationModel::reset_ui(ui::View& wall_button, ui::View& paint_button, ui::View&,
                                 ui::View& back_button, ui::View& front_button) {
  reset_interaction();
  wall_button.setAlpha(1);
  paint_button.setAlpha(0);
  front_button.setAlpha(1);
  back_button.setAlpha(0);
  m_camera_mode_toggle = false;
}

void PresentationModel::set_camera_center(const glm::vec2& centre, const glm::vec2& screen_point,
                                          float label_height) {
  m_camera_controller->setCameraCenter(centre, screen_point, label_height);
}

namespace {

// Watches a piece until its photograph is taken. A piece that goes first
// takes its pending photograph with it: the next frame must not draw a node
// that is gone.
class PendingPhotograph : public Selection::IObserver {
 public:
  PendingPhotograph(vault::HFurnishing& piece, std::function<void()> withdraw)
      : m_piece(&piece), m_withdraw(std::move(withdraw)) {
    // Registered as an observer from construction; the destructor unregisters unless the piece
    // went first.
    piece.add_observer(this);
  }
  ~PendingPhotograph() override {
    if (m_piece) m_piece->remove_observer(this);
  }
  vault::HFurnishing* piece() const { return m_piece; }
  void taken() { m_withdraw = nullptr; }

  void on_selection_state(int) override {}
  void on_selection_destroyed(Selection& object) override {
    object.remove_observer(this);
    // Cleared so the destructor does not touch the destroyed piece.
    m_piece = nullptr;
    if (m_withdraw) m_withdraw();
  }

 private:
  vault::HFurnishing* m_piece;
  std::function<void()> m_withdraw;
};

}  // namespace

void PresentationModel::add_favourite(vault::HFurnishing& furnishing) {
  if (!m_renderer || !furnishing.graphics()) return;
  auto* node = dynamic_cast<scene::SceneNode*>(furnishing.graphics()->node());
  if (!node) return;
  // m_lifetime expiring marks this model gone; both callbacks check it before touching members.
  std::weak_ptr<int> alive = m_lifetime;
  auto pending = std::make_shared<PendingPhotograph>(furnishing, [this, alive] {
    // If the piece dies before its photograph, the render is triggered again with no node,
    // withdrawing the pending one.
    if (!alive.expired() && m_renderer) m_renderer->triggerPreviewTemplateRender(nullptr, {});
  });
  // The completion holds pending, keeping the observer alive until the photograph arrives; taken
  // disarms the withdrawal first.
  m_renderer->triggerPreviewTemplateRender(node, [this, alive, pending] {
    pending->taken();
    vault::HFurnishing* piece = pending->piece();
    if (alive.expired() || !piece || !m_object_collector || !m_renderer) return;
    auto image = std::make_shared<const platform::Image>(m_renderer->getPreviewTemplateImage());
    // Nothing is announced unless the favourites accept the new template.
    if (!m_favourites.add_template(*piece, *m_object_collector, image)) return;
    if (m_template_added)
      m_template_added(piece->category_id(), dynamic_cast<scene::SceneNode*>(piece->graphics()->node()));
  });
}

void PresentationModel::remove_template(const Object3DMetaData& record) {
  if (m_object_collector) m_favourites.remove_template(*m_object_collector, record);
}

ImagePtr PresentationModel::template_preview(std::int64_t template_id) const {
  return m_favourites.template_preview(template_id);
}

void PresentationModel::load_favourites() {
  if (m_object_collector) m_favourites.load_templates(*m_object_collector);
}

void PresentationModel::list_scene_items(int flag) {
  // Flag 1 passes true; any other value passes false.
  if (m_renderer) m_renderer->createFurnishingList(flag == 1);
}

void PresentationModel::clear_test_scene() {
  reset_interaction();
  post_hide_view();
  m_vault->clear_model();
  // Fifty blank lines set the next output apart in the error stream.
  std::fputs(std::string(50, '\n').c_str(), stderr);
}
