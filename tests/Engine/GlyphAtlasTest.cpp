// The glyph atlas: packing order, caching, reset, a full atlas, the halo
// channel, and the label font's real glyphs landing in the GL texture.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <map>
#include <vector>

#include "Engine/pipeline/Font.h"
#include "Engine/pipeline/QuartzGlyphProducer.h"
#include "GlEngineFixture.h"
#include "Platform/text/FontFace.h"

namespace {

using vistra::pipeline::Font;

// Solid glyphs of chosen sizes; a size of 0 x 0 is a failed drawing.
class FakeProducer : public Font::IGlyphProducer {
 public:
  std::map<std::int32_t, std::pair<int, int>> sizes;
  std::pair<int, int> default_size{20, 40};
  std::map<std::int32_t, int> calls;

  std::unique_ptr<std::uint32_t[]> produce(const std::int32_t* c, unsigned, std::uint16_t* w,
                                           std::uint16_t* h) override {
    ++calls[*c];
    auto it = sizes.find(*c);
    const auto [width, height] = it == sizes.end() ? default_size : it->second;
    *w = static_cast<std::uint16_t>(width);
    *h = static_cast<std::uint16_t>(height);
    if (width == 0) return nullptr;
    auto pixels = std::make_unique<std::uint32_t[]>(std::size_t(width) * height);
    // Each pixel says which character (green) and column (blue) it belongs
    // to; red is the atlas's own.
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) pixels[std::size_t(j) * width + i] = 0xFF000000u | i << 16 | (*c & 0xFF) << 8;
    return pixels;
  }
};

class GlyphAtlasTest : public enginetest::EngineGlTest {
 protected:
  // The atlas pixel (x, y) as the GL texture holds it.
  std::uint32_t gl_pixel(const Font& font, int x, int y) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           font.get_texture()->m_handle->m_name, 0);
    std::uint32_t pixel = 0;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return pixel;
  }

  static std::uint32_t cpu_pixel(vistra::hal::Renderer& r, const Font& font, int x, int y) {
    const std::uint8_t* p = r.texture_pixels(*font.get_texture()) + (std::size_t(y) * font.get_atlas_side() + x) * 4;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }

  // The rectangle of a w x h glyph whose cell starts at (x0, y0).
  static Font::Glyph at(int x0, int y0, int w, int h, float n) {
    x0 += m;
    y0 += m;
    return {x0 / n, y0 / n, (x0 + w - 1) / n, (y0 + h - 1) / n};
  }
  // A fake glyph's pixel as the atlas keeps it, its halo (red) left out.
  static std::uint32_t fake(int c, int column) { return 0xFF000000u | column << 16 | c << 8; }

  static constexpr int m = Font::k_cell_margin;
};

TEST_F(GlyphAtlasTest, GlyphsArePackedFirstFitDepthFirst) {
  FakeProducer producer;
  producer.sizes['C'] = {30, 40};
  Font font("AnnotationQueue_font", 40, 1024, &renderer(), &producer);
  ASSERT_NE(font.get_texture(), nullptr);
  EXPECT_EQ(font.get_texture()->m_width, 1024);
  EXPECT_EQ(font.get_texture()->m_modes.m_bits, 106);
  EXPECT_EQ(gl_pixel(font, 500, 500), 0u);  // the atlas starts transparent black

  // The first split cuts a column as wide as A's cell (20 pixels and a
  // margin each side), of full height.
  EXPECT_EQ(font.get_glyph('A'), at(0, 0, 20, 40, 1024));
  EXPECT_FLOAT_EQ(font.get_glyph('A').u0, float(m) / 1024);
  EXPECT_FLOAT_EQ(font.get_glyph('A').u1, (m + 19.0f) / 1024);
  EXPECT_FLOAT_EQ(font.get_glyph('A').v1, (m + 39.0f) / 1024);
  EXPECT_EQ(font.get_glyph('B'), at(0, 40 + 2 * m, 20, 40, 1024));
  EXPECT_EQ(font.get_glyph('C'), at(20 + 2 * m, 0, 30, 40, 1024));

  // Source pixel i + w * j lands at atlas pixel (x0 + i, y0 + j), uploaded;
  // the margin round it is transparent.
  const int c0 = 20 + 3 * m;
  EXPECT_EQ(cpu_pixel(renderer(), font, c0 + 29, m + 39) & ~0xFFu, fake('C', 29));
  EXPECT_EQ(gl_pixel(font, c0 + 29, m + 39) & ~0xFFu, fake('C', 29));
  EXPECT_EQ(gl_pixel(font, m + 3, 40 + 3 * m + 5) & ~0xFFu, fake('B', 3));
  EXPECT_EQ(gl_pixel(font, c0 + 30, m + 39) >> 24, 0u);
  EXPECT_EQ(gl_pixel(font, c0 - 1, m) >> 24, 0u);
}

