// Hebrew and Arabic in the interface: each line ordered by the bidirectional
// algorithm and shaped, Arabic letters joined, drawn as HarfBuzz places the
// glyphs; the caret, the selection and clicks where a reader expects them;
// left-to-right text drawn exactly as before.
#include <gtest/gtest.h>
#include <cairo.h>
#include <hb.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/foundation/Utf8.h"
#include "Platform/text/CairoFont.h"
#include "Platform/text/FontFace.h"
#include "Platform/text/TextLayout.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Graphics.h"
#include "Platform/ui/TextField.h"
#include "UiFixture.h"

using namespace platform::text;

namespace {

constexpr double kSize = 30;
constexpr int kWidth = 420, kHeight = 50;
constexpr double kLeft = 5, kBaseline = 36;

// "غرفة النوم", "غرفة", "بيت", "חדר שינה", "مطبخ".
const std::string kBedroomAr = "\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9 \xD8\xA7\xD9\x84\xD9\x86\xD9\x88\xD9\x85";
const std::string kRoomAr = "\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9";
const std::string kHouseAr = "\xD8\xA8\xD9\x8A\xD8\xAA";
const std::string kBedroomHe = "\xD7\x97\xD7\x93\xD7\xA8 \xD7\xA9\xD7\x99\xD7\xA0\xD7\x94";
const std::string kKitchenAr = "\xD9\x85\xD8\xB7\xD8\xA8\xD8\xAE";

struct Surface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  Surface() {
    cairo_font_options_t* options = cairo_font_options_create();
    setUnhintedFontOptions(options);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_size(cr, kSize);
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // Coverage of each pixel.
  std::vector<int> alpha() {
    cairo_surface_flush(surface);
    std::vector<int> out;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(data[y * cairo_image_surface_get_stride(surface) + x * 4 + 3]);
    return out;
  }
};

// A piece of the reference line, drawn left to right: text in Nimbus Sans
// as cairo draws it, or text HarfBuzz shapes right to left in the font
// fontconfig gives for Arabic and Hebrew.
struct Piece {
  bool rtl;
  std::string text;
};

std::string rtlFontFile() { return FontFace::named("Helvetica")->fileFor(U'\u0627'); }

void drawReference(Surface& s, const std::vector<Piece>& pieces) {
  double x = kLeft;
  for (const Piece& piece : pieces) {
    if (!piece.rtl) {
      cairo_set_font_face(s.cr, cairoFontFace("Helvetica"));
      cairo_move_to(s.cr, x, kBaseline);
      cairo_text_extents_t extents;
      cairo_text_extents(s.cr, piece.text.c_str(), &extents);
      cairo_show_text(s.cr, piece.text.c_str());
      x += extents.x_advance;
      continue;
    }
    const std::string file = rtlFontFile();
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const double upem = hb_face_get_upem(face);
    hb_font_set_scale(font, int(upem), int(upem));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, piece.text.data(), int(piece.text.size()), 0, -1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    std::vector<cairo_glyph_t> glyphs;
    for (unsigned i = 0; i < n; ++i) {
      glyphs.push_back({info[i].codepoint, x + pos[i].x_offset * kSize / upem, kBaseline - pos[i].y_offset * kSize / upem});
      x += pos[i].x_advance * kSize / upem;
    }
    cairo_set_font_face(s.cr, cairoFontFaceForFile(file));
    cairo_show_glyphs(s.cr, glyphs.data(), int(glyphs.size()));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
}

// Pixels whose coverage differs by more than a trace.
int differing(const std::vector<int>& a, const std::vector<int>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += std::abs(a[i] - b[i]) > 40;
  return n;
}

int inked(const std::vector<int>& a) {
  int n = 0;
  for (int v : a) n += v > 40;
  return n;
}

}  // namespace

TEST(TextRightToLeft, LinesAreDrawnInReadingOrderWithArabicJoinedAsHarfBuzzShapesThem) {
  ASSERT_NE(FontFace::named("Helvetica"), nullptr);
  ASSERT_NE(rtlFontFile(), FontFace::named("Helvetica")->file())
      << "no font with Arabic and Hebrew: install fonts-dejavu-core";
  struct Case {
    std::string text;
    std::vector<Piece> reference;
  };
  const std::vector<Case> cases = {
      {kBedroomAr, {{true, kBedroomAr}}},
      {kBedroomHe, {{true, kBedroomHe}}},
      // A right-to-left line: the Latin word and the number read left to
      // right, at the line's far (left) end.
      {kRoomAr + " 2 Bedroom", {{false, "Bedroom 2"}, {true, kRoomAr + " "}}},
      // A left-to-right line: the Arabic word and the number after it form
      // one right-to-left stretch.
      {"Salon " + kKitchenAr + " 12.5 m\xC2\xB2", {{false, "Salon 12.5"}, {true, kKitchenAr + " "}, {false, " m\xC2\xB2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Surface drawn, reference;
    ui::GraphicsContext g(drawn.cr);
    const ui::Font font = ui::Font::helvetica(kSize);
    const platform::text::LineMetrics m = FontFace::named("Helvetica")->lineMetrics(kSize);
    g.drawLine(c.text, {kLeft, kBaseline - m.line_gap / 2 - m.ascender}, font, ui::Color::black());
    drawReference(reference, c.reference);
    const std::vector<int> a = drawn.alpha(), b = reference.alpha();
    ASSERT_GT(inked(b), 200);
    EXPECT_LE(differing(a, b), 4) << "of " << inked(b) << " inked pixels";
    // Measured as drawn.
    cairo_set_font_face(reference.cr, cairoFontFace("Helvetica"));
    double x0 = 0, y0 = 0, x1 = 0;
    cairo_move_to(reference.cr, 0, 0);
    showText(reference.cr, "Helvetica", c.text);
    cairo_get_current_point(reference.cr, &x0, &y0);
    x1 = FontFace::named("Helvetica")->textWidth(c.text, kSize);
    EXPECT_NEAR(x0, x1, 0.01);
    EXPECT_NEAR(textAdvance(reference.cr, "Helvetica", c.text), x1, 0.01);
    EXPECT_EQ(cairo_status(reference.cr), CAIRO_STATUS_SUCCESS);
  }
}

TEST(TextRightToLeft, LeftToRightTextIsDrawnAndMeasuredAsOneCharacterAfterAnother) {
  const auto face = FontFace::named("Helvetica");
  ASSERT_NE(face, nullptr);
  for (const std::string text : {"Living room 12.5 m\xC2\xB2", "Zo\xC3\xAB K\xC3\xBC" "che \xE4\xB8\xAD\xE6\x96\x87 \xE2\x9C\x93",
                                 "Loft/2 fi ffl AV To"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(hasRightToLeft(text));
    double width = 0;
    for (char32_t c : decodeUtf8(text)) width += face->advance(c, kSize);
    EXPECT_EQ(face->textWidth(text, kSize), width) << "no kerning, no ligature";
    // The same pixels as each face's characters shown by cairo in turn.
    Surface drawn, reference;
    ui::GraphicsContext g(drawn.cr);
    const platform::text::LineMetrics m = face->lineMetrics(kSize);
    g.drawLine(text, {kLeft, kBaseline - m.line_gap / 2 - m.ascender}, ui::Font::helvetica(kSize), ui::Color::black());
    cairo_move_to(reference.cr, kLeft, kBaseline);
    for (char32_t c : decodeUtf8(text)) {
      std::string one;
      platform::appendUtf8(one, c);
      cairo_set_font_face(reference.cr, cairoFontFaceForFile(face->fileFor(c)));
      cairo_show_text(reference.cr, one.c_str());
    }
    EXPECT_EQ(drawn.alpha(), reference.alpha());
  }
}

TEST(TextRightToLeft, ThePlanLabelsAtlasGetsJoinedFormsInVisualOrder) {
  struct Case {
    std::u32string text, visual;
  };
  const std::vector<Case> cases = {
      // Initial, medial and final forms, read from the right.
      {U"\u0628\u064A\u062A", U"\uFE96\uFEF4\uFE91"},
      // Lam and alef become one ligature.
      {U"\u0644\u0627", U"\uFEFB"},
      {U"\u05E9\u05DC\u05D5\u05DD", U"\u05DD\u05D5\u05DC\u05E9"},
      // The number keeps its digits' order, left of the word it follows.
      {U"\u063A\u0631\u0641\u0629 12", U"12 \uFE94\uFED3\uFEAE\uFECF"},
      {U"Hall \u0635\u0627\u0644\u0629 4", U"Hall 4 \uFE94\uFEDF\uFE8E\uFEBB"},
      // Each line on its own.
      {U"\u05D0\u05D1\nab", U"\u05D1\u05D0\nab"},
      {U"Room 12", U"Room 12"},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> source;
    const std::u32string visual = visualForAtlas(c.text, &source);
    EXPECT_EQ(visual, c.visual) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(source.size(), visual.size());
  }
  EXPECT_TRUE(hasRightToLeft(std::u16string_view(u"Room \u05D0")));
  EXPECT_FALSE(hasRightToLeft(std::u16string_view(u"Z\u00FCrich \u4E2D")));
}

class TextRightToLeftCaret : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(installTextMeasurer());
  }
  void TearDown() override {
    ui::setTextMeasurer(nullptr);
    UiTest::TearDown();
  }
  const ui::Font font = ui::Font::helvetica(20);
};

TEST_F(TextRightToLeftCaret, TheCaretSelectionAndClicksGoWhereAReaderExpects) {
  const ui::TextMeasurer& m = ui::textMeasurer();
  // An Arabic word: it starts at the right and ends at the left.
  const double width = m.widthOfText(kHouseAr, font);
  EXPECT_NEAR(m.caretX(kHouseAr, 0, font), width, 1e-6);
  EXPECT_NEAR(m.caretX(kHouseAr, kHouseAr.size(), font), 0, 1e-6);
  const double afterFirst = m.caretX(kHouseAr, 2, font);
  EXPECT_GT(afterFirst, 0);
  EXPECT_LT(afterFirst, width);
  EXPECT_EQ(m.offsetAtX(kHouseAr, width - 1, font), 0u);
  EXPECT_EQ(m.offsetAtX(kHouseAr, 1, font), kHouseAr.size());
  EXPECT_EQ(m.offsetAtX(kHouseAr, -30, font), kHouseAr.size());
  EXPECT_EQ(m.offsetAtX(kHouseAr, width + 30, font), 0u);

  // "غرفة 2 Bedroom" reads "Bedroom 2 غرفة" from the left.
  const std::string mixed = kRoomAr + " 2 Bedroom";
  const std::size_t two = kRoomAr.size() + 1, bedroom = two + 2;
  EXPECT_LT(m.caretX(mixed, bedroom, font), m.caretX(mixed, two, font));
  EXPECT_LT(m.caretX(mixed, two, font), m.caretX(mixed, 0, font));
  EXPECT_NEAR(m.caretX(mixed, 0, font), m.widthOfText(mixed, font), 1e-6);
  // "2 B" shows in two places: the B at the far left, "2" by the word.
  const auto spans = m.spansOf(mixed, two, bedroom + 1, font);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_NEAR(spans[0].first, 0, 1e-6);
  EXPECT_NEAR(spans[0].second, m.widthOfText("B", font), 1e-6);
  EXPECT_NEAR(spans[1].first, m.widthOfText("Bedroom", font), 1e-6);
  // The Arabic word alone: the right end.
  const auto word = m.spansOf(mixed, 0, kRoomAr.size(), font);
  ASSERT_EQ(word.size(), 1u);
  EXPECT_NEAR(word[0].second, m.widthOfText(mixed, font), 1e-6);

  // Left-to-right text: the caret after the characters before it.
  EXPECT_EQ(m.caretX("Kitchen", 3, font), m.widthOfText("Kit", font));
  EXPECT_EQ(m.offsetAtX("Kitchen", m.widthOfText("Kit", font) + 1, font), 3u);
}

TEST_F(TextRightToLeftCaret, AClickInARightToLeftFieldPlacesTheCaretWhereItWasClicked) {
  auto field = std::make_shared<ui::TextField>(ui::Rect(0, 0, 300, 30));
  field->setFont(font);
  field->setText(kHouseAr);
  const double x0 = field->drawnTextRect().x();
  const double width = ui::textMeasurer().widthOfText(kHouseAr, font);
  // Left of the word: its end; right of it: its start.
  EXPECT_EQ(field->offsetAtPoint({x0 + 1, 15}), kHouseAr.size());
  EXPECT_EQ(field->offsetAtPoint({x0 + width - 1, 15}), 0u);
  EXPECT_EQ(field->offsetAtPoint({x0 + width + 40, 15}), 0u);
  // The caret at the end stands at the word's left.
  EXPECT_NEAR(field->caretAdvance(kHouseAr.size()), 0, 1e-6);
  EXPECT_NEAR(field->caretAdvance(0), width, 1e-6);
}
