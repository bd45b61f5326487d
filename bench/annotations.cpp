// The annotation queue in a frame: 1,000 dimension lines with their labels
// queued by the nodes, then flushed into the stream buffer, the label mesh
// and the pipeline's draw items (glyphs already in the atlas, as in every
// frame after the first).
#include <benchmark/benchmark.h>

#include <string>

#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Pipeline.h"
#include "Platform/gl/GlContext.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"

namespace {

void BM_QueueAndFlushCotations(benchmark::State& state) {
  std::string error;
  auto context = platform::gl::createHeadlessContext({64, 64, 16, 0}, &error);
  if (!context || !context->makeCurrent()) {
    state.SkipWithError(("no headless GL context: " + error).c_str());
    return;
  }
  vistra::hal::gles2::GLES2Device device(context->drawable());
  vistra::hal::Renderer renderer(&device);
  vistra::pipeline::Pipeline pipeline(&renderer, {32, 24, 28, 20, 64});
  // As the annotation node sets up: the techniques the batches are drawn
  // with, then the queue.
  register_techniques(&pipeline, &renderer);
  AnnotationQueue* queue = AnnotationQueue::create(&renderer);
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(std::to_string(1 + i % 9) + "." + std::to_string(i % 100) + " m");

  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const float y = static_cast<float>(i % 50) * 0.2f;
      const float x = static_cast<float>(i / 50) * 1.5f;
      queue->push_cotation(annotation::Cotation({x, 0, y}, {x + 1.2f, 0, y}, {0, 1, 0}, 0.1f, texts[i], 1,
                                                annotation::k_scene_layer));
    }
    queue->flush(&pipeline);
    // The pipeline's build would empty the item list each frame.
    state.PauseTiming();
    pipeline.build();
    state.ResumeTiming();
  }
  AnnotationQueue::destroy();
}
BENCHMARK(BM_QueueAndFlushCotations)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
