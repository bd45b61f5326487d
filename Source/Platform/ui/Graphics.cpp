/*
 * Implements the drawing calls on top of cairo, along with the text layout that drawText uses.
 * Text passes from layoutLineSpans, which splits at line breaks and wraps each paragraph greedily
 * by measured width, to layoutLines, which turns spans into strings and adds ellipses, to
 * drawText, which centres the lines and draws each one with drawLine. Images reach cairo through
 * detail::imageSurface, a process-wide cache of premultiplied ARGB32 surfaces keyed by file path
 * or pixel address and evicted least recently used past a byte budget. Each fill and stroke sets
 * its own source from the stored colour, builds a path and consumes it.
 */
#include "Platform/ui/Graphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>

#include "Platform/image/Image.h"
#include "Platform/text/CairoFont.h"
#include "Platform/text/FontFace.h"
#include "Platform/ui/View.h"

namespace ui {

namespace {

// Appended to cut lines; it is measured together with the text, so it counts against the width.
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// Bytes of decoded images kept; the least recently drawn go first.
constexpr std::size_t kImageCacheBytes = 96u << 20;

// Every width in this file comes from textMeasurer(), so wrapping, truncation and alignment all
// use the same measure.
double widthOf(std::string_view text, const Font& font) { return textMeasurer().widthOfText(text, font); }

// Vertical metrics of the label font: those of the face the measurer uses.
platform::text::LineMetrics metricsOf(const Font& font) {
  // When no face by that name is found, metrics proportional to the font size are used, so
  // drawLine still gets a baseline.
  if (auto face = platform::text::FontFace::named(font.name)) return face->lineMetrics(font.size);
  return {font.size * 0.8, font.size * 0.2, font.size * 0.2};
}

// Appends to `line` as much of `word` as fits; returns the bytes taken.
std::size_t fitPrefix(std::string_view word, const Font& font, double width) {
  // The first character is taken even when it alone is too wide, so wrapParagraph always advances
  // by at least one character.
  std::size_t taken = 0;
  while (taken < word.size()) {
    const std::size_t next = utf8Next(word, taken);
    // The whole prefix is measured rather than a sum of character widths, so the measure matches
    // how the prefix is drawn.
    if (taken > 0 && widthOf(word.substr(0, next), font) > width) break;
    taken = next;
  }
  return taken;
}

// Greedy wrapping of the paragraph text[from, to) (no line breaks inside).
void wrapParagraph(std::string_view text, std::size_t from, std::size_t to, const Font& font, double width,
                   std::vector<TextLineSpan>& out) {
  // An empty paragraph, from two breaks in a row or an empty text, still yields one empty span.
  if (from == to) {
    out.push_back({from, from});
    return;
  }
  std::size_t start = from, end = from;  // the line so far
  std::size_t i = from;
  while (i < to) {
    // The next word with the blanks before it.
    std::size_t j = i;
    while (j < to && text[j] == ' ') ++j;
    std::size_t k = j;
    while (k < to && text[k] != ' ') ++k;
    // A word stays when the line from start through it fits, and blanks alone on an empty line are
    // taken. At a width of 10 characters, "hello world" keeps "hello", then " world" would make
    // 11, so {0,5} is pushed and "world" starts the next line at 6.
    if (widthOf(text.substr(start, k - start), font) <= width || (end == start && j == k)) {
      end = i = k;
      continue;
    }
    // The line has content, so it ends before the blanks, and the word is retried on a fresh line.
    if (end > start) {
      out.push_back({start, end});
      start = end = i = j;  // blanks at a wrap vanish
      continue;
    }
    // A word wider than the line: as many characters as fit.
    const std::size_t taken = fitPrefix(text.substr(j, k - j), font, width);
    // The broken part is a line of its own; scanning resumes at j + taken, so a long word spans as
    // many lines as it needs.
    out.push_back({j, j + taken});
    start = end = i = j + taken;
  }
  // The loop pushes a line only when another word overflows it, so the last line is pushed here.
  if (end > start) out.push_back({start, end});
}

void roundedRectPath(cairo_t* cr, Rect r, double radius) {
  // The radius is capped at half of each side: a radius of 50 on a 40×20 rect becomes 10, which
  // gives semicircular ends.
  radius = std::min({radius, std::abs(r.width()) / 2, std::abs(r.height()) / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, r.minX(), r.minY(), std::abs(r.width()), std::abs(r.height()));
    return;
  }
  const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  // A new sub-path keeps the first arc from being joined to an earlier current point by a straight
  // line.
  cairo_new_sub_path(cr);
  // Corners run clockwise in y-down space from the top right; cairo draws the straight sides
  // between the arcs.
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void ellipsePath(cairo_t* cr, Rect r) {
  // An empty or inverted rect adds no path, so the following fill or stroke draws nothing.
  if (r.width() <= 0 || r.height() <= 0) return;
  // The unit circle is scaled inside save/restore: the path keeps the ellipse shape, while the
  // restored matrix gives strokes an even line width.
  cairo_save(cr);
  cairo_translate(cr, r.midX(), r.midY());
  cairo_scale(cr, r.width() / 2, r.height() / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

// Decoded images -----------------------------------------------------------

struct CachedImage {
  // Null for an image that could not be decoded; such an entry still stays in the cache.
  cairo_surface_t* surface = nullptr;
  // Stride × height of the surface, which the cache counts against kImageCacheBytes.
  std::size_t bytes = 0;
  // Program images are keyed by address: the weak pointer tells a new image
  // at an old address from the one decoded.
  std::weak_ptr<const platform::Image> pixels;
};

// Owns every surface in entries; callers of imageSurface borrow them until eviction or clear.
struct ImageCache {
  std::map<std::string, CachedImage> entries;
  std::list<std::string> recent;  // most recent first
  std::size_t bytes = 0;

  ~ImageCache() { clear(); }

  void clear() {
    for (auto& [key, e] : entries)
      if (e.surface) cairo_surface_destroy(e.surface);
    entries.clear();
    recent.clear();
    bytes = 0;
  }

  void touch(const std::string& key) {
    // Removing the key first keeps it in the list only once; list::remove is linear in the number
    // of entries.
    recent.remove(key);
    recent.push_front(key);
  }

  void evict() {
    // Stops at one entry, so the surface just inserted and returned by imageSurface survives even
    // when it alone exceeds the budget.
    while (bytes > kImageCacheBytes && recent.size() > 1) {
      const std::string key = recent.back();
      recent.pop_back();
      auto it = entries.find(key);
      if (it == entries.end()) continue;
      bytes -= it->second.bytes;
      if (it->second.surface) cairo_surface_destroy(it->second.surface);
      entries.erase(it);
    }
  }
};

ImageCache& imageCache() {
  static ImageCache cache;
  return cache;
}

cairo_surface_t* surfaceFromPixels(const platform::Image& image) {
  // Invalid pixels give null, which the cache stores like an undecodable file.
  if (!image.valid()) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  // cairo returns an error surface rather than null on failure, so the status is checked and that
  // surface is released.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // The surface is flushed before its memory is written directly and marked dirty afterwards, as
  // cairo requires.
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  // The stride may exceed width × 4, so destination rows are addressed by stride and source rows
  // by the packed row length.
  const int stride = cairo_image_surface_get_stride(surface);
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    // Flipped pixels store rows bottom-up; reading row height−1−y turns them upright.
    const int src_y = image.flipped ? image.height - 1 - y : y;
    const std::uint8_t* s = image.pixels.data() + static_cast<std::size_t>(src_y) * row;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x, s += 4) {
      std::uint32_t r = s[0], g = s[1], b = s[2];
      const std::uint32_t a = s[3];
      // ARGB32 is premultiplied, so straight alpha is multiplied in with rounding: red 200 at
      // alpha 128 gives (25600 + 127) / 255 = 100.
      if (!image.premultiplied && a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      // Packed into one native-endian 32-bit word with alpha in the top byte, as ARGB32 expects.
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

std::string cacheKey(const Image& image) {
  // Program pixels are keyed by address and bundle images by path; imageSurface turns empty images
  // away before a key is made.
  if (image.pixels()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "@%p", static_cast<const void*>(image.pixels().get()));
    return buffer;
  }
  return image.path();
}

// A pattern colour's image by name: PNG first, then JPEG.
Image patternImage(const std::string& name) {
  // Image::named leaves the path empty when no resource is found, so an empty path means JPEG is
  // tried next.
  Image image = Image::named(name, "png");
  if (image.path().empty()) image = Image::named(name, "jpg");
  return image;
}

}  // namespace

namespace detail {

cairo_surface_t* imageSurface(const Image& image) {
  if (image.empty()) return nullptr;
  ImageCache& cache = imageCache();
  const std::string key = cacheKey(image);
  auto it = cache.entries.find(key);
  if (it != cache.entries.end()) {
    // For a pixel key, a weak pointer that no longer locks to the same object means new pixels at
    // a reused address. A path key is never stale, so a failed decode is not retried.
    const bool stale = image.pixels() && it->second.pixels.lock() != image.pixels();
    if (!stale) {
      cache.touch(key);
      return it->second.surface;
    }
    // The stale entry's bytes and surface are released before the rebuild, so bytes stays the sum
    // over the entries.
    cache.bytes -= it->second.bytes;
    if (it->second.surface) cairo_surface_destroy(it->second.surface);
    cache.entries.erase(it);
  }
  CachedImage entry;
  if (image.pixels()) {
    entry.surface = surfaceFromPixels(*image.pixels());
    // A weak pointer, so the cache does not keep the program's pixels alive.
    entry.pixels = image.pixels();
  } else {
    std::string error;
    if (auto decoded = platform::loadImage(image.path(), &error)) {
      entry.surface = surfaceFromPixels(*decoded);
    } else {
      std::fprintf(stderr, "[WARNING] cannot draw image %s: %s\n", image.path().c_str(), error.c_str());
    }
  }
  if (entry.surface) {
    entry.bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(entry.surface)) *
                  static_cast<std::size_t>(cairo_image_surface_get_height(entry.surface));
  }
  // A file that can't be decoded is remembered as such: one warning only.
  cairo_surface_t* surface = entry.surface;
  // Bytes are added before evict, so the new entry counts against the budget; a null surface adds
  // nothing.
  cache.bytes += entry.bytes;
  cache.entries[key] = std::move(entry);
  cache.touch(key);
  // Eviction may destroy surfaces returned by earlier calls, so a returned pointer is good only
  // until the next call that inserts an entry.
  cache.evict();
  return surface;
}

// Destroys every surface; pointers returned earlier can no longer be used.
void clearImageCache() { imageCache().clear(); }

}  // namespace detail

std::string truncateTail(std::string_view line, const Font& font, double width) {
  // A line that already fits is returned unchanged, without an ellipsis.
  if (widthOf(line, font) <= width) return std::string(line);
  std::string cut(line);
  // One character is dropped per pass, plus any blanks it exposes, so "Hello world" becomes
  // "Hello…" rather than "Hello …". If nothing fits, only the ellipsis is left.
  while (!cut.empty()) {
    utf8PopBack(cut);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    if (widthOf(cut + kEllipsis, font) <= width) break;
  }
  return cut + kEllipsis;
}

std::vector<TextLineSpan> layoutLineSpans(std::string_view text, const Font& font, double width) {
  std::vector<TextLineSpan> spans;
  // A width of 0 or less is treated as 1; wrapping still ends because fitPrefix takes at least one
  // character per line.
  if (width <= 0) width = 1;
  std::size_t start = 0;
  while (true) {
    // find gives npos when no break is left, and min turns that into the text end. "ab\ncd" gives
    // paragraphs [0,2) and [3,5), and a trailing break adds an empty last one.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    wrapParagraph(text, start, end, font, width, spans);
    if (end == text.size()) break;
    start = end + 1;
  }
  return spans;
}

std::vector<std::string> layoutLines(std::string_view text, const Font& font, double width, int maxLines) {
  std::vector<std::string> lines;
  // Empty text gives no lines here, though layoutLineSpans gives one empty span for it.
  if (text.empty()) return lines;
  for (const TextLineSpan& span : layoutLineSpans(text, font, width))
    lines.emplace_back(text.substr(span.start, span.end - span.start));
  if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) {
    // The last line shown takes what is left and ends in an ellipsis.
    std::string rest = lines[static_cast<std::size_t>(maxLines) - 1];
    for (std::size_t i = static_cast<std::size_t>(maxLines); i < lines.size(); ++i) rest += " " + lines[i];
    lines.resize(static_cast<std::size_t>(maxLines));
    const std::string ended = rest + kEllipsis;
    // When the joined rest plus the ellipsis fits, it is kept whole; otherwise truncateTail cuts
    // it down.
    lines.back() = widthOf(ended, font) <= width ? ended : truncateTail(rest, font, width);
  } else if (!lines.empty()) {
    // A line still wider than the width, such as a single character wider than the line, is cut
    // here.
    for (auto& l : lines) l = truncateTail(l, font, width);
  }
  return lines;
}

Rect imageRect(Size size, Rect rect, ContentMode mode) {
  const double w = size.width, h = size.height;
  // Without a known size, the image fills rect as ScaleToFill does.
  if (w <= 0 || h <= 0) return rect;
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return rect;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      // Fit takes the smaller scale and fill the larger; both keep the aspect and centre the
      // image. A 100×50 image in a 200×200 rect: fit scales by 2 to 200×100 at y 50, and fill
      // scales by 4 to 400×200 at x −100.
      const double sx = rect.width() / w, sy = rect.height() / h;
      const double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
      return {rect.midX() - w * s / 2, rect.midY() - h * s / 2, w * s, h * s};
    }
    // The remaining modes keep the natural size and only place it, so parts may fall outside rect.
    case ContentMode::Center: return {rect.midX() - w / 2, rect.midY() - h / 2, w, h};
    case ContentMode::Top: return {rect.midX() - w / 2, rect.y(), w, h};
    case ContentMode::Bottom: return {rect.midX() - w / 2, rect.maxY() - h, w, h};
    case ContentMode::Left: return {rect.x(), rect.midY() - h / 2, w, h};
    case ContentMode::Right: return {rect.maxX() - w, rect.midY() - h / 2, w, h};
  }
  return rect;
}

void GraphicsContext::save() { cairo_save(m_cr); }
void GraphicsContext::restore() { cairo_restore(m_cr); }

void GraphicsContext::clipToRect(Rect r) {
  cairo_rectangle(m_cr, r.minX(), r.minY(), std::abs(r.width()), std::abs(r.height()));
  cairo_clip(m_cr);
}

void GraphicsContext::clipToRoundedRect(Rect r, double radius) {
  // Clears any leftover path, so only the rounded rect becomes the clip.
  cairo_new_path(m_cr);
  roundedRectPath(m_cr, r, radius);
  cairo_clip(m_cr);
}

void GraphicsContext::setSource(const Color& c) {
  // A pattern colour whose image can't be found or decoded falls back to its rgba components.
  if (!c.pattern.empty()) {
    if (cairo_surface_t* surface = detail::imageSurface(patternImage(c.pattern))) {
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
      // With an identity pattern matrix, the tiles are anchored at the user-space origin.
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
      cairo_set_source(m_cr, pattern);
      // cairo_set_source holds its own reference, so the pattern can be released at once.
      cairo_pattern_destroy(pattern);
      return;
    }
  }
  cairo_set_source_rgba(m_cr, c.r, c.g, c.b, c.a);
}

void GraphicsContext::fillRect(Rect r) { fillRoundedRect(r, 0); }

void GraphicsContext::fillRoundedRect(Rect r, double radius) {
  // The source is set on every call, so a stroke colour set between fills has no effect on them.
  setSource(m_fill);
  roundedRectPath(m_cr, r, radius);
  cairo_fill(m_cr);
}

void GraphicsContext::fillEllipse(Rect r) {
  setSource(m_fill);
  ellipsePath(m_cr, r);
  cairo_fill(m_cr);
}

void GraphicsContext::strokeRect(Rect r) { strokeRoundedRect(r, 0); }

void GraphicsContext::strokeRoundedRect(Rect r, double radius) {
  setSource(m_stroke);
  // m_line_width reaches cairo only when a stroke is made, so setLineWidth affects later strokes
  // only.
  cairo_set_line_width(m_cr, m_line_width);
  roundedRectPath(m_cr, r, radius);
  cairo_stroke(m_cr);
}

void GraphicsContext::strokeEllipse(Rect r) {
  setSource(m_stroke);
  cairo_set_line_width(m_cr, m_line_width);
  ellipsePath(m_cr, r);
  cairo_stroke(m_cr);
}

void GraphicsContext::strokeLine(Point a, Point b) { strokePolyline({a, b}, false); }

void GraphicsContext::strokePolyline(const std::vector<Point>& points, bool closed) {
  // Fewer than two points make no segment, and nothing is drawn.
  if (points.size() < 2) return;
  setSource(m_stroke);
  cairo_set_line_width(m_cr, m_line_width);
  // Round caps and joins stay set on the cairo context after the stroke.
  cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(m_cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(m_cr, points[i].x, points[i].y);
  if (closed) cairo_close_path(m_cr);
  cairo_stroke(m_cr);
}

void GraphicsContext::fillPolygon(const std::vector<Point>& points) {
  // Fewer than three points enclose no area.
  if (points.size() < 3) return;
  setSource(m_fill);
  cairo_move_to(m_cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(m_cr, points[i].x, points[i].y);
  cairo_close_path(m_cr);
  cairo_fill(m_cr);
}

Size GraphicsContext::imagePixelSize(const Image& image) {
  // A size from the PNG header avoids decoding; otherwise the image is decoded through the cache,
  // and later draws reuse the result.
  if (image.size().width > 0 && image.size().height > 0) return image.size();
  cairo_surface_t* surface = detail::imageSurface(image);
  if (!surface) return {};
  return {double(cairo_image_surface_get_width(surface)), double(cairo_image_surface_get_height(surface))};
}

bool GraphicsContext::drawImage(const Image& image, Rect rect, ContentMode mode) {
  cairo_surface_t* surface = detail::imageSurface(image);
  // Returns false both for an image without pixels and for an empty target rect.
  if (!surface || rect.isEmpty()) return false;
  const double w = cairo_image_surface_get_width(surface);
  const double h = cairo_image_surface_get_height(surface);

  // One piece of the image (source rectangle) into a target rectangle.
  auto piece = [&](double sx, double sy, double sw, double sh, double dx, double dy, double dw, double dh) {
    // Zero-sized pieces are skipped. A 30×30 image with caps of 10 drawn 20 high gives middle
    // target rows of zero height.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_save(m_cr);
    cairo_rectangle(m_cr, dx, dy, dw, dh);
    cairo_clip(m_cr);
    cairo_translate(m_cr, dx, dy);
    // After this step, one user unit is one source pixel, stretched to the piece.
    cairo_scale(m_cr, dw / sw, dh / sh);
    // A pattern of our own: a context in error hands out a new pattern for
    // each cairo_get_source, which nobody frees.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t offset;
    // The pattern matrix maps user space to pattern space, so translating by (sx, sy) puts source
    // pixel (sx, sy) at the piece's origin.
    cairo_matrix_init_translate(&offset, sx, sy);
    cairo_pattern_set_matrix(pattern, &offset);
    // PAD repeats the edge pixels past the surface, so filtering at a piece's edge doesn't blend
    // in transparency.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_set_source(m_cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
  };

  if (image.resizable()) {
    // Nine pieces: the caps keep their size, the middle stretches.
    const EdgeInsets c = image.capInsets();
    // Caps are cut to the image, the left one first and the right one to what remains, so they
    // never overlap: a 30-wide image with caps of 20 and 20 gets l 20 and r 10.
    const double l = std::min(c.left, w), r = std::min(c.right, w - l);
    const double t = std::min(c.top, h), b = std::min(c.bottom, h - t);
    const double xs[4] = {0, l, w - r, w}, ys[4] = {0, t, h - b, h};
    // Each drawn cap is at most half the target, so a target narrower than both caps shrinks them.
    const double dl = std::min(l, rect.width() / 2), dr = std::min(r, rect.width() / 2);
    const double dt = std::min(t, rect.height() / 2), db = std::min(b, rect.height() / 2);
    // Inner seams on whole device pixels: two antialiased edges sharing a
    // pixel cover it only in part and leave a faint line through the image.
    auto snap = [&](double v, bool horizontal) {
      double x = horizontal ? v : 0, y = horizontal ? 0 : v;
      cairo_user_to_device(m_cr, &x, &y);
      (horizontal ? x : y) = std::round(horizontal ? x : y);
      cairo_device_to_user(m_cr, &x, &y);
      // The clamp keeps rounding from pushing a seam outside the target.
      return horizontal ? std::clamp(x, rect.x(), rect.maxX()) : std::clamp(y, rect.y(), rect.maxY());
    };
    // dxs and dys are the target seams matching the source seams xs and ys; piece (i, j) maps one
    // cell onto the other.
    const double dxs[4] = {rect.x(), snap(rect.x() + dl, true), snap(rect.maxX() - dr, true), rect.maxX()};
    const double dys[4] = {rect.y(), snap(rect.y() + dt, false), snap(rect.maxY() - db, false), rect.maxY()};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        piece(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j], dxs[i], dys[j], dxs[i + 1] - dxs[i],
              dys[j + 1] - dys[j]);
    return true;
  }
  // Images that are not resizable are placed by imageRect, with a single piece for the whole
  // image.
  const Rect to = imageRect({w, h}, rect, mode);
  piece(0, 0, w, h, to.x(), to.y(), to.width(), to.height());
  return true;
}

void GraphicsContext::drawLine(std::string_view text, Point origin, const Font& font, const Color& color) {
  // Nothing is drawn for empty text, a non-positive size or a font name with no cairo face.
  if (text.empty() || font.size <= 0) return;
  cairo_font_face_t* face = platform::text::cairoFontFace(font.name);
  if (!face) return;
  const platform::text::LineMetrics m = metricsOf(font);
  cairo_set_font_face(m_cr, face);
  cairo_set_font_size(m_cr, font.size);
  // cairo_set_font_options copies the options, so they are destroyed right away.
  cairo_font_options_t* options = cairo_font_options_create();
  platform::text::setUnhintedFontOptions(options);
  cairo_set_font_options(m_cr, options);
  cairo_font_options_destroy(options);
  setSource(color);
  // The point moved to is the baseline: half the line gap plus the ascender below origin.
  cairo_move_to(m_cr, origin.x, origin.y + m.line_gap / 2 + m.ascender);
  platform::text::showText(m_cr, font.name, text);
  // Clears the path and current point left by showing the text.
  cairo_new_path(m_cr);
}

void GraphicsContext::drawText(std::string_view text, Rect rect, const Font& font, const Color& color,
                               TextAlignment alignment, int maxLines) {
  if (text.empty() || rect.isEmpty()) return;
  const double line_height = textMeasurer().lineHeight(font);
  if (line_height <= 0) return;
  // No more lines than the height holds (always one).
  int fit = std::max(1, static_cast<int>(std::floor((rect.height() + 0.5) / line_height)));
  if (maxLines > 0) fit = std::min(fit, maxLines);
  // fit is passed as the limit, so text beyond the lines shown ends in an ellipsis.
  const std::vector<std::string> lines = layoutLines(text, font, rect.width(), fit);
  const double total = line_height * static_cast<double>(lines.size());
  // Two lines of 20 in a 50-high rect start 5 below the top; a single line taller than the rect
  // starts above it.
  double y = rect.y() + (rect.height() - total) / 2;
  for (const std::string& line : lines) {
    const double w = widthOf(line, font);
    double x = rect.x();
    // Alignment uses the measured width of the already cut line; any other alignment draws from
    // the left.
    if (alignment == TextAlignment::Center) x = rect.midX() - w / 2;
    else if (alignment == TextAlignment::Right) x = rect.maxX() - w;
    drawLine(line, {x, y}, font, color);
    y += line_height;
  }
}

}  // namespace ui
