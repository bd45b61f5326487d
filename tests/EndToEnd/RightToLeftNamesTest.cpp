// A plan named in Arabic on the pad's projects panel of the real
// application: its name field shows the name read from the right with its
// letters joined, as HarfBuzz shapes it in the font fontconfig gives.
#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd/SessionTest.h"
#include "Platform/text/CairoFont.h"
#include "Platform/text/FontFace.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using RightToLeftNamesEndToEnd = e2e::SessionTest;

// "بيت جديد": a new house.
const std::string kPlanName = "\xD8\xA8\xD9\x8A\xD8\xAA \xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF";

struct Ink {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive box
  std::vector<std::vector<bool>> rows;                 // within the box
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// The dark pixels of an area of a picture (RGBA rows).
Ink inkOf(const std::vector<std::uint8_t>& rgba, int stride_pixels, int x, int y, int w, int h) {
  auto dark = [&](int i, int j) {
    const std::uint8_t* p = &rgba[(std::size_t(j) * stride_pixels + i) * 4];
    return p[0] + p[1] + p[2] < 3 * 110;
  };
  Ink ink;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (dark(i, j)) ink.x0 = std::min(ink.x0, i), ink.x1 = std::max(ink.x1, i), ink.y0 = std::min(ink.y0, j),
                      ink.y1 = std::max(ink.y1, j);
  for (int j = ink.y0; j <= ink.y1; ++j) {
    ink.rows.emplace_back();
    for (int i = ink.x0; i <= ink.x1; ++i) ink.rows.back().push_back(dark(i, j));
  }
  return ink;
}

// The name black on white, shaped right to left by HarfBuzz in the font
// that has Arabic, as a reader expects to see it.
Ink referenceInk(const std::string& text, double size) {
  const std::string file = platform::text::FontFace::named("Helvetica-Bold")->fileFor(U'\u0628');
  const int w = 400, h = 60;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_font_options_t* options = cairo_font_options_create();
  platform::text::setUnhintedFontOptions(options);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_font_face(cr, platform::text::cairoFontFaceForFile(file));
  cairo_set_font_size(cr, size);
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  const double upem = hb_face_get_upem(face);
  hb_font_set_scale(font, int(upem), int(upem));
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, -1);
  hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
  std::vector<cairo_glyph_t> glyphs;
  double x = 10;
  for (unsigned i = 0; i < n; ++i) {
    glyphs.push_back({info[i].codepoint, x + pos[i].x_offset * size / upem, 40 - pos[i].y_offset * size / upem});
    x += pos[i].x_advance * size / upem;
  }
  cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  cairo_surface_flush(surface);
  std::vector<std::uint8_t> rgba;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const unsigned char* p = data + j * cairo_image_surface_get_stride(surface) + i * 4;
      rgba.insert(rgba.end(), {p[2], p[1], p[0], 255});
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return inkOf(rgba, w, 0, 0, w, h);
}

// The share of the two boxes' pixels, laid over each other from their top
// left corners, that are ink in one and not in the other.
double mismatch(const Ink& a, const Ink& b) {
  const int w = std::max(a.width(), b.width()), h = std::max(a.height(), b.height());
  int differ = 0, ink = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const bool p = j < a.height() && i < a.width() && a.rows[j][i];
      const bool q = j < b.height() && i < b.width() && b.rows[j][i];
      differ += p != q;
      ink += p || q;
    }
  return ink ? double(differ) / ink : 1.0;
}

bool waitForPath(const fs::path& path) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!fs::exists(path) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  return fs::exists(path);
}

TEST_F(RightToLeftNamesEndToEnd, DISABLED_OnThePadAPlanNamedInArabicShowsItsNameReadFromTheRightAndJoined) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "rtl_pad_projects"));
  const std::string window = std::to_string(app.window());
  // The selected plan's name field: erase its name, type the Arabic one.
  ASSERT_TRUE(click(app, 880, 42));
  ASSERT_TRUE(app.xdotool({"key", "--window", window, "End"}));
  ASSERT_TRUE(app.xdotool({"key", "--window", window, "--repeat", "40", "BackSpace"}));
  // Characters outside the keymap are typed through a remapped key: slowly.
  ASSERT_TRUE(app.xdotool({"type", "--window", window, "--delay", "150", kPlanName}));
  ASSERT_TRUE(app.xdotool({"key", "--window", window, "Return"}));
  ASSERT_TRUE(waitForPath(app.documents() / (kPlanName + ".tsy"))) << app.keep(app.screenshot(), "rtl_pad_not_renamed");

  // The field, at rest, shows the name as HarfBuzz draws it (bold 20).
  const Ink reference = referenceInk(kPlanName, 20);
  const auto matches = [&](const platform::Image& shot) {
    const Ink shown = inkOf(shot.pixels, shot.width, 590, 26, 300, 32);
    return shown.x1 >= 0 && std::abs(shown.width() - reference.width()) <= 2 && mismatch(shown, reference) < 0.25;
  };
  const platform::Image shot = app.screenshotWhenSettled(matches, 1s, 60s);
  const Ink shown = inkOf(shot.pixels, shot.width, 590, 26, 300, 32);
  EXPECT_TRUE(matches(shot)) << "ink " << shown.width() << " x " << shown.height() << " against "
                             << reference.width() << " x " << reference.height() << ", mismatch "
                             << mismatch(shown, reference) << "; kept in " << app.keep(shot, "rtl_pad_field");
  quit(app);
}

}  // namespace
