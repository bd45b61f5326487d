// FreeType faces of the Helvetica-metric font: metrics, one character drawn
// as a label draws it, and interface text measured with the real glyphs.
#include <gtest/gtest.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

#include "Platform/text/FontFace.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Text.h"

using namespace platform::text;

namespace {

constexpr const char* k_pinned = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::shared_ptr<FontFace> pinnedFace() {
  std::string error;
  auto face = FontFace::load(k_pinned, &error);
  EXPECT_NE(face, nullptr) << error;
  return face;
}

// The weight fontconfig reads in a font file.
int weightOf(const std::string& file) {
  int count = 0, weight = -1;
  if (FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count)) {
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternDestroy(pattern);
  }
  return weight;
}

}  // namespace

// Bold text takes the letters the bold interface font lacks (Arabic,
// Hebrew) from a bold face where one is installed (DejaVu Sans Bold, from
// scripts/install-deps), regular text from a regular one.
TEST(TextFontFace, BoldTextFallsBackToABoldFace) {
  const auto regular = FontFace::named("Helvetica"), bold = FontFace::named("Helvetica-Bold");
  ASSERT_TRUE(regular && bold);
  for (const char32_t c : {U'\u0628', U'\u05E9'}) {
    SCOPED_TRACE(static_cast<int>(c));
    const std::string& boldFile = bold->fileFor(c);
    const std::string& regularFile = regular->fileFor(c);
    ASSERT_NE(boldFile, bold->file()) << "the bold interface font has the letter";
    EXPECT_GE(weightOf(boldFile), FC_WEIGHT_BOLD) << boldFile;
    EXPECT_LT(weightOf(regularFile), FC_WEIGHT_BOLD) << regularFile;
    EXPECT_EQ(bold->faceFor(c).file(), boldFile);
    EXPECT_NE(bold->advance(c, 40), regular->advance(c, 40)) << "measured in the regular face";
  }
}

TEST(TextFontFace, HelveticaIsThePinnedNimbusSans) {
  EXPECT_EQ(fontFileFor("Helvetica"), k_pinned);
  EXPECT_EQ(fontFileFor("Helvetica-Bold"), "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf");
  auto face = FontFace::named("Helvetica");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face, FontFace::named("Helvetica"));  // one face per process
  const LineMetrics metrics = face->lineMetrics(40);
  EXPECT_NEAR(metrics.ascender, 29.16, 1e-9);
  EXPECT_NEAR(metrics.descender, 10.84, 1e-9);
  EXPECT_NEAR(metrics.height(), 48.0, 1e-9);

  std::string error;
  EXPECT_EQ(FontFace::load("/nonexistent/font.otf", &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/font.otf"), std::string::npos);
}

TEST(TextFontFace, CharacterIsWhitePremultipliedOnClearAtLabelSize) {
  auto face = pinnedFace();
  ASSERT_NE(face, nullptr);
  const GlyphBitmap a = face->renderCharacter('A', 40);
  // 'A' advances 667/1000 of the size: 26.68 -> 27 wide; the line is 48 high.
  ASSERT_EQ(a.width, 27);
  ASSERT_EQ(a.height, 48);
  ASSERT_EQ(a.rgba.size(), 27u * 48u * 4u);
  int full = 0, clear = 0, lowest_ink_row = -1;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const std::uint8_t* p = &a.rgba[(std::size_t(y) * a.width + x) * 4];
      ASSERT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]) << "pixel " << x << "," << y;
      full += p[3] == 255;
      clear += p[3] == 0;
      if (p[3]) lowest_ink_row = y;
    }
  }
  EXPECT_GT(full, 30);
  EXPECT_GT(clear, 27 * 48 / 2);
  // The baseline sits under half the line gap and the ascender (4 + 29.16).
  EXPECT_GE(lowest_ink_row, 30);
  EXPECT_LE(lowest_ink_row, 33);

  // A line feed takes no room but keeps the line's height; nothing is drawn.
  const GlyphBitmap feed = face->renderCharacter('\n', 40);
  EXPECT_EQ(feed.width, 1);
  EXPECT_EQ(feed.height, 48);
  EXPECT_EQ(std::count(feed.rgba.begin(), feed.rgba.end(), 0), 48 * 4);
}

TEST(TextFontFace, ImpossibleCharactersAndSizesDrawNothing) {
  auto face = pinnedFace();
  ASSERT_NE(face, nullptr);
  const struct {
    std::int32_t c;
    unsigned size;
  } cases[] = {{-1, 40}, {0xD800, 40}, {0x110000, 40}, {'A', 0}, {'A', 5000}};
  for (const auto& k : cases) EXPECT_TRUE(face->renderCharacter(k.c, k.size).empty()) << k.c << " @" << k.size;
}

// Noncharacters are shown as U+FFFD too (cairo refuses them); the
// characters around them, and private use, stay.
TEST(TextFontFace, Utf8DecodingReplacesMalformedBytesAndNoncharacters) {
  const struct {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"Ab", U"Ab"},
      {"m\xC2\xB2", U"m\u00B2"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x8F\xA0", U"\U0001F3E0"},
      {"\xC2", U"\uFFFD"},              // cut short
      {"\xC0\xAF", U"\uFFFD"},          // overlong
      {"\xED\xA0\x80", U"\uFFFD"},      // surrogate
      {"\xFFx", U"\uFFFDx"},
      {"a\xEF\xBF\xBE" "b", U"a\uFFFDb"},      // U+FFFE
      {"\xEF\xBF\xBF", U"\uFFFD"},           // U+FFFF
      {"\xF0\x9F\xBF\xBE", U"\uFFFD"},       // U+1FFFE
      {"\xF4\x8F\xBF\xBF", U"\uFFFD"},       // U+10FFFF
      {"\xEF\xB7\x90\xEF\xB7\xAF", U"\uFFFD\uFFFD"},  // U+FDD0, U+FDEF
      {"\xEF\xB7\x8F\xEE\x80\x80\xEF\xBF\xBD", U"\uFDCF\uE000\uFFFD"},
  };
  for (const auto& k : cases) EXPECT_EQ(decodeUtf8(k.in), k.out) << k.in;
}

TEST(TextFontFace, InterfaceTextIsMeasuredWithTheRealGlyphs) {
  auto regular = FontFace::named("Helvetica");
  auto bold = FontFace::named("Helvetica-Bold");
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  const FreeTypeTextMeasurer measurer(regular, bold);
  // 'A' 667, 'i' 222 units of 1000.
  EXPECT_NEAR(measurer.widthOfText("Ai", ui::Font::helvetica(10)), 8.89, 1e-9);
  EXPECT_NEAR(measurer.widthOfText("", ui::Font::helvetica(10)), 0, 1e-9);
  EXPECT_GT(measurer.widthOfText("Room", ui::Font::boldSystemFont(10)),
            measurer.widthOfText("Room", ui::Font::helvetica(10)));
  EXPECT_NEAR(measurer.lineHeight(ui::Font::helvetica(10)), 12.0, 1e-9);

  ASSERT_TRUE(installTextMeasurer());
  EXPECT_NEAR(ui::textMeasurer().widthOfText("Ai", ui::Font::helvetica(10)), 8.89, 1e-9);
  ui::setTextMeasurer(nullptr);
  EXPECT_NEAR(ui::textMeasurer().widthOfText("Ai", ui::Font::helvetica(10)), 10.0, 1e-9);
}
