// One pan step of each editing operator through the presenter, on a grid of
// 3 m rooms of about 1,000 walls (22 x 22 rooms, 1,012 walls) whose objects
// have pickable nodes in the main scene. A step picks under the finger, as
// the pan's start does, then hands the finger to the current operator; the
// plan pushes what changed into the nodes. Target: under 4 ms a step.
#include <benchmark/benchmark.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "BenchPlans.h"
#include "BenchSettings.h"
#include "Editor/Plan.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Model/Bridges/PlanNodes.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/View.h"

namespace {

using vistra::pipeline::AABox;
using vistra::scene::SceneNode;
using vistra::scene::SelectionPickable;

constexpr float kCell = benchplans::kCell;
constexpr int kGrid = 22;
// 768 screen points over 10 m of floor: at() scales plan metres by this.
constexpr double kPointsPerMetre = 76.8;  // 10 m of floor over 768 points

// Plan points (x, y, height) as a world box.
AABox world_box(std::initializer_list<glm::vec3> plan_points) {
  // Plan (x, y, height) becomes world (x, height, -y). For example plan (3, 2, 1) becomes world
  // (3, 1, -2).
  AABox box;
  for (const glm::vec3& p : plan_points) box.extend({p.x, p.z, -p.y});
  return box;
}

// Nodes as passive as the plan scene's: what the plan pushes becomes the
// pick box at once.
class PickNode : public SceneNode {
 public:
  // Owns its SelectionPickable and returns it directly, so a pick tests exactly the box last
  // pushed into it.
  PickNode(const char* name, Selection* owner, int type) : SceneNode(name, 5), m_pickable(owner, type) {}
  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }
  SelectionPickable m_pickable;
};

class WallNode : public IWallNode, public PickNode, public Selection::IObserver {
 public:
  // Observes its wall from construction and stops in the destructor, so the wall must outlive the
  // node. The end-point nodes start with no selection until the plan attaches one.
  explicit WallNode(Selection& wall)
      : PickNode("HWallNode", &wall, vistra::scene::k_pick_wall),
        m_wall(&wall),
        m_front("HPointNode", nullptr, vistra::scene::k_pick_point),
        m_back("HPointNode", nullptr, vistra::scene::k_pick_point) {
    wall.add_observer(this);
  }
  ~WallNode() override { m_wall->remove_observer(this); }
  void set_geometry(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& left,
                    const vault::Segment2& right, const std::vector<vault::Segment2>&,
                    const std::vector<vault::Segment2>&, float) override {
    // The box spans the left side at floor level and the right side at the stored height. Each end
    // point gets a box 0.2 m square around it, from floor to that height. set_height only takes
    // effect at the next set_geometry.
    m_pickable.m_box = world_box({{left.a, 0}, {left.b, 0}, {right.a, m_height}, {right.b, m_height}});
    m_front.m_pickable.m_box = world_box({{front - 0.1f, 0}, {front + 0.1f, m_height}});
    m_back.m_pickable.m_box = world_box({{back - 0.1f, 0}, {back + 0.1f, m_height}});
  }
  void set_temporary_geometry(const glm::vec2& a, const glm::vec2& b) override {
    // A flat box at floor level, padded by 0.15 m around the segment while it has only temporary
    // geometry.
    m_pickable.m_box = world_box({{glm::min(a, b) - 0.15f, 0}, {glm::max(a, b) + 0.15f, 0}});
  }
  void set_height(float height) override { m_height = height; }
  void attach_front_point(Selection& point) override { m_front.m_pickable.m_selection = &point; }
  void attach_back_point(Selection& point) override { m_back.m_pickable.m_selection = &point; }
  void set_materials(const MaterialList&) override {}
  MaterialList materials() const override { return {}; }
  // A selected wall shows its end points.
  void on_selection_state(int state) override {
    // Both end nodes are children, and so pickable, only while the wall is selected or in wall
    // edit. Any other state removes them.
    for (PickNode* p : {&m_front, &m_back}) {
      if (state == Selection::kSelected || state == Selection::kWallEdit)
        add_child(p);
      else
        remove_child(p);
    }
  }

 private:
  Selection* m_wall;
  float m_height = 2.5f;
  PickNode m_front, m_back;
};

