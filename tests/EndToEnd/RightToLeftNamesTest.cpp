// Names in Arabic, and in Arabic mixed with Latin words and numbers, in the
// real application: a plan named "بيت جديد" on the pad's projects panel
// (its name field and its tile) and in the phone's list, and rooms named
// "غرفة النوم" and "غرفة 2 Bedroom" in the plan's labels. Each name, as the
// window shows it, is compared with two pictures drawn here with cairo and
// HarfBuzz in the font fontconfig gives: the name as a reader expects it
// (each run in its own direction, Arabic letters joined) and the name drawn
// one isolated letter after another from the left. Both are scaled to the
// width shown; the first must look like what is shown, and clearly more so
// than the second.
#include <cairo.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd/SessionTest.h"
#include "Platform/foundation/Utf8.h"
#include "Platform/text/CairoFont.h"
#include "Platform/text/FontFace.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// "بيت جديد": a new house.
const std::string kPlanName = "\xD8\xA8\xD9\x8A\xD8\xAA \xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF";
// "غرفة النوم": the bedroom.
const std::string kBedroom = "\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9 \xD8\xA7\xD9\x84\xD9\x86\xD9\x88\xD9\x85";
// "غرفة": room.
const std::string kRoom = "\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9";
const std::string kMixed = kRoom + " 2 Bedroom";

struct Area {
  int x, y, w, h;
};

// How dark each pixel of a box is (0 for the ground).
struct Ink {
  int w = 0, h = 0;
  std::vector<float> dark;
  float at(int i, int j) const { return i < 0 || j < 0 || i >= w || j >= h ? 0.0f : dark[std::size_t(j) * w + i]; }
  bool empty() const { return w == 0 || h == 0; }
  bool cut = false;  // reaches the area's lower edge: may go on below it
};

float luminance(const std::uint8_t* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; }

