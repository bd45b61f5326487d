// The annotation queue in a frame: 1,000 dimension lines with their labels
// queued by the nodes, then flushed into the stream buffer, the label mesh
// and the pipeline's draw items (glyphs already in the atlas, as in every
// frame after the first).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchGL.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"

namespace {

void BM_QueueAndFlushCotations(benchmark::State& state) {
  benchgl::GlPipeline gl(state);
  if (!gl.ok()) return;
  vistra::pipeline::Pipeline& pipeline = *gl.m_pipeline;
  // As the annotation node sets up: the techniques the batches are drawn
  // with, then the queue.
  register_techniques(&pipeline, gl.m_renderer.get());
  AnnotationQueue* queue = AnnotationQueue::create(gl.m_renderer.get());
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
