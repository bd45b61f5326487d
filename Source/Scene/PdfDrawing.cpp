/*
 * Draws the plan export's one PDF page through a single cairo context held in one process-wide
 * state. That state also carries the plan-to-page mapping, a room counter, the queued wall and
 * room records and the give-up check. Every public function holds the state's mutex for its whole
 * body, except pdf_giving_up, which runs its check after letting go. pdf_begin_document must open
 * a document and pdf_begin_page must start a page before anything draws; without a graphics
 * context each primitive warns on standard error and returns. Plan-space calls map their points
 * through map_point, page-space calls use page points as given, and text goes through layout_text
 * then draw_lines.
 */
#include "Scene/PdfDrawing.h"

#include <cairo.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "Platform/pdf/PdfContext.h"
#include "Platform/text/CairoFont.h"
#include "Platform/text/FontFace.h"

namespace {

// The page point (306, 396) where the plan origin lands, and the pivot about which plan text is
// turned.
constexpr glm::vec2 k_page_centre{k_pdf_page_width / 2, k_pdf_page_height / 2};
// Multiplier from degrees to the radians cairo takes; 90 degrees becomes about 1.5708.
constexpr double k_degrees = 3.14159265358979323846 / 180.0;

// Only one instance exists, owned by state(), and the mutex guards every other field. document is
// null between documents. The records in walls and rooms hold pointers that are only looked at
// while a document is open.
struct PageState {
  std::mutex mutex;
  std::unique_ptr<platform::pdf::PdfContext> document;
  glm::vec2 origin{0.0f, 0.0f};
  // Points per metre; at 30, a 2 m wall spans 60 page points.
  float scale = 30.0f;
  // Handed out by pdf_next_room_number, and set back to 0 by each pdf_begin_document.
  int room_counter = 0;
  std::vector<PdfWallRecord> walls;
  std::vector<PdfRoomRecord> rooms;
  // Handed to the context when a document opens, and cleared when it ends, so one check governs
  // one document.
  std::function<bool()> give_up;
};

PageState& state() {
  // A function-local static is built on first use, and its initialisation is thread-safe under the
  // language rules.
  static PageState page;
  return page;
}

// The page's context, or null (with a line on standard error) when no page
// is open. The state's lock is held by the caller.
cairo_t* page_graphics(const PageState& page, const char* caller) {
  // A document whose context is null counts as no open page, the same test pdf_has_open_page
  // makes.
  cairo_t* graphics = page.document ? page.document->graphics() : nullptr;
  if (!graphics) std::fprintf(stderr, "[WARNING] %s called without an open PDF page\n", caller);
  return graphics;
}

// A cairo context stops drawing for good after a bad number (a singular
// matrix, a zero font) or malformed text, losing the rest of the page; such
// calls are refused one by one instead.
bool finite(std::initializer_list<float> values) {
  // An empty list passes, since all_of is true when there is nothing to test.
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Always returns true so it can sit after && in a caller's test. The warning is then printed only
// when finite() has already failed, and the whole condition makes the caller return.
bool refuse(const char* caller) {
  std::fprintf(stderr, "[WARNING] %s called with a coordinate, size or angle that is not a finite number\n", caller);
  return true;
}

// Shifts by the origin, scales, then moves to the page centre, with no flip of y. For example,
// origin (10, 5), scale 30 and p (12, 5) give (306, 396) + 30 * (2, 0) = (366, 396).
glm::vec2 map_point(const PageState& page, glm::vec2 p) { return k_page_centre + page.scale * (p - page.origin); }

void set_colour(cairo_t* cr, glm::vec4 c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Every stroke states its own dash so that a dashed line never leaks into
// the solid lines drawn after it.
void set_stroke(cairo_t* cr, glm::vec4 colour, float width, bool dashed = false) {
  set_colour(cr, colour);
  cairo_set_line_width(cr, width);
  if (dashed) {
    // One unit on and one unit off, in user-space units at the time of the stroke, starting at
    // offset 0.
    const double pattern[] = {1.0, 1.0};
    cairo_set_dash(cr, pattern, 2, 0.0);
  } else {
    // A null array with a count of 0 turns dashing off.
    cairo_set_dash(cr, nullptr, 0, 0.0);
  }
}

// Lines of a text in Helvetica of a size, and the box they need.
struct TextLayout {
  std::vector<std::string> lines;
  std::vector<double> widths;
  double width = 0, height = 0, line_height = 0, baseline = 0;
};

// Leaves the font face and size set on cr, which is why pdf_measure_page_text wraps the call in
// save and restore. The text passes through drawableUtf8 first. The built-in Helvetica face is
// used when one is available; otherwise the named face is selected.
TextLayout layout_text(cairo_t* cr, const std::string& raw_text, float size) {
  const std::string text = platform::text::drawableUtf8(raw_text);
  if (cairo_font_face_t* face = platform::pdf::helveticaFontFace()) {
    cairo_set_font_face(cr, face);
  } else {
    cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_set_font_size(cr, size);
  TextLayout layout;
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  layout.line_height = font.height;
  // Any leading beyond ascent plus descent is split evenly above and below the glyphs, and
  // baseline is measured from the top of a line. For example, height 14, ascent 10 and descent 3
  // give a gap of 1 and a baseline of 10.5.
  const double gap = std::max(0.0, font.height - font.ascent - font.descent);
  layout.baseline = gap / 2 + font.ascent;
  // Splits on newlines. "a\n\nb" keeps its empty middle line, while a trailing newline adds no
  // empty last line because start then equals the size. An empty text gives no lines and a
  // zero-height box.
  std::size_t start = 0;
  while (start < text.size()) {
    // When no newline remains, find returns npos and min turns it into the size, so start then
    // passes the end and the loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    layout.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& line : layout.lines) {
    // Each line's advance is measured for Helvetica, and the box width is the widest of them.
    const double width = platform::text::textAdvance(cr, "Helvetica", line);
    layout.widths.push_back(width);
    layout.width = std::max(layout.width, width);
  }
  // Every line counts at the full line height, the last one included: 3 lines at 14 give 42.
  layout.height = layout.line_height * static_cast<double>(layout.lines.size());
  return layout;
}

// Lines centred in the box whose top-left corner is (x, y) in user space.
void draw_lines(cairo_t* cr, const TextLayout& layout, double x, double y, bool as_path) {
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    // Each line is centred within the widest line, so a 40-point line in a 100-point box starts at
    // x + 30. Line i's baseline lies i line heights down, plus the baseline offset.
    cairo_move_to(cr, x + (layout.width - layout.widths[i]) / 2, y + layout.line_height * double(i) + layout.baseline);
    // As a path, the glyph outlines are appended to the current path for a later stroke; otherwise
    // the glyphs are painted at once with the current source.
    if (as_path) {
      platform::text::appendTextPath(cr, "Helvetica", layout.lines[i]);
    } else {
      platform::text::showText(cr, "Helvetica", layout.lines[i]);
    }
  }
}

}  // namespace

// Each setter and getter takes the lock on its own; a new value applies to the primitives called
// after it.
void pdf_set_plan_origin(glm::vec2 origin) {
  std::lock_guard lock(state().mutex);
  state().origin = origin;
}

glm::vec2 pdf_plan_origin() {
  std::lock_guard lock(state().mutex);
  return state().origin;
}

void pdf_set_plan_scale(float points_per_metre) {
  std::lock_guard lock(state().mutex);
  state().scale = points_per_metre;
}

float pdf_plan_scale() {
  std::lock_guard lock(state().mutex);
  return state().scale;
}

// Uses the same mapping the plan primitives draw with, read under the lock.
glm::vec2 pdf_plan_to_page(glm::vec2 plan_point) {
  std::lock_guard lock(state().mutex);
  return map_point(state(), plan_point);
}

void pdf_give_up_when(std::function<bool()> check) {
  std::lock_guard lock(state().mutex);
  state().give_up = std::move(check);
}

bool pdf_giving_up() {
  // The function is copied under the lock, so a concurrent pdf_give_up_when or pdf_end_document
  // cannot destroy it while it runs.
  std::function<bool()> check;
  {
    std::lock_guard lock(state().mutex);
    check = state().give_up;
  }
  // Outside the lock: the check may look at the window system.
  return check && check();
}

// A document still open is reset with a warning. The counter and lists are cleared before the open
// is attempted, so they restart even when the open fails.
bool pdf_begin_document(const std::string& path) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  if (page.document) {
    std::fprintf(stderr, "[WARNING] pdf_begin_document called while a document is open; it is dropped\n");
    page.document.reset();
  }
  page.room_counter = 0;
  page.walls.clear();
  page.rooms.clear();
  std::string error;
  // The give-up check set beforehand goes to the new context, and error receives the reason when
  // the open fails.
  page.document = platform::pdf::PdfContext::open(path, k_pdf_page_width, k_pdf_page_height, &error, page.give_up);
  if (!page.document) {
    std::fprintf(stderr, "Error : pdf_begin_document %s\n", error.c_str());
    return false;
  }
  return true;
}

bool pdf_begin_page() {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  if (!page.document) {
    std::fprintf(stderr, "[WARNING] pdf_begin_page called without an open PDF document\n");
    return false;
  }
  return page.document->beginPage(k_pdf_page_width, k_pdf_page_height);
}

bool pdf_end_document() {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  // The records point into the plan being exported, which goes after this.
  page.walls.clear();
  page.rooms.clear();
  // The check is moved out and the field nulled first, so a failed close below can still consult
  // it and the next document starts without one. This happens even when no document was open.
  const std::function<bool()> give_up = std::move(page.give_up);
  page.give_up = nullptr;
  if (!page.document) {
    std::fprintf(stderr, "[WARNING] pdf_end_document called without an open PDF document\n");
    return false;
  }
  std::string error;
  const bool written = page.document->close(&error);
  // The context is dropped whatever close reported. The check on the next line runs while the lock
  // is still held.
  page.document.reset();
  // A document given up is not written, as was asked.
  if (!written && !(give_up && give_up())) std::fprintf(stderr, "Error : pdf_end_document %s\n", error.c_str());
  return written;
}

bool pdf_has_open_page() {
  std::lock_guard lock(state().mutex);
  // True only when there is both a document and a graphics context.
  return state().document && state().document->graphics();
}

int pdf_next_room_number() {
  std::lock_guard lock(state().mutex);
  // Post-increment, so the first call after pdf_begin_document returns 0, then 1, and so on.
  return state().room_counter++;
}

void pdf_queue_wall(const PdfWallRecord& record) {
  std::lock_guard lock(state().mutex);
  state().walls.push_back(record);
}

void pdf_queue_room(const PdfRoomRecord& record) {
  std::lock_guard lock(state().mutex);
  state().rooms.push_back(record);
}

std::vector<PdfWallRecord> pdf_queued_walls() {
  std::lock_guard lock(state().mutex);
  // Returns a copy, so the caller can go through it without holding the lock.
  return state().walls;
}

std::vector<PdfRoomRecord> pdf_queued_rooms() {
  std::lock_guard lock(state().mutex);
  return state().rooms;
}

float pdf_draw_page_text(const std::string& text, glm::vec2 point, bool centred, float font_size) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  cairo_t* cr = page_graphics(page, "pdf_draw_page_text");
  if (!cr) return 0.0f;
  // The checks run in order: no page, then a value that is not finite, then a size that is not
  // positive. Each returns 0 without drawing.
  if (!finite({point.x, point.y, font_size}) && refuse("pdf_draw_page_text")) return 0.0f;
  if (font_size <= 0) return 0.0f;
  const TextLayout layout = layout_text(cr, text, font_size);
  double x = point.x, y = point.y;
  // Centring moves the corner back by half the box, so a 100 x 28 box centred at (300, 400) starts
  // at (250, 386).
  if (centred) x -= layout.width / 2, y -= layout.height / 2;
  // Drops any leftover path so the text is not joined to it.
  cairo_new_path(cr);
  set_colour(cr, {0, 0, 0, 1});
  draw_lines(cr, layout, x, y, false);
  // Returns the laid-out height, the line count times the line height, not the width.
  return static_cast<float>(layout.height);
}