class RoomNode : public IRoomNode, public PickNode {
 public:
  explicit RoomNode(Selection& room) : PickNode("HRoomNode", &room, vistra::scene::k_pick_room) {}
  // A flat box at floor level around the whole outline; the other arguments are ignored.
  void set_floor_outline(const std::vector<glm::vec2>& outline, const glm::vec2&, int) override {
    AABox box;
    for (const glm::vec2& p : outline) box.extend({p.x, 0.0f, -p.y});
    m_pickable.m_box = box;
  }
  void set_border_outline(const std::vector<glm::vec2>&) override {}
  void set_materials(const MaterialList&) override {}
  MaterialList materials() const override { return {}; }
};

// A one-metre cube for every catalogue object.
class FurnitureNode : public IFurnitureNode, public PickNode {
 public:
  explicit FurnitureNode(vault::HFurnishing& piece)
      : PickNode("HFurnitureNode", &piece, vistra::scene::k_pick_furnishing) {}
  void load_model() override {}
  void set_position(const glm::vec3& p) override {
    m_position = p;
    // A 1 m square centred on the position, from its height up 1 m.
    m_pickable.m_box = world_box({p - glm::vec3(0.5f, 0.5f, 0.0f), p + glm::vec3(0.5f, 0.5f, 1.0f)});
  }
  void set_angle(float) override {}
  void set_scale(const glm::vec3&) override {}
  void set_orientation(bool) override {}
  void set_reversed(bool) override {}
  void set_hidden(bool) override {}
  bool is_hidden() const override { return false; }
  std::vector<glm::vec3> footprint_corners() const override {
    const glm::vec3& p = m_position;
    return {p + glm::vec3(-0.5f, -0.5f, 0), p + glm::vec3(0.5f, -0.5f, 0), p + glm::vec3(0.5f, 0.5f, 0),
            p + glm::vec3(-0.5f, 0.5f, 0)};
  }
  PlanBox plan_bounds() const override { return {m_position - glm::vec3(0.5f, 0.5f, 0), m_position + 0.5f}; }
  PlanBox model_bounds() const override { return {{-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1}}; }
  void set_metadata(const Object3DMetaData*) override {}
  void set_materials(const MaterialList&) override {}
  MaterialList materials() const override { return {}; }

 private:
  glm::vec3 m_position{0.0f};
};

class Factory : public IPlanNodeFactory {
 public:
  std::unique_ptr<IWallNode> make_wall_node(Selection& wall) override { return std::make_unique<WallNode>(wall); }
  std::unique_ptr<IRoomNode> make_room_node(Selection& room) override { return std::make_unique<RoomNode>(room); }
  // The catalogue metadata is ignored: every piece gets the same cube node.
  std::unique_ptr<IFurnitureNode> make_furniture_node(vault::HFurnishing& piece, const Object3DMetaData*) override {
    return std::make_unique<FurnitureNode>(piece);
  }
};

class Root : public ISceneRoot {
 public:
  explicit Root(SceneNode& scene) : m_scene(&scene) {}
  // Only nodes that are also SceneNodes reach the main scene, as all three node types here are;
  // anything else is dropped.
  void add_child(IPlanNode& child) override {
    if (auto* node = dynamic_cast<SceneNode*>(&child)) m_scene->add_child(node);
  }

 private:
  SceneNode* m_scene;
};

class Screen : public EditingScreen {
 public:
  void update(int) override {}
  std::shared_ptr<ui::View> view() const override { return m_view; }
  // 1024 x 768, the screen that at() maps points into.
  std::shared_ptr<ui::View> m_view = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
};

