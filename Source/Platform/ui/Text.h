#pragma once
// Fonts, styled text and the measuring of text widths. The glyph atlas of the
// engine installs the real measurer; until then a fixed-width one is used.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/ui/Geometry.h"

namespace ui {

struct Font {
  std::string name = "Helvetica";
  double size = 17;

  static Font helvetica(double size) { return {"Helvetica", size}; }
  static Font systemFont(double size) { return {"Helvetica", size}; }
  static Font boldSystemFont(double size) { return {"Helvetica-Bold", size}; }
  Font withSize(double s) const { return {name, s}; }
  friend bool operator==(const Font&, const Font&) = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };

// Text with one style over its whole length, as the screens build it.
struct AttributedText {
  std::string text;
  Font font;
  Color color = Color::black();
  std::optional<Color> shadowColor;
  Size shadowOffset;
  double shadowBlur = 0;
  friend bool operator==(const AttributedText&, const AttributedText&) = default;
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width of one line of UTF-8 text drawn in the font.
  virtual double widthOfText(std::string_view text, const Font& font) const = 0;
  virtual double lineHeight(const Font& font) const { return font.size * 1.2; }
  // Along one line as it is drawn: where the caret stands before the byte
  // `offset`, the offset nearest to a click at x, and the stretches that show
  // the bytes [from, to) (one, unless right-to-left text reorders them).
  virtual double caretX(std::string_view line, std::size_t offset, const Font& font) const;
  virtual std::size_t offsetAtX(std::string_view line, double x, const Font& font) const;
  virtual std::vector<std::pair<double, double>> spansOf(std::string_view line, std::size_t from, std::size_t to,
                                                         const Font& font) const;
};

// Every character (code point) advances the same fraction of the font size.
class FixedWidthTextMeasurer : public TextMeasurer {
 public:
  explicit FixedWidthTextMeasurer(double advance = 0.5) : m_advance(advance) {}
  double widthOfText(std::string_view text, const Font& font) const override;

 private:
  double m_advance;
};

// The process-wide measurer; null restores the fixed-width default.
void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer);
const TextMeasurer& textMeasurer();

// Number of code points of UTF-8 text (malformed bytes count one each).
std::size_t utf8Length(std::string_view text);
// Removes the last code point.
void utf8PopBack(std::string& text);
// The byte offset of the code point after / before the one at `offset`
// (clamped to the text); neither splits a character.
std::size_t utf8Next(std::string_view text, std::size_t offset);
std::size_t utf8Prev(std::string_view text, std::size_t offset);
// `offset` moved back to the start of the code point it falls in.
std::size_t utf8Floor(std::string_view text, std::size_t offset);

}  // namespace ui