TEST_F(GlyphAtlasTest, GlyphsAreCachedUntilReset) {
  FakeProducer producer;
  Font font("f", 40, 1024, &renderer(), &producer);
  const Font::Glyph& first = font.get_glyph('A');
  const Font::Glyph& again = font.get_glyph('A');
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(producer.calls['A'], 1);
  font.get_glyph('B');

  font.reset();
  EXPECT_EQ(font.glyph_count(), 0u);
  EXPECT_TRUE(font.get_pack_root().is_leaf());
  // The whole atlas is free again; old pixels stay until overwritten.
  EXPECT_EQ(font.get_glyph('B'), at(0, 0, 20, 40, 1024));
  EXPECT_EQ(producer.calls['B'], 2);
  EXPECT_EQ(cpu_pixel(renderer(), font, m, 40 + 3 * m) & ~0xFFu, fake('B', 0));

  // A smaller glyph's cell over an old glyph's ink clears its margin, halo
  // included: a grown quad would show what was left there.
  font.reset();
  producer.sizes['V'] = {10, 30};
  EXPECT_EQ(font.get_glyph('V'), at(0, 0, 10, 30, 1024));
  EXPECT_EQ(cpu_pixel(renderer(), font, 10 + 2 * m - 1, 20), 0u);
  EXPECT_EQ(gl_pixel(font, 10 + 2 * m - 1, 20), 0u);
}

TEST_F(GlyphAtlasTest, TheRedChannelHoldsTheHaloOfEightHalfOpaqueCopiesAllRound) {
  FakeProducer producer;  // a solid 20 x 40 block
  Font font("halo", 40, 256, &renderer(), &producer);
  ASSERT_EQ(font.get_glyph('A'), at(0, 0, 20, 40, 256));
  const int left = m, right = m + 19, top = m, bottom = m + 39;
  const int mid_x = m + 10, mid_y = m + 20;
  // Texels away from the block's edge, and how many copies (shifted four
  // texels along the axes and diagonals) cover them, as linear filtering
  // reads the diagonal ones.
  struct Case {
    int away;
    int red;
  };
  const Case cases[] = {
      {1, 223},  // three copies: 1 - 1/8
      {2, 223},
      {3, 211},  // one whole, two diagonal ones at 0.83
      {4, 128},  // one copy
      {5, 0},    // none, up to the cell's edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.away);
    EXPECT_NEAR(int(cpu_pixel(renderer(), font, left - c.away, mid_y) & 0xFF), c.red, 1);
    EXPECT_NEAR(int(cpu_pixel(renderer(), font, right + c.away, mid_y) & 0xFF), c.red, 1);
    EXPECT_NEAR(int(cpu_pixel(renderer(), font, mid_x, top - c.away) & 0xFF), c.red, 1);
    EXPECT_NEAR(int(cpu_pixel(renderer(), font, mid_x, bottom + c.away) & 0xFF), c.red, 1);
    EXPECT_EQ(cpu_pixel(renderer(), font, left - c.away, mid_y) >> 24, 0u);
  }
  // Inside, all eight: 1 - 1/256; in the GL texture too.
  EXPECT_NEAR(int(gl_pixel(font, mid_x, mid_y) & 0xFF), 254, 1);
  EXPECT_NEAR(int(gl_pixel(font, left - 4, mid_y) & 0xFF), 128, 1);
}