// The grid with its nodes, and the presenter over it with the plan camera
// 10 m above the point of interest.
struct World {
  // The scene root, node factory, magnet dispatcher and snapper are installed before the grid is
  // drawn. That way every node the plan makes for the grid is built by Factory and lands in this
  // scene. The single catalogue record, id 1, is the one the furnishing benchmark places.
  World() {
    main_scene_root().root = &root;
    PlanNodeFactorySlot::set(&factory);
    dispatcher.set_magnet_scene(&plan->magnet_scene());
    MagnetDispatcherSlot::set(&dispatcher);
    MagnetSnapper::instance().set_magnet_scene(&plan->magnet_scene());
    Object3DMetaData cube;
    cube.id = 1;
    cube.name = "Cube";
    cube.size_text = "100x100x100";
    catalogue.add_record(std::make_unique<Object3DMetaData>(cube));

    vault::LandSurveyor& engine = plan->vault().land_surveyor();
    benchplans::draw_grid(engine, kGrid);

    camera.set_aspect(1024.0f / 768.0f);
    // -90 degrees about x with an orthographic projection looks straight down at the plan.
    camera.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
    camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
    presenter = std::make_unique<PresentationModel>(*plan, scene);
    presenter->set_object3d_collector(&catalogue);
    presenter->add_view(screen);
    presenter->set_camera(&camera);
  }
  ~World() {
    // The presenter and plan go first, while the scene root, factory and dispatcher are still
    // installed. The globals are then cleared, and the members that follow (scene, root, factory)
    // are destroyed after this body.
    presenter.reset();
    plan.reset();
    MagnetSnapper::instance().set_magnet_scene(nullptr);
    MagnetDispatcherSlot::set(nullptr);
    PlanNodeFactorySlot::set(nullptr);
    main_scene_root().root = nullptr;
  }

  void look_at(glm::vec2 centre) {
    m_centre = centre;
    // 10 m up in world y above the centre, with plan y turned into -z as in world_box.
    camera.set_position({centre.x, 10.0f, -centre.y});
  }
  ui::Point at(glm::vec2 p) const {
    // The centre maps to (512, 384), and plan y grows up while screen y grows down. For example
    // centre (31.5, 31.5) and finger (32.5, 31.8) give (588.8, 384 - 23.04 = 360.96).
    return {512.0 + (p.x - m_centre.x) * kPointsPerMetre, 384.0 - (p.y - m_centre.y) * kPointsPerMetre};
  }
  // The pick a pan starts with, then the operator's step.
  void step(glm::vec2 finger) {
    benchmark::DoNotOptimize(presenter->pick(at(finger)));
    benchmark::DoNotOptimize(presenter->handle_pan(PresentationModel::k_pan_changed, at(finger)));
  }
  // Returns whether the current operator took the pan's start, which the benchmarks check before
  // timing.
  bool begin(glm::vec2 finger) { return presenter->handle_pan(PresentationModel::k_pan_began, at(finger)); }
  void end(glm::vec2 finger) { presenter->handle_pan(PresentationModel::k_pan_ended, at(finger)); }

  ScratchSettings settings;
  vistra::scene::Scene scene{"Main Scene"};
  Root root{scene};
  Factory factory;
  MagnetDispatcher dispatcher;
  Object3DCollector catalogue;
  std::unique_ptr<Plan> plan = std::make_unique<Plan>();
  vistra::pipeline::Camera camera;
  std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  std::unique_ptr<PresentationModel> presenter;
  glm::vec2 m_centre{0.0f};
};

void set_counters(benchmark::State& state, World& world) {
  const vault::LandSurveyor& engine = world.plan->vault().land_surveyor();
  state.counters["walls"] = static_cast<double>(engine.walls().size());
  state.counters["rooms"] = static_cast<double>(engine.rooms().size());
}

// A wall drawn across the middle of the grid, checked against every wall.
void BM_DrawingStep(benchmark::State& state) {
  // The finger sweeps 1.0 to 1.49 m right of the start in 0.01 steps, repeating every 50 steps,
  // 0.3 m up. The pan is cancelled after the loop, so the drawn wall is not kept in the counts.
  World world;
  const glm::vec2 start(31.5f, 31.5f);
  world.look_at(start);
  ui::Button drawing;
  world.presenter->toggle_wall_drawing(drawing);
  if (!world.begin(start)) state.SkipWithError("drawing did not start");
  int k = 0;
  for (auto _ : state) world.step(start + glm::vec2(1.0f + 0.01f * static_cast<float>(k++ % 50), 0.3f));
  world.presenter->handle_pan(PresentationModel::k_pan_cancelled, world.at(start));
  set_counters(state, world);
}

