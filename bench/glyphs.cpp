// The label font: drawing one new character and packing and uploading it
// into the 1024 x 1024 atlas, the cost of the first frame that shows it.
#include <GLES2/gl2.h>

#include <benchmark/benchmark.h>

#include <string>

#include "BenchGL.h"
#include "Engine/pipeline/Font.h"
#include "Engine/pipeline/QuartzGlyphProducer.h"
#include "Platform/text/FontFace.h"

namespace {

// Printable characters of Latin-1 and Latin Extended-A, all in the font.
constexpr int k_first = 0x21;
constexpr int k_count = 300;

void BM_DrawCharacter(benchmark::State& state) {
  auto face = platform::text::FontFace::named("Helvetica");
  if (!face) {
    state.SkipWithError("no Helvetica-metric font");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    const auto bitmap = face->renderCharacter(k_first + i, 40);
    benchmark::DoNotOptimize(bitmap.rgba.data());
    i = (i + 1) % k_count;
  }
}
BENCHMARK(BM_DrawCharacter)->Unit(benchmark::kMicrosecond);

// get_glyph of a character not yet in the atlas: drawing, packing, copying
// and re-uploading the whole atlas (finished on the GPU).
void BM_NewGlyphWithUpload(benchmark::State& state) {
  benchgl::Gl gl(state);
  if (!gl.ok()) return;
  vistra::pipeline::QuartzGlyphProducer producer;
  vistra::pipeline::Font font("AnnotationQueue_font", 40, 1024, gl.m_renderer.get(), &producer);
  int i = 0;
  for (auto _ : state) {
    const std::int32_t c = k_first + i;
    benchmark::DoNotOptimize(font.get_glyph(c));
    glFinish();
    if (++i == k_count) {
      state.PauseTiming();
      font.reset();
      i = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_NewGlyphWithUpload)->Unit(benchmark::kMillisecond);

// A character already in the atlas: one map lookup.
void BM_CachedGlyph(benchmark::State& state) {
  benchgl::Gl gl(state);
  if (!gl.ok()) return;
  vistra::pipeline::QuartzGlyphProducer producer;
  vistra::pipeline::Font font("AnnotationQueue_font", 40, 1024, gl.m_renderer.get(), &producer);
  for (int c = 'a'; c <= 'z'; ++c) font.get_glyph(c);
  std::int32_t c = 'a';
  for (auto _ : state) {
    benchmark::DoNotOptimize(font.get_glyph(c));
    c = c == 'z' ? 'a' : c + 1;
  }
}
BENCHMARK(BM_CachedGlyph);

}  // namespace
