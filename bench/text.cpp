// Text in three scripts: Latin names, Arabic and Hebrew names, and lines that
// mix both with numbers. For each: a frame of the plan's room labels (names
// and areas queued and flushed, their layouts kept, as every frame after the
// first), laying out label texts not seen before (a room renamed), measuring
// an interface text, and drawing one label line with cairo.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "Platform/text/CairoFont.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Text.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"

namespace {

// Arg 0: Latin, 1: right-to-left, 2: mixed.
const std::vector<std::string>& names(int script) {
  static const std::vector<std::vector<std::string>> all = {
      {"Living room", "Kitchen", "Bedroom", "Bathroom", "Hall", "Study", "Dining room", "Garage"},
      {"\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9 \xD8\xA7\xD9\x84\xD9\x86\xD9\x88\xD9\x85",  // غرفة النوم
       "\xD9\x85\xD8\xB7\xD8\xA8\xD8\xAE",                                              // مطبخ
       "\xD8\xA8\xD9\x8A\xD8\xAA \xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF",                     // بيت جديد
       "\xD8\xAD\xD9\x85\xD8\xA7\xD9\x85",                                              // حمام
       "\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9F",                                              // סלון
       "\xD7\x9E\xD7\x98\xD7\x91\xD7\x97",                                              // מטבח
       "\xD7\x97\xD7\x93\xD7\xA8 \xD7\xA9\xD7\x99\xD7\xA0\xD7\x94",                     // חדר שינה
       "\xD8\xB5\xD8\xA7\xD9\x84\xD8\xA9"},                                             // صالة
      {"\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9 2 Bedroom", "Salon \xD9\x85\xD8\xB7\xD8\xA8\xD8\xAE 12.5 m\xC2\xB2",
       "\xD7\x97\xD7\x93\xD7\xA8 3 Study", "Hall \xD8\xB5\xD8\xA7\xD9\x84\xD8\xA9 4",
       "\xD8\xAD\xD9\x85\xD8\xA7\xD9\x85 (1)", "Kitchen \xD7\x9E\xD7\x98\xD7\x91\xD7\x97",
       "\xD8\xA8\xD9\x8A\xD8\xAA 7.5 m", "Garage \xD7\x97\xD7\xA0\xD7\x99\xD7\x94"},
  };
  return all[static_cast<std::size_t>(script)];
}

const char* label(int script) {
  static const char* labels[] = {"latin", "rtl", "mixed"};
  return labels[script];
}

// 200 rooms: each its name and its area, as the room nodes queue them.
void BM_RoomLabelsFrame(benchmark::State& state) {
  benchgl::GlPipeline gl(state);
  if (!gl.ok()) return;
  state.SetLabel(label(static_cast<int>(state.range(0))));
  vistra::pipeline::Pipeline& pipeline = *gl.m_pipeline;
  register_techniques(&pipeline, gl.m_renderer.get());
  AnnotationQueue* queue = AnnotationQueue::create(gl.m_renderer.get());
  const std::vector<std::string>& texts = names(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      const glm::mat4 at = glm::translate(glm::mat4(1.0f), glm::vec3(float(i % 20) * 4.0f, 0.0f, float(i / 20) * 4.0f));
      queue->push_label(annotation::Label(texts[static_cast<std::size_t>(i) % texts.size()] + " " + std::to_string(i),
                                          at, annotation::k_black, annotation::k_scene_layer));
      queue->push_label(annotation::Label(std::to_string(10 + i % 30) + ".5 m\xC2\xB2",
                                          glm::translate(at, glm::vec3(0.0f, -0.5f, 0.0f)), annotation::k_black,
                                          annotation::k_scene_layer));
    }
    queue->flush(&pipeline);
    state.PauseTiming();
    pipeline.build();
    state.ResumeTiming();
  }
  AnnotationQueue::destroy();
}
BENCHMARK(BM_RoomLabelsFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A label text laid out for the first time (its glyphs already in the atlas).
void BM_NewLabelLayout(benchmark::State& state) {
  benchgl::GlPipeline gl(state);
  if (!gl.ok()) return;
  state.SetLabel(label(static_cast<int>(state.range(0))));
  vistra::pipeline::Pipeline& pipeline = *gl.m_pipeline;
  register_techniques(&pipeline, gl.m_renderer.get());
  AnnotationQueue* queue = AnnotationQueue::create(gl.m_renderer.get());
  const std::vector<std::string>& texts = names(static_cast<int>(state.range(0)));
  for (const std::string& text : texts) queue->measure_text(text + " 0123456789");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue->measure_text(texts[i % texts.size()] + " " + std::to_string(i)));
    if (++i % 2000 == 0) {
      // Drawing nothing gives back the layouts no frame showed.
      state.PauseTiming();
      queue->flush(&pipeline);
      pipeline.build();
      state.ResumeTiming();
    }
  }
  AnnotationQueue::destroy();
}
BENCHMARK(BM_NewLabelLayout)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The interface's measurer on the names.
void BM_MeasureText(benchmark::State& state) {
  if (!platform::text::installTextMeasurer()) {
    state.SkipWithError("no Helvetica-metric font");
    return;
  }
  state.SetLabel(label(static_cast<int>(state.range(0))));
  const std::vector<std::string>& texts = names(static_cast<int>(state.range(0)));
  const ui::Font font{"Helvetica", 17};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ui::textMeasurer().widthOfText(texts[i++ % texts.size()], font));
}
BENCHMARK(BM_MeasureText)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// One label line drawn into an image, as the interface draws it.
void BM_DrawLabelLine(benchmark::State& state) {
  state.SetLabel(label(static_cast<int>(state.range(0))));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 40);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* face = platform::text::cairoFontFace("Helvetica");
  if (!face) {
    state.SkipWithError("no Helvetica-metric font");
  } else {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, 17);
    const std::vector<std::string>& texts = names(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
      cairo_move_to(cr, 4, 28);
      platform::text::showText(cr, "Helvetica", texts[i++ % texts.size()]);
      cairo_new_path(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_DrawLabelLine)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