float pdf_measure_page_text(const std::string& text, float font_size) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  cairo_t* cr = page_graphics(page, "pdf_measure_page_text");
  if (!cr || !std::isfinite(font_size) || font_size <= 0) return 0.0f;
  // Save and restore put back the font the context had before, so measuring leaves no mark on
  // later drawing.
  cairo_save(cr);
  const TextLayout layout = layout_text(cr, text, font_size);
  cairo_restore(cr);
  return static_cast<float>(layout.width);
}

void pdf_draw_page_line(glm::vec2 from, glm::vec2 to) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  cairo_t* cr = page_graphics(page, "pdf_draw_page_line");
  if (!cr) return;
  if (!finite({from.x, from.y, to.x, to.y}) && refuse("pdf_draw_page_line")) return;
  cairo_new_path(cr);
  cairo_move_to(cr, from.x, from.y);
  cairo_line_to(cr, to.x, to.y);
  set_stroke(cr, {0, 0, 0, 1}, 1.0f);
  cairo_stroke(cr);
}

void pdf_draw_plan_line(glm::vec2 from, glm::vec2 to, glm::vec4 colour, bool dashed, float width) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  cairo_t* cr = page_graphics(page, "pdf_draw_plan_line");
  if (!cr) return;
  if (!finite({from.x, from.y, to.x, to.y, width}) && refuse("pdf_draw_plan_line")) return;
  // Both ends are mapped to page points; width stays in page points and is not scaled.
  const glm::vec2 a = map_point(page, from), b = map_point(page, to);
  cairo_new_path(cr);
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  set_stroke(cr, colour, width, dashed);
  cairo_stroke(cr);
}