// The top wall of the grid's last room pushed up and down a little.
void BM_WallMoveStep(benchmark::State& state) {
  World world;
  // The grid's top edge. middle sits half a cell in from the top-right corner, on the top wall of
  // the last room.
  const float top = kCell * kGrid;
  const glm::vec2 middle(top - kCell / 2, top);
  world.look_at(middle);
  world.presenter->handle_tap(world.at(middle), PresentationModel::k_tap_one_finger);
  world.presenter->start_wall_edit();
  if (!world.begin(middle)) state.SkipWithError("the wall was not taken");
  // One untimed step moves the wall off its place before timing, so the loop alternates between
  // 0.05 and 0.1 m above the edge.
  world.step(middle + glm::vec2(0, 0.1f));
  int k = 0;
  for (auto _ : state) world.step(middle + glm::vec2(0, (k++ % 2 == 0) ? 0.05f : 0.1f));
  world.end(middle + glm::vec2(0, 0.1f));  // after the timed loop: not measured
  set_counters(state, world);
}

// A junction of four rooms in the middle of the grid dragged about.
void BM_PointMoveStep(benchmark::State& state) {
  World world;
  const glm::vec2 corner(kCell * 11, kCell * 11);
  world.look_at(corner);
  // The tap lands half a cell right of the junction, on a wall, to select it. The pan then begins
  // on the junction itself.
  world.presenter->handle_tap(world.at(corner + glm::vec2(kCell / 2, 0)), PresentationModel::k_tap_one_finger);
  world.presenter->start_point_move();
  if (!world.begin(corner)) state.SkipWithError("the point was not taken");
  int k = 0;
  // Alternates between two nearby offsets, so the junction moves on every step.
  for (auto _ : state) world.step(corner + ((k++ % 2 == 0) ? glm::vec2(0.1f, 0.05f) : glm::vec2(-0.05f, 0.1f)));
  world.end(corner);
  set_counters(state, world);
}

// A room in the middle of the grid dragged to and fro against its
// neighbours.
void BM_RoomMoveStep(benchmark::State& state) {
  World world;
  const glm::vec2 centre(kCell * 11.5f, kCell * 11.5f);
  world.look_at(centre);
  // Tapping the room's centre selects the room before room move is switched on.
  world.presenter->handle_tap(world.at(centre), PresentationModel::k_tap_one_finger);
  ui::Button move;
  world.presenter->toggle_room_move(move);
  if (!world.begin(centre)) state.SkipWithError("the room was not taken");
  int k = 0;
  // Alternates between 0.05 m right and back to the start, against the neighbouring rooms.
  for (auto _ : state) world.step(centre + glm::vec2((k++ % 2 == 0) ? 0.05f : 0.0f, 0.0f));
  world.end(centre);
  set_counters(state, world);
}

// A piece of furniture in a room moved about, snapping to the walls.
void BM_FurnishingMoveStep(benchmark::State& state) {
  World world;
  const glm::vec2 centre(kCell * 11.5f, kCell * 11.5f);
  world.look_at(centre);
  Vault& vault = world.plan->vault();
  // Catalogue id 1 is the cube record World added, placed at height 0 in the room's centre. The
  // edit is committed under its id before the tap selects it.
  vault::HFurnishing* piece = vault.add_furnishing(world.catalogue.find_by_id(1), {centre, 0.0f}, 0.0f);
  vault.commit_edit_with_ids({piece->id()}, 0);
  world.presenter->handle_tap(world.at(centre), PresentationModel::k_tap_one_finger);
  world.presenter->set_furnishing_edit(true);
  if (!world.begin(centre)) state.SkipWithError("the furnishing was not taken");
  int k = 0;
  // The piece moves 0 to 0.79 m right in 0.01 steps, repeating every 80 steps, 0.3 m up, snapping
  // against the room's walls.
  for (auto _ : state) world.step(centre + glm::vec2(0.01f * static_cast<float>(k++ % 80), 0.3f));
  world.end(centre);
  set_counters(state, world);
}

}  // namespace

// No fixed iteration count, so the library chooses how many steps to time; each operator must be
// able to take steps indefinitely.
BENCHMARK(BM_DrawingStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WallMoveStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointMoveStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomMoveStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FurnishingMoveStep)->Unit(benchmark::kMicrosecond);