// The ink of an area of RGBA pixels: what is darker than its ground (the
// most common luminance there) by more than the ground's own grain, cut to
// the box around it.
Ink inkOf(const std::uint8_t* rgba, int stride, Area area) {
  std::vector<int> histogram(256, 0);
  for (int j = area.y; j < area.y + area.h; ++j)
    for (int i = area.x; i < area.x + area.w; ++i)
      ++histogram[std::size_t(luminance(&rgba[(std::size_t(j) * stride + i) * 4]))];
  const float ground = float(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
  std::vector<float> dark(std::size_t(area.w) * area.h);
  float darkest = 0;
  for (int j = 0; j < area.h; ++j)
    for (int i = 0; i < area.w; ++i) {
      const float d = std::max(0.0f, ground - 40.0f - luminance(&rgba[(std::size_t(area.y + j) * stride + area.x + i) * 4]));
      dark[std::size_t(j) * area.w + i] = d;
      darkest = std::max(darkest, d);
    }
  int x0 = area.w, y0 = area.h, x1 = -1, y1 = -1;
  for (int j = 0; j < area.h; ++j)
    for (int i = 0; i < area.w; ++i)
      if (dark[std::size_t(j) * area.w + i] > 0.3f * darkest)
        x0 = std::min(x0, i), x1 = std::max(x1, i), y0 = std::min(y0, j), y1 = std::max(y1, j);
  Ink ink;
  if (x1 < 0) return ink;
  ink.w = x1 - x0 + 1;
  ink.h = y1 - y0 + 1;
  ink.cut = y1 == area.h - 1;
  for (int j = y0; j <= y1; ++j)
    for (int i = x0; i <= x1; ++i) ink.dark.push_back(dark[std::size_t(j) * area.w + i] / darkest);
  return ink;
}

Ink inkOf(const platform::Image& shot, Area area) {
  if (shot.width < area.x + area.w || shot.height < area.y + area.h) return {};
  return inkOf(shot.pixels.data(), shot.width, area);
}

// A stretch of text shaped in one direction, in a family's face.
struct TextRun {
  std::string text;
  bool rtl;
  std::string family = "Helvetica";
};

// The runs, left to right, drawn black on white at `size` pixels, each by
// HarfBuzz in the face fontconfig gives for its first letter.
Ink drawn(const std::vector<TextRun>& runs, double size) {
  const int w = int(size * 20) + 40, h = int(size * 3);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_font_options_t* options = cairo_font_options_create();
  platform::text::setUnhintedFontOptions(options);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  double x = 20;
  for (const TextRun& run : runs) {
    const std::u32string letters = platform::text::decodeUtf8(run.text);
    const std::string file = platform::text::FontFace::named(run.family)->fileFor(letters.front());
    cairo_set_font_face(cr, platform::text::cairoFontFaceForFile(file));
    cairo_set_font_size(cr, size);
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const double upem = hb_face_get_upem(face);
    hb_font_set_scale(font, int(upem), int(upem));
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, run.text.data(), int(run.text.size()), 0, -1);
    hb_buffer_set_direction(buffer, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    std::vector<cairo_glyph_t> glyphs;
    for (unsigned i = 0; i < n; ++i) {
      glyphs.push_back({info[i].codepoint, x + pos[i].x_offset * size / upem, size * 2 - pos[i].y_offset * size / upem});
      x += pos[i].x_advance * size / upem;
    }
    cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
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
  return inkOf(rgba.data(), w, Area{0, 0, w, h});
}

// The text one letter after another from the left, each in its isolated
// form: how a line is drawn without ordering and shaping.
std::vector<TextRun> letterByLetter(const std::string& text, const std::string& family) {
  std::vector<TextRun> runs;
  for (char32_t c : platform::text::decodeUtf8(text)) {
    std::string letter;
    platform::appendUtf8(letter, c);
    runs.push_back({letter, false, family});
  }
  return runs;
}

// How alike the two boxes of ink are (1: the same), laid over each other
// from their top left corners give or take two pixels each way.
double likeness(const Ink& a, const Ink& b) {
  double best = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      double ab = 0, aa = 0, bb = 0;
      for (int j = std::min(0, dy); j < std::max(a.h, b.h + dy); ++j)
        for (int i = std::min(0, dx); i < std::max(a.w, b.w + dx); ++i) {
          const double p = a.at(i, j), q = b.at(i - dx, j - dy);
          ab += p * q;
          aa += p * p;
          bb += q * q;
        }
      if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
  return best;
}

// The runs drawn at the size that makes them as wide as `shown`.
Ink drawnAsWideAs(const std::vector<TextRun>& runs, const Ink& shown) {
  double size = 40;
  for (int step = 0; step < 3; ++step) {
    const Ink ink = drawn(runs, size);
    if (ink.empty()) return ink;
    size *= double(shown.w) / ink.w;
  }
  return drawn(runs, size);
}

// What a name shown in an area of the window looks like most: as a reader
// expects it, or as letters one after another.
struct Verdict {
  bool shown = false;
  double expected = 0, letters = 0;
  int height = 0, expected_height = 0;
  bool reads() const {
    return shown && expected > 0.72 && expected > letters + 0.08 && std::abs(height - expected_height) <= 2 + height / 6;
  }
};

Verdict judge(const platform::Image& shot, Area area, const std::vector<TextRun>& expected, const std::string& text) {
  Verdict verdict;
  const Ink shown = inkOf(shot, area);
  if (shown.empty() || shown.w < 8) return verdict;
  verdict.shown = true;
  verdict.height = shown.h;
  // Where the name's descenders are cut off by the area's lower edge, the
  // pictures drawn here are cut as high.
  const auto cut = [&](Ink ink) {
    if (shown.cut && ink.h > shown.h) {
      ink.h = shown.h;
      ink.dark.resize(std::size_t(ink.w) * ink.h);
    }
    return ink;
  };
  const Ink right = cut(drawnAsWideAs(expected, shown));
  verdict.expected = likeness(shown, right);
  verdict.expected_height = right.h;
  verdict.letters = likeness(shown, cut(drawnAsWideAs(letterByLetter(text, expected.front().family), shown)));
  return verdict;
}

std::string describe(const Verdict& verdict) {
  char line[200];
  std::snprintf(line, sizeof line, "likeness %.3f to the name as read, %.3f to its letters one by one; %d px high, %d expected",
                verdict.expected, verdict.letters, verdict.height, verdict.expected_height);
  return line;
}

class RightToLeftNamesEndToEnd : public e2e::SessionTest {
 protected:
  // A plan of two rooms of 4 m by 3 m side by side, named in Arabic and in
  // Arabic mixed with Latin, in a package named as the plan.
  fs::path writePlan() {
    const fs::path package = m_received.path() / (kPlanName + ".tsy");
    fs::create_directories(package);
    protocol::Plan plan;
    plan.set_id(1);
    plan.set_version(2);
    plan.set_name(kPlanName);
    plan.set_description("");
    const float xs[] = {0.0f, 4.0f, 8.0f}, ys[] = {0.0f, 3.0f};
    auto corner = [](int i, int j) { return j * 3 + i + 1; };
    auto addWall = [&](int i0, int j0, int i1, int j1) {
      protocol::HWall* wall = plan.add_hwalls();
      wall->set_id(plan.hwalls_size());
      auto end = [&](protocol::HPoint* point, int i, int j) {
        point->set_id("POINT_" + std::to_string(corner(i, j)));
        point->mutable_point()->set_x(xs[i]);
        point->mutable_point()->set_y(ys[j]);
      };
      end(wall->mutable_front_hpoint(), i0, j0);
      end(wall->mutable_back_hpoint(), i1, j1);
      wall->set_is_visible(true);
      wall->set_width(0.2f);
      return plan.hwalls_size() - 1;
    };
    const int top0 = addWall(0, 0, 1, 0), top1 = addWall(1, 0, 2, 0);
    const int bottom0 = addWall(0, 1, 1, 1), bottom1 = addWall(1, 1, 2, 1);
    const int left = addWall(0, 0, 0, 1), middle = addWall(1, 0, 1, 1), right = addWall(2, 0, 2, 1);
    const std::pair<std::string, std::vector<int>> rooms[] = {{kBedroom, {top0, middle, bottom0, left, top0}},
                                                              {kMixed, {top1, right, bottom1, middle, top1}}};
    for (const auto& room : rooms) {
      protocol::HRoom* added = plan.add_hrooms();
      added->set_id(plan.hrooms_size());
      added->set_name(room.first);
      for (int wall : room.second) added->add_connected_hwalls(wall);
    }
    testsupport::writeFile(package / "plan.data", serialization::serialize(plan));
    return package;
  }

  // The plan handed to the running window, as opening it from the file
  // manager does; it opens.
  void handOver(e2e::Application& app) {
    ASSERT_NO_FATAL_FAILURE(handOverPackage(app, writePlan()));
    ASSERT_TRUE(waitForTitle(app, kPlanName + " \u2014 Tessary")) << app.title() << "\n" << app.log();
  }

  // Waits for the settled picture in which the name shows in the area as a
  // reader expects it; a failure says how alike it looked.
  void expectReads(e2e::Application& app, Area area, const std::vector<TextRun>& expected, const std::string& text,
                   const std::string& name) {
    const platform::Image shot = app.screenshotWhenSettled(
        [&](const platform::Image& image) { return judge(image, area, expected, text).reads(); }, 1s, 60s);
    const Verdict verdict = judge(shot, area, expected, text);
    EXPECT_TRUE(verdict.reads()) << name << ": " << describe(verdict) << "; kept in " << app.keep(shot, name);
    if (std::getenv("TESSARY_E2E_KEEP"))
      std::printf("%s: %s; kept in %s\n", name.c_str(), describe(verdict).c_str(), app.keep(shot, name).c_str());
  }

  testsupport::TempDir m_received{"tessary-received"};
};

// The plan's name read from the right; the mixed room name with "Bedroom 2"
// on the left, as the line's first letter is Arabic.
const std::vector<TextRun> kPlanNameRead = {{kPlanName, true}};
// The name field is bold: so are the letters it takes from another font.
const std::vector<TextRun> kPlanNameReadBold = {{kPlanName, true, "Helvetica-Bold"}};
const std::vector<TextRun> kBedroomRead = {{kBedroom, true}};
const std::vector<TextRun> kMixedRead = {{"Bedroom 2 ", false}, {kRoom, true}};

TEST_F(RightToLeftNamesEndToEnd, OnThePadNamesInArabicReadFromTheRightJoinedInThePlanAndTheProjectsPanel) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_NO_FATAL_FAILURE(handOver(app));
  // The plan open and at rest (its rooms hide most of the grid, so the
  // grid is no sign): each room's name above its area, at its middle.
  expectReads(app, Area{280, 370, 110, 20}, kBedroomRead, kBedroom, "rtl_pad_room_label");
  expectReads(app, Area{620, 370, 140, 20}, kMixedRead, kMixed, "rtl_pad_mixed_room_label");

  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "rtl_pad_projects"));
  expectReads(app, Area{580, 24, 330, 36}, kPlanNameReadBold, kPlanName, "rtl_pad_name_field");
  // The fifth tile's name, above its frame.
  expectReads(app, Area{40, 612, 170, 21}, kPlanNameRead, kPlanName, "rtl_pad_tile");
  quit(app);
}

