#include "Platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace ui {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
  m_text = std::move(text);
  m_attributed.reset();
}

void Label::setAttributedText(std::optional<AttributedText> text) {
  m_attributed = std::move(text);
  if (m_attributed) {
    m_text = m_attributed->text;
    m_font = m_attributed->font;
    m_color = m_attributed->color;
  }
}

double Label::textWidth() const { return textMeasurer().widthOfText(m_text, m_font); }

double Label::effectiveFontSize() const {
  const double size = m_font.size;
  if (!m_adjusts || m_lines != 1) return size;
  const double w = textWidth();
  const double avail = bounds().width();
  if (w <= avail || w <= 0) return size;
  double s = size * avail / w;
  if (m_min_scale > 0) s = std::max(s, size * m_min_scale);
  return s;
}

Size Label::sizeThatFits(Size) const {
  const auto& m = textMeasurer();
  return {std::ceil(textWidth()), std::ceil(m.lineHeight(m_font))};
}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(Image image) : View(Rect({0, 0}, image.size())), m_image(std::move(image)) {
  setUserInteractionEnabled(false);
}

Size ImageView::sizeThatFits(Size size) const { return m_image.empty() ? size : m_image.size(); }

}  // namespace ui