void pdf_fill_plan_polygon(const std::vector<glm::vec2>& points, glm::vec4 colour, float width) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  cairo_t* cr = page_graphics(page, "pdf_fill_plan_polygon");
  if (!cr) return;
  // Each vertex and the width must be finite; an empty vector passes the vertex test.
  const bool all_finite = std::all_of(points.begin(), points.end(), [](glm::vec2 p) { return finite({p.x, p.y}); });
  if (!(all_finite && finite({width})) && refuse("pdf_fill_plan_polygon")) return;
  cairo_set_line_width(cr, width);
  if (points.size() < 3) return;
  cairo_new_path(cr);
  for (const glm::vec2& p : points) {
    const glm::vec2 q = map_point(page, p);
    // line_to with no current point acts as move_to, so the first vertex starts the path.
    cairo_line_to(cr, q.x, q.y);
  }
  cairo_close_path(cr);
  set_colour(cr, colour);
  // With nonzero winding, a self-overlapping outline still fills its overlaps.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
}

void pdf_draw_plan_arc(glm::vec2 centre, bool clockwise, glm::vec4 colour, float radius, float start_angle,
                       float end_angle, float width) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  cairo_t* cr = page_graphics(page, "pdf_draw_plan_arc");
  if (!cr) return;
  if (!finite({centre.x, centre.y, radius, start_angle, end_angle, width}) && refuse("pdf_draw_plan_arc")) return;
  const glm::vec2 c = map_point(page, centre);
  // The radius is scaled like any plan length, so 1.5 m at 30 points per metre becomes 45 points.
  // abs keeps a negative radius or scale from reaching cairo as a negative radius.
  const double r = std::abs(double(radius) * page.scale);
  cairo_new_path(cr);
  if (clockwise) {
    // cairo_arc_negative runs from the start angle towards decreasing angles; cairo_arc runs
    // towards increasing ones.
    cairo_arc_negative(cr, c.x, c.y, r, start_angle * k_degrees, end_angle * k_degrees);
  } else {
    cairo_arc(cr, c.x, c.y, r, start_angle * k_degrees, end_angle * k_degrees);
  }
  set_stroke(cr, colour, width);
  cairo_stroke(cr);
}