TEST_F(RightToLeftNamesEndToEnd, OnThePhoneAPlanNamedInArabicReadsFromTheRightJoinedInTheList) {
  e2e::Application app(display);
  phoneFirstLaunch(app);
  waitForSettled(app, e2e::Region{110, 75, 400, 50, 245, 245, 242, 6, 12000}, "rtl_phone_projects");
  ASSERT_NO_FATAL_FAILURE(handOver(app));
  // Back to the list, scrolled to its end.
  settledWhen(app, [](const platform::Image&) { return true; }, "rtl_phone_plan_open");
  ASSERT_TRUE(clickUntil(app, 524, 44, e2e::Region{110, 75, 400, 50, 245, 245, 242, 6, 12000}, "rtl_phone_list"));
  ASSERT_TRUE(app.drag(300, 280, 300, 60, 12));
  settledWhen(app, [](const platform::Image&) { return true; }, "rtl_phone_list_scrolled");
  // The last row's name, then the same on its detail's card.
  expectReads(app, Area{100, 254, 300, 24}, kPlanNameRead, kPlanName, "rtl_phone_row");
  ASSERT_TRUE(click(app, 546, 285));
  waitForSettled(app, e2e::kPhoneDetail, "rtl_phone_detail");
  expectReads(app, Area{12, 60, 264, 36}, kPlanNameRead, kPlanName, "rtl_phone_card");
  quit(app);
}

}  // namespace
