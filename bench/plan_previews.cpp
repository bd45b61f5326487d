// The frame that draws a plan's two previews, as the projects screen asks
// for it once the user pauses after an edit: the 2D and the 3D view of the
// whole plan into their render targets, then the next frame of the editor's
// own view. The user waits for both if they start again meanwhile.
//
// `preview_main_ms` is the main thread's CPU in the preview frame,
// `next_main_ms` in the editing frame after it (walls go back to their plan
// look); `rss_MB` is what the process holds over the editor with the plan
// just shown, once both are drawn.
#include <benchmark/benchmark.h>

#include <memory>

#include "EditorFrameWorld.h"
#include "Editor/Camera/CameraController.h"
#include "Editor/Presentation/PresentationModel.h"

namespace {

using namespace editorframe;

void BM_PreviewFrame(benchmark::State& state) {
  const PlanRecipe& recipe = plans()[static_cast<std::size_t>(state.range(0))];
  const protocol::Plan& plan = saved_plan(static_cast<int>(state.range(0)));
  Editor editor(state);
  if (!editor.ok()) return;
  editor.open(plan);
  editor.look_down_at(plan_centre(recipe), 20.0f);
  editor.frame();
  const double shown = resident_megabytes();
  double preview_seconds = 0.0, next_seconds = 0.0;
  for (auto _ : state) {
    auto camera3d = std::make_shared<vistra::pipeline::Camera>();
    auto camera2d = std::make_shared<vistra::pipeline::Camera>();
    editor.presenter().camera_controller()->captureSnapshot(camera3d, true);
    editor.presenter().camera_controller()->captureSnapshot(camera2d, false);
    editor.controller->setPreview3DCamera(camera3d);
    editor.controller->setPreview2DCamera(camera2d);
    editor.controller->triggerPreviewRender();
    double before = thread_seconds();
    editor.frame();
    preview_seconds += thread_seconds() - before;
    // The editing view again, a step aside so that the frame is drawn.
    editor.look_down_at(plan_centre(recipe) + glm::vec2(0.01f, 0.0f), 20.0f);
    before = thread_seconds();
    editor.frame();
    next_seconds += thread_seconds() - before;
  }
  const double n = static_cast<double>(state.iterations());
  state.SetLabel(recipe.name);
  state.counters["preview_main_ms"] = 1e3 * preview_seconds / n;
  state.counters["next_main_ms"] = 1e3 * next_seconds / n;
  state.counters["rss_MB"] = resident_megabytes() - shown;
}
BENCHMARK(BM_PreviewFrame)->Arg(0)->Arg(2)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