PdfRect pdf_draw_plan_text(const std::string& text, glm::vec2 plan_point, glm::vec4 colour, bool framed,
                           glm::vec4 frame_colour, bool centred, float angle, float font_size, bool outlined,
                           glm::vec4 outline_colour) {
  PageState& page = state();
  std::lock_guard lock(page.mutex);
  cairo_t* cr = page_graphics(page, "pdf_draw_plan_text");
  if (!cr) return {};
  if (!finite({plan_point.x, plan_point.y, angle, font_size}) && refuse("pdf_draw_plan_text")) return {};
  if (font_size <= 0) return {};
  const TextLayout layout = layout_text(cr, text, font_size);
  const double w = layout.width, h = layout.height;

  // The box in a frame at the page centre, y up the page, turned by the angle.
  const glm::dvec2 d = glm::dvec2(plan_point) - glm::dvec2(page.origin);
  const double length = glm::length(d);
  const double r = length * page.scale;
  // A point at the origin has length 0. d then stays the zero vector instead of being divided by
  // zero, and the text sits at the page centre.
  const glm::dvec2 n = length > 0 ? d / length : d;
  const double a = angle * k_degrees;
  // Turns the page offset (y down) into the text's frame (y up, turned by the angle), then moves
  // left by half the width. For example, origin (0, 0), scale 30, point (2, 0), angle 0 and w 40
  // give r 60, x 40 and y 0: the bottom edge is centred on page point (366, 396).
  const double x = r * (std::cos(a) * n.x + std::sin(a) * n.y) - w / 2;
  double y = r * (std::sin(a) * n.x - std::cos(a) * n.y);
  // Centring lowers the box by half its height, so the mapped point lands at the box's middle.
  if (centred) y -= h / 2;

  // In cairo's y-down user space turned by the angle, the frame's (x, y) is
  // (x, -y), so the box's top edge lies at -y - h.
  cairo_matrix_t saved;
  // Only the matrix is saved and later restored. The colour, width and dash set below stay on the
  // context, and each later primitive sets its own.
  cairo_get_matrix(cr, &saved);
  cairo_translate(cr, k_page_centre.x, k_page_centre.y);
  // Turned by the same angle, so cairo's x axis runs along the text.
  cairo_rotate(cr, a);
  cairo_new_path(cr);
  // Filled as text (it stays searchable), then outlined on top when asked.
  set_colour(cr, colour);
  // The glyphs are painted in the fill colour first; the outline, when asked for, is stroked over
  // them.
  draw_lines(cr, layout, x, -y - h, false);
  if (outlined) {
    cairo_new_path(cr);
    draw_lines(cr, layout, x, -y - h, true);
    // The outline width follows the font size at 3 percent: 0.3 points at size 10.
    set_stroke(cr, outline_colour, font_size * 0.03f);
    cairo_stroke(cr);
  }
  if (framed) {
    cairo_new_path(cr);
    cairo_rectangle(cr, x, -y - h, w, h);
    // A 0.1-point hairline frame around the whole box.
    set_stroke(cr, frame_colour, 0.1f);
    cairo_stroke(cr);
  }
  cairo_set_matrix(cr, &saved);
  // The box in the text's frame (lower-left corner and size), ready to be kept in a record such as
  // a room's label rect.
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
}
