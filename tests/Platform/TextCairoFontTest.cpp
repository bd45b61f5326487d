// Characters the interface font lacks (scripts, symbols) are drawn from the
// installed fonts that have them, in the interface and on PDF pages, with
// the advances the text measurer gives.
#include <gtest/gtest.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <string>
#include <vector>

#include "Platform/pdf/PdfContext.h"
#include "Platform/pdf/PdfPageImage.h"
#include "Platform/text/CairoFont.h"
#include "Platform/text/FontFace.h"
#include "Platform/ui/Graphics.h"
#include "support/TempDir.h"

using namespace platform::text;

namespace {

// Latin, accented, Chinese, Japanese and a symbol the interface font lacks.
const char* const kName = "Zoë Küche 中文 かな ✓";
constexpr double kSize = 30;

// The characters of the name that draw something.
std::vector<std::string> inkedCharacters() {
  std::vector<std::string> out;
  const std::string name = kName;
  for (std::size_t i = 0; i < name.size(); i = ui::utf8Next(name, i))
    if (name[i] != ' ') out.push_back(name.substr(i, ui::utf8Next(name, i) - i));
  return out;
}

// Whether an installed font has the character (the test's fonts are
// installed by scripts/install-deps).
bool installedFontHas(char32_t c) {
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  const bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcCharSetDestroy(set);
  FcPatternDestroy(pattern);
  return found;
}

int inkIn(const platform::Image& image, int x0, int y0, int w, int h, bool darkOnWhite) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x) {
      const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
      n += darkOnWhite ? p[0] < 160 : p[3] > 0;
    }
  return n;
}

}  // namespace

TEST(TextCairoFont, EveryCharacterAnInstalledFontHasIsDrawnInTheInterfaceAndOnPdfPages) {
  const auto chars = inkedCharacters();
  for (const std::string& c : chars)
    ASSERT_TRUE(installedFontHas(decodeUtf8(c)[0])) << "no installed font has " << c << ": run scripts/install-deps";
  const auto face = FontFace::named("Helvetica");
  ASSERT_NE(face, nullptr);
  EXPECT_NE(face->fileFor(U'中'), face->file()) << "the interface font has no Chinese";
  EXPECT_NE(face->fileFor(U'✓'), face->file());
  EXPECT_EQ(face->fileFor(U'ë'), face->file()) << "Nimbus Sans comes first";

  // The interface: each character alone in a cell of its own.
  const int cell = 45;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cell * int(chars.size()), cell);
  cairo_t* cr = cairo_create(surface);
  ui::GraphicsContext g(cr);
  for (std::size_t i = 0; i < chars.size(); ++i)
    g.drawLine(chars[i], {double(cell * i) + 5, 5}, ui::Font::helvetica(kSize), ui::Color::black());
  // The whole name takes the room the measurer gives it.
  cairo_set_font_face(cr, cairoFontFace("Helvetica"));
  cairo_set_font_size(cr, kSize);
  EXPECT_NEAR(textAdvance(cr, "Helvetica", kName), face->textWidth(kName, kSize), 0.5);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(surface);
  platform::Image drawn;
  drawn.width = cairo_image_surface_get_width(surface);
  drawn.height = cell;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < drawn.height; ++y)
    for (int x = 0; x < drawn.width; ++x) {
      const unsigned char* p = data + y * cairo_image_surface_get_stride(surface) + x * 4;
      drawn.pixels.insert(drawn.pixels.end(), {p[2], p[1], p[0], p[3]});
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  for (std::size_t i = 0; i < chars.size(); ++i)
    EXPECT_GT(inkIn(drawn, cell * int(i), 0, cell, cell, false), 15) << "blank in the interface: " << chars[i];

  // A PDF page: each character shown as text on one row and as a filled
  // path on the next, as the plan's drawing writes names.
  testsupport::TempDir dir;
  const std::string path = (dir / "name.pdf").string();
  auto pdf = platform::pdf::PdfContext::open(path, 612, 792);
  ASSERT_NE(pdf, nullptr);
  ASSERT_TRUE(pdf->beginPage(612, 792));
  cairo_t* page = pdf->graphics();
  cairo_set_font_face(page, platform::pdf::helveticaFontFace());
  cairo_set_font_size(page, kSize);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    cairo_move_to(page, double(cell * i) + 5, 40);
    showText(page, "Helvetica", chars[i]);
    cairo_move_to(page, double(cell * i) + 5, 90);
    appendTextPath(page, "Helvetica", chars[i]);
    cairo_fill(page);
  }
  std::string error;
  ASSERT_TRUE(pdf->close(&error)) << error;
  const auto shown = platform::pdf::renderPdfPage(path, 0, 612, 792, &error);
  ASSERT_TRUE(shown) << error;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    EXPECT_GT(inkIn(shown->image, cell * int(i), 10, cell, 40, true), 15) << "blank PDF text: " << chars[i];
    EXPECT_GT(inkIn(shown->image, cell * int(i), 60, cell, 40, true), 15) << "blank PDF path: " << chars[i];
  }
}