TEST_F(GlyphAtlasTest, GlyphsThatCannotBePlacedAreEmptyNotCachedAndReportedOnce) {
  FakeProducer producer;
  producer.sizes['W'] = {91, 10};  // wider than the atlas
  producer.sizes['?'] = {0, 0};    // drawing fails
  Font font("small", 40, 90, &renderer(), &producer);
  for (int c : {'A', 'B', 'C'}) EXPECT_NE(font.get_glyph(c), Font::Glyph{}) << char(c);

  testing::internal::CaptureStderr();
  for (int round = 0; round < 3; ++round) {
    for (int c : {'D', 'W', '?'}) EXPECT_EQ(font.get_glyph(c), Font::Glyph{}) << char(c);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_NE(log.find("[WARNING] Font::get_glyph small: character 68"), std::string::npos) << log;
  for (int c : {'D', 'W', '?'}) EXPECT_FALSE(font.has_glyph(c));
  EXPECT_EQ(producer.calls['D'], 3);  // asked again each time: nothing was kept

  // After a reset there is room again, and the warning may come again.
  font.reset();
  EXPECT_EQ(font.get_glyph('D'), at(0, 0, 20, 40, 90));
}

TEST_F(GlyphAtlasTest, FillingTheAtlasKeepsEveryGlyphInsideAndApart) {
  FakeProducer producer;
  producer.default_size = {7, 9};
  Font font("fill", 40, 128, &renderer(), &producer);
  testing::internal::CaptureStderr();
  std::vector<Font::Glyph> placed;
  for (int c = 0; c < 400; ++c) {
    const Font::Glyph g = font.get_glyph(c);
    if (!(g == Font::Glyph{})) placed.push_back(g);
  }
  testing::internal::GetCapturedStderr();
  // Most of the 128 x 128 atlas gets used before it is full: at least a
  // grid of cells.
  const std::size_t cell_w = 7 + 2 * m, cell_h = 9 + 2 * m;
  EXPECT_GE(placed.size(), (128 / cell_w) * (128 / cell_h));
  EXPECT_LE(placed.size(), 128u * 128u / (cell_w * cell_h));
  EXPECT_EQ(font.glyph_count(), placed.size());
  // Each glyph keeps its margin inside the atlas and apart from the next
  // glyph's margin (texel columns and rows, inclusive).
  auto texel = [](float t) { return static_cast<int>(std::lround(t * 128)); };
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Font::Glyph& a = placed[i];
    EXPECT_GE(texel(a.u0), m);
    EXPECT_GE(texel(a.v0), m);
    EXPECT_LE(texel(a.u1), 127 - m);
    EXPECT_LE(texel(a.v1), 127 - m);
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const Font::Glyph& b = placed[j];
      const bool apart = texel(a.u1) + 2 * m < texel(b.u0) || texel(b.u1) + 2 * m < texel(a.u0) ||
                         texel(a.v1) + 2 * m < texel(b.v0) || texel(b.v1) + 2 * m < texel(a.v0);
      ASSERT_TRUE(apart) << i << " overlaps " << j;
    }
  }
}

TEST_F(GlyphAtlasTest, LabelFontGlyphsAreWhitePremultipliedInTheAtlas) {
  std::string error;
  auto face = platform::text::FontFace::load("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", &error);
  ASSERT_NE(face, nullptr) << error;
  vistra::pipeline::QuartzGlyphProducer producer(face);
  Font font("AnnotationQueue_font", 40, 1024, &renderer(), &producer);

  const Font::Glyph& a = font.get_glyph('A');
  EXPECT_EQ(a, at(0, 0, 27, 48, 1024));  // ceil(26.68) x 1.2 * 40
  EXPECT_TRUE(font.has_glyph('A'));
  EXPECT_EQ(&font.get_glyph('A'), &a);

  // White premultiplied by the coverage in green, blue and alpha; the halo
  // in red covers at least half of what the glyph does.
  int ink = 0;
  for (int y = m; y < m + 48; ++y) {
    for (int x = m; x < m + 27; ++x) {
      const std::uint32_t p = cpu_pixel(renderer(), font, x, y);
      const std::uint32_t alpha = p >> 24;
      ASSERT_EQ(p & ~0xFFu, alpha << 8 | alpha << 16 | alpha << 24) << x << "," << y;
      if (alpha == 255) {
        ++ink;
        EXPECT_EQ(gl_pixel(font, x, y) & ~0xFFu, 0xFFFFFF00u);
        EXPECT_GE(p & 0xFF, 128u);
      }
    }
  }
  EXPECT_GT(ink, 30);
  // The line feed keeps a one-pixel place so text meshes get its height;
  // it shows nothing (its quads would change no pixel).
  Font::Glyph line_feed = at(0, 48 + 2 * m, 1, 48, 1024);  // below 'A' in its column
  line_feed.blank = true;
  EXPECT_EQ(font.get_glyph('\n'), line_feed);
}

}  // namespace
