#pragma once
// Drawing into the interface overlay: the calls the painter uses for the
// standard views, offered to views that draw their own content
// (`View::drawRect`). Coordinates are the view's own points.
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ui/Geometry.h"
#include "Platform/ui/Image.h"
#include "Platform/ui/Text.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

enum class ContentMode;

// Lines of text as a label lays them out: paragraphs at line breaks, words
// wrapped to the width, long words broken, and the last allowed line cut
// with an ellipsis when text is left over (`maxLines` 0: no limit).
std::vector<std::string> layoutLines(std::string_view text, const Font& font, double width, int maxLines);
// The same lines without a limit, as byte ranges of the text (an empty
// text has one empty line): where a caret or a selection falls.
struct TextLineSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};
std::vector<TextLineSpan> layoutLineSpans(std::string_view text, const Font& font, double width);
// One line cut at the tail with an ellipsis so that it fits the width.
std::string truncateTail(std::string_view line, const Font& font, double width);

// Where an image of `size` goes in `rect` for a content mode.
Rect imageRect(Size size, Rect rect, ContentMode mode);

class GraphicsContext {
 public:
  explicit GraphicsContext(cairo_t* cr) : m_cr(cr) {}

  cairo_t* cairo() const { return m_cr; }
  void save();
  void restore();
  void clipToRect(Rect r);
  void clipToRoundedRect(Rect r, double radius);

  void setFillColor(const Color& c) { m_fill = c; }
  void setStrokeColor(const Color& c) { m_stroke = c; }
  void setLineWidth(double w) { m_line_width = w; }

  void fillRect(Rect r);
  void fillRoundedRect(Rect r, double radius);
  void fillEllipse(Rect r);
  void strokeRect(Rect r);
  void strokeRoundedRect(Rect r, double radius);
  void strokeEllipse(Rect r);
  void strokeLine(Point a, Point b);
  // A closed or open polyline.
  void strokePolyline(const std::vector<Point>& points, bool closed);
  void fillPolygon(const std::vector<Point>& points);

  // A bundle or program image; stretchable images keep their caps. False
  // when the image has no pixels (missing or undecodable file).
  bool drawImage(const Image& image, Rect rect, ContentMode mode);
  // The image's pixel size, decoding it when the header didn't say.
  static Size imagePixelSize(const Image& image);

  // One line of text with its top-left at `origin` (the line box: half the
  // line gap, then the ascender, then the baseline).
  void drawLine(std::string_view text, Point origin, const Font& font, const Color& color);
  // Text laid out in `rect`: wrapped to `maxLines`, aligned, and centred
  // vertically as a label does.
  void drawText(std::string_view text, Rect rect, const Font& font, const Color& color, TextAlignment alignment,
                int maxLines = 1);

  // A colour as the cairo source; pattern colours tile their image.
  void setSource(const Color& c);

 private:
  cairo_t* m_cr;
  Color m_fill = Color::black();
  Color m_stroke = Color::black();
  double m_line_width = 1;
};

namespace detail {
// The decoded, premultiplied surface of an image, from a process-wide
// cache; null when it has no pixels.
cairo_surface_t* imageSurface(const Image& image);
// Drops every cached surface (tests, and when memory is short).
void clearImageCache();
}  // namespace detail

}  // namespace ui
