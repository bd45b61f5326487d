/*
 * Measures interface text with the FreeType faces: widths and line heights come from the face
 * picked for the font, while caret, hit and selection queries on lines holding right-to-left text
 * go through the shaped line layout and are scaled from ems by the font size. Lines with no
 * right-to-left character take the base measurer's answers. installTextMeasurer builds one from
 * the named faces and makes it the process-wide measurer.
 */
#include "Platform/text/TextMeasurer.h"

#include "Platform/text/TextLayout.h"

namespace platform::text {

FreeTypeTextMeasurer::FreeTypeTextMeasurer(std::shared_ptr<FontFace> regular, std::shared_ptr<FontFace> bold)
    : m_regular(std::move(regular)), m_bold(bold ? std::move(bold) : m_regular) {}

// Any font whose name contains "Bold" takes the bold face; when no bold face was given, m_bold is
// the regular one, so this never dereferences a missing bold face.
const FontFace& FreeTypeTextMeasurer::faceFor(const ui::Font& font) const {
  return font.name.find("Bold") != std::string::npos ? *m_bold : *m_regular;
}

double FreeTypeTextMeasurer::widthOfText(std::string_view text, const ui::Font& font) const {
  return faceFor(font).textWidth(text, font.size);
}

double FreeTypeTextMeasurer::lineHeight(const ui::Font& font) const {
  return faceFor(font).lineMetrics(font.size).height();
}

double FreeTypeTextMeasurer::caretX(std::string_view line, std::size_t offset, const ui::Font& font) const {
  if (!hasRightToLeft(line)) return TextMeasurer::caretX(line, offset, font);
  // The layout is at font size 1, so a caret 2.5 ems along the line in a 12-point font lands at
  // 30.
  return layoutLine(faceFor(font), line)->caret.caretX(offset) * font.size;
}

std::size_t FreeTypeTextMeasurer::offsetAtX(std::string_view line, double x, const ui::Font& font) const {
  // Click positions are divided by the size to reach ems, so a size of zero or less is left to the
  // base measurer.
  if (!hasRightToLeft(line) || font.size <= 0) return TextMeasurer::offsetAtX(line, x, font);
  return layoutLine(faceFor(font), line)->caret.offsetAt(x / font.size);
}

std::vector<std::pair<double, double>> FreeTypeTextMeasurer::spansOf(std::string_view line, std::size_t from,
                                                                     std::size_t to, const ui::Font& font) const {
  if (!hasRightToLeft(line)) return TextMeasurer::spansOf(line, from, to, font);
  std::vector<std::pair<double, double>> spans = layoutLine(faceFor(font), line)->caret.spans(from, to);
  // Each stretch is scaled from ems to points, like caretX.
  for (auto& span : spans) span = {span.first * font.size, span.second * font.size};
  return spans;
}

bool installTextMeasurer() {
  // Without a regular face nothing is installed and the current measurer stays.
  auto regular = FontFace::named("Helvetica");
  if (!regular) return false;
  ui::setTextMeasurer(std::make_shared<FreeTypeTextMeasurer>(regular, FontFace::named("Helvetica-Bold")));
  return true;
}

}  // namespace platform::text
