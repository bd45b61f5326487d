// The editor's frame while something moves, as the window draws it (1024 x
// 768, 4x samples, shadows when the GL has them): the plan camera panning,
// the 3D camera orbiting, a wall dragged through the presenter; and the
// still frame of the largest plan. Plans of about 100, 1,000 and 10,000
// walls, grids and uneven rooms, furnished (see EditorFrameWorld.h).
//
// Time is the frame with its GL work waited for; `main_ms` is the CPU the
// main thread spent on it (the rasteriser's threads are not counted),
// `gl_ms` that of the driver's GL thread, which runs the GL commands the
// main thread records, and `cpu_ms` the CPU of all threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/common.hpp>

#include "EditorFrameWorld.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Pipeline.h"

namespace {

using namespace editorframe;

// The plan camera's height while editing: 20 m of floor over the view.
constexpr float k_editing_height = 20.0f;

void set_counters(benchmark::State& state, Editor& editor, const PlanRecipe& recipe, double main_seconds) {
  state.SetLabel(recipe.name);
  const double frames = static_cast<double>(state.iterations());
  state.counters["main_ms"] = 1e3 * main_seconds / std::max(1.0, frames);
  state.counters["walls"] = static_cast<double>(editor.vault().land_surveyor().walls().size());
}

// Runs the benchmark's frames, `move` called before each; the view must
// draw every one of them. The first `untimed` frames of the motion are not
// timed: the GL compiles the shader variants it meets first then.
// `first_ms` is the main thread of the first timed frame, `main_max_ms`
// that of the slowest timed frame after it.
template <class Move>
void moving_frames(benchmark::State& state, Editor& editor, const PlanRecipe& recipe, Move&& move,
                   int untimed = 10) {
  const vistra::pipeline::Pipeline& pipeline = *editor.controller->pipeline();
  double main_seconds = 0.0;
  double main_first = -1.0;
  double main_max = 0.0;
  // From 1: the first step must differ from where the camera stands.
  int k = 1;
  for (; k <= untimed; ++k) {
    move(k);
    editor.frame();
  }
  const std::uint64_t skipped = pipeline.get_main_pass_skips();
  const vistra::hal::gles2::DeviceStats start = editor.controller->device()->get_stats();
  const std::uint64_t shadows = pipeline.get_shadow_map_draws();
  double items = 0.0;
  const double process_before = process_seconds();
  const double gl_before = gl_thread_seconds();
  for (auto _ : state) {
    const double before = thread_seconds();
    move(k++);
    editor.frame();
    const double main = thread_seconds() - before;
    main_seconds += main;
    if (main_first < 0.0) main_first = main;
    else main_max = std::max(main_max, main);
    items += static_cast<double>(pipeline.get_built_item_count());
  }
  const double process = process_seconds() - process_before;
  const double gl = gl_thread_seconds() - gl_before;
  // The main view's items: its build is the frame's last.
  const double frames = std::max(1.0, static_cast<double>(state.iterations()));
  state.counters["draws"] = items / frames;
  state.counters["cpu_ms"] = 1e3 * process / frames;
  state.counters["gl_ms"] = 1e3 * gl / frames;
  // What the GL was given, every pass of the frame.
  const vistra::hal::gles2::DeviceStats& end = editor.controller->device()->get_stats();
  state.counters["vertices"] = static_cast<double>(end.m_vertices - start.m_vertices) / frames;
  state.counters["uniforms"] = static_cast<double>(end.m_uniforms - start.m_uniforms) / frames;
  if (pipeline.get_main_pass_skips() != skipped) state.SkipWithError("a moving frame was not drawn");
  state.counters["shadow_maps"] = static_cast<double>(pipeline.get_shadow_map_draws() - shadows) /
                                  std::max(1.0, static_cast<double>(state.iterations()));
  state.counters["first_ms"] = 1e3 * std::max(0.0, main_first);
  state.counters["main_max_ms"] = 1e3 * main_max;
  set_counters(state, editor, recipe, main_seconds);
}

const PlanRecipe& recipe_of(benchmark::State& state) { return plans()[static_cast<std::size_t>(state.range(0))]; }

// The plan camera slides to and fro across the middle of the plan, a few
// centimetres a frame as a finger drags it.
void BM_PanFrame(benchmark::State& state) {
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  Editor editor(state);
  if (!editor.ok()) return;
  editor.open(plan);
  const PlanRecipe& recipe = recipe_of(state);
  const glm::vec2 centre = plan_centre(recipe);
  editor.look_down_at(centre, k_editing_height);
  editor.frame();
  moving_frames(state, editor, recipe, [&](int k) {
    const float step = static_cast<float>(k % 200 < 100 ? k % 100 : 100 - k % 100);
    editor.look_down_at(centre + glm::vec2(0.08f * step, 0.05f * step), k_editing_height);
  });
}
BENCHMARK(BM_PanFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The same over the whole plan, as it shows after opening (the camera at
// its highest for the large plans).
void BM_PanFrameWholePlan(benchmark::State& state) {
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  Editor editor(state);
  if (!editor.ok()) return;
  editor.open(plan);
  const PlanRecipe& recipe = recipe_of(state);
  const glm::vec3 start = editor.camera().get_position();
  moving_frames(state, editor, recipe, [&](int k) {
    const float step = static_cast<float>(k % 200 < 100 ? k % 100 : 100 - k % 100);
    editor.look_down_at(glm::vec2(start.x, -start.z) + glm::vec2(0.2f * step, 0.1f * step), start.y);
  });
}
BENCHMARK(BM_PanFrameWholePlan)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The 3D camera over a plan just opened (its first frame drawn in the plan
// view), circling the middle of the plan, 18 m up and 22 m out; the camera
// placed at step k.
struct Orbit {
  Editor& editor;
  glm::vec3 centre;

  Orbit(Editor& e, const PlanRecipe& recipe) : editor(e) {
    const glm::vec2 c = plan_centre(recipe);
    centre = glm::vec3(c.x, 0.0f, -c.y);
    vistra::pipeline::Camera& camera = editor.camera();
    camera.set_projection_type(vistra::pipeline::Camera::k_perspective);
    camera.m_perspective_ratio = 1.0f;
    camera.m_in_transition = false;
  }
  void operator()(int k) const {
    vistra::pipeline::Camera& camera = editor.camera();
    const float angle = 0.01f * static_cast<float>(k);
    camera.set_position(centre + glm::vec3(22.0f * std::sin(angle), 18.0f, 22.0f * std::cos(angle)));
    camera.look_at(centre);
  }
};

// The orbit some frames after the view turned to 3D.
void BM_OrbitFrame(benchmark::State& state) {
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  Editor editor(state);
  if (!editor.ok()) return;
  editor.open(plan);
  const PlanRecipe& recipe = recipe_of(state);
  const Orbit place(editor, recipe);
  place(0);
  editor.frame();
  moving_frames(state, editor, recipe, place);
}
BENCHMARK(BM_OrbitFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The orbit's first frames: from the frame that turns the view to 3D on,
// each one timed, as a person who orbits at once meets them (the first
// frame also meets the GL's new shader variants).
void BM_OrbitFirstFrames(benchmark::State& state) {
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  Editor editor(state);
  if (!editor.ok()) return;
  editor.open(plan);
  const PlanRecipe& recipe = recipe_of(state);
  moving_frames(state, editor, recipe, Orbit(editor, recipe), 0);
}
BENCHMARK(BM_OrbitFirstFrames)->Arg(2)->Arg(4)->Iterations(150)->Unit(benchmark::kMillisecond);

// A wall that the wall edit can drag: one drawn along x across a room near
// the middle of the plan, from side to side at mid-height, the same kind of
// wall on every lattice: on an uneven lattice none of the lattice's own lies
// along an axis, and on a grid they meet four at a time, where the first
// step would also cut the walls across the dragged one's ends. On an
// uneven lattice the room is one that widens the way the wall goes, so that
// the walls grown from its ends stay in the room.
struct DragWall {
  glm::vec2 front, back;
  float way = 1.0f;  // +1 dragged up, -1 down
};

DragWall drag_wall(const PlanRecipe& recipe) {
  const int n = recipe.rooms_a_side;
  const auto side_at = [](glm::vec2 lower, glm::vec2 upper, float y) {
    return lower.x + (upper.x - lower.x) * (y - lower.y) / (upper.y - lower.y);
  };
  // Rooms outward from the one left of the middle.
  for (int ring = 0; ring < n / 2; ++ring)
    for (int j = n / 2 - ring; j <= n / 2 + ring; ++j)
      for (int i = n / 2 - 1 - ring; i <= n / 2 - 1 + ring; ++i) {
        if (i < 0 || j < 0 || i >= n || j >= n) continue;
        const glm::vec2 bl = lattice_point(recipe.shape, i, j), br = lattice_point(recipe.shape, i + 1, j);
        const glm::vec2 tl = lattice_point(recipe.shape, i, j + 1), tr = lattice_point(recipe.shape, i + 1, j + 1);
        const bool up = tl.x <= bl.x && tr.x >= br.x, down = tl.x >= bl.x && tr.x <= br.x;
        if (!up && !down) continue;
        const float y = (std::max(bl.y, br.y) + std::min(tl.y, tr.y)) * 0.5f;
        return {{side_at(bl, tl, y), y}, {side_at(br, tr, y), y}, up ? 1.0f : -1.0f};
      }
  return {};
}

// That wall taken in the wall edit and pushed to and fro by a finger, a
// quarter metre a frame: each frame one step of the operator, then the frame.
void BM_WallDragFrame(benchmark::State& state) {
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  Editor editor(state);
  if (!editor.ok()) return;
  editor.open(plan);
  const PlanRecipe& recipe = recipe_of(state);
  const DragWall drag = drag_wall(recipe);
  bool resolved = false;
  if (drag.front == drag.back || editor.vault().land_surveyor().add_walls(drag.front, drag.back, resolved).empty()) {
    state.SkipWithError("no wall to drag");
    return;
  }
  editor.look_down_at((drag.front + drag.back) * 0.5f, k_editing_height);
  editor.frame();
  // Taken where no furnishing stands over it.
  PresentationModel& presenter = editor.presenter();
  glm::vec2 middle(0.0f);
  const vault::HWall* wall = nullptr;
  for (const float along : {0.5f, 0.3f, 0.7f, 0.15f, 0.85f}) {
    middle = glm::mix(drag.front, drag.back, along);
    presenter.handle_tap(editor.at(middle), PresentationModel::k_tap_one_finger);
    wall = Vault::wall_of(presenter.selected());
    if (wall && wall->axis_alignment() == 0 && std::abs(wall->front_position().y - middle.y) < 1e-3f) break;
    wall = nullptr;
  }
  presenter.start_wall_edit();
  if (!wall || !presenter.handle_pan(PresentationModel::k_pan_began, editor.at(middle))) {
    state.SkipWithError("the wall was not taken");
    return;
  }
  editor.frame();
  // Every step must move the wall: a step refused, or snapped back to where
  // the wall stood, would time a frame of nothing dragged.
  float last = wall->front_position().y;
  bool still = false;
  moving_frames(state, editor, recipe, [&](int k) {
    const glm::vec2 finger = middle + glm::vec2(0.0f, drag.way * (k % 2 == 0 ? 0.25f : 0.5f));
    benchmark::DoNotOptimize(presenter.pick(editor.at(finger)));
    presenter.handle_pan(PresentationModel::k_pan_changed, editor.at(finger));
    still = still || wall->front_position().y == last;
    last = wall->front_position().y;
  });
  presenter.handle_pan(PresentationModel::k_pan_ended, editor.at(middle + glm::vec2(0.0f, drag.way * 0.5f)));
  if (still) state.SkipWithError("the wall did not move on every step");
}

BENCHMARK(BM_WallDragFrame)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Nothing moves: the frame the display link still draws when asked to (the
// main pass left out when the view already shows it).
void BM_StillFrame(benchmark::State& state) {
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  Editor editor(state);
  if (!editor.ok()) return;
  editor.open(plan);
  const PlanRecipe& recipe = recipe_of(state);
  editor.look_down_at(plan_centre(recipe), k_editing_height);
  editor.frame();
  editor.frame();
  double main_seconds = 0.0;
  for (auto _ : state) {
    const double before = thread_seconds();
    editor.frame();
    main_seconds += thread_seconds() - before;
  }
  set_counters(state, editor, recipe, main_seconds);
}
BENCHMARK(BM_StillFrame)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
