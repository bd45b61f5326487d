/*
 * Implements the label's text sizing and the image view's sizing. The label's shrink-to-fit size
 * and its fitting size both come from measuring its text through the installed text measurer. Both
 * views turn off user interaction when they are constructed, so by default they take no touches.
 */
#include "Platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/ui/Graphics.h"

namespace ui {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
  // Plain text clears the styled text, so attributedText() reports nothing after setText.
  m_text = std::move(text);
  m_attributed.reset();
}

void Label::setAttributedText(std::optional<AttributedText> text) {
  m_attributed = std::move(text);
  // Only a present value copies text, font and colour across; passing nullopt keeps the last plain
  // text, font and colour.
  if (m_attributed) {
    m_text = m_attributed->text;
    m_font = m_attributed->font;
    m_color = m_attributed->color;
  }
}

double Label::textWidth() const { return textMeasurer().widthOfText(m_text, m_font); }

double Label::effectiveFontSize() const {
  const double size = m_font.size;
  // Only single-line labels with adjusting on shrink; every other label draws at the font's own
  // size.
  if (!m_adjusts || m_lines != 1) return size;
  const double w = textWidth();
  const double avail = bounds().width();
  // The text already fits, or it measures zero wide, for example when empty; this also keeps the
  // division below away from zero.
  if (w <= avail || w <= 0) return size;
  const double least = m_min_scale > 0 ? size * m_min_scale : 0;
  // The first guess scales linearly. Font 17 with text 200 wide in a 100-wide label gives 8.5, and
  // a 0.5 minimum scale keeps it at 8.5.
  double s = std::max(least, size * avail / w);
  // Glyph widths don't scale exactly with the size: step down until the
  // text measures within the width at the size it is drawn.
  for (int i = 0; i < 8 && s > least && textMeasurer().widthOfText(m_text, m_font.withSize(s)) > avail; ++i)
    s = std::max(least, s - size * 0.01);
  return s;
}

Size Label::sizeThatFits(Size size) const {
  const auto& m = textMeasurer();
  const double line = m.lineHeight(m_font);
  // With one line, or no width offered, the answer is the unshrunk width of the whole text on one
  // line, rounded up.
  if (m_lines == 1 || size.width <= 0) return {std::ceil(textWidth()), std::ceil(line)};
  // Wrapped to the width offered, as the painter lays the lines out.
  const std::vector<std::string> lines = layoutLines(m_text, m_font, size.width, m_lines);
  double width = 0;
  for (const std::string& l : lines) width = std::max(width, m.widthOfText(l, m_font));
  // The height counts at least one line even when layout gives none, as for empty text.
  return {std::ceil(width), std::ceil(line * double(std::max<std::size_t>(lines.size(), 1)))};
}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(Image image) : View(Rect({0, 0}, image.size())), m_image(std::move(image)) {
  setUserInteractionEnabled(false);
}

// Without an image the view accepts whatever size it is offered.
Size ImageView::sizeThatFits(Size size) const { return m_image.empty() ? size : m_image.size(); }

}  // namespace ui
