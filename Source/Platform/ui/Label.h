#pragma once
// Text and image views.
#include <optional>
#include <string>

#include "Platform/ui/Image.h"
#include "Platform/ui/Text.h"
#include "Platform/ui/View.h"

namespace ui {

class Label : public View {
 public:
  explicit Label(Rect frame = {});

  const std::string& text() const { return m_text; }
  void setText(std::string text);
  // Styled text; setting it also sets the plain text, font and colour.
  const std::optional<AttributedText>& attributedText() const { return m_attributed; }
  void setAttributedText(std::optional<AttributedText> text);
  const Font& font() const { return m_font; }
  void setFont(Font font) { m_font = std::move(font); }
  const Color& textColor() const { return m_color; }
  void setTextColor(Color c) { m_color = std::move(c); }
  TextAlignment textAlignment() const { return m_alignment; }
  void setTextAlignment(TextAlignment a) { m_alignment = a; }
  int numberOfLines() const { return m_lines; }
  void setNumberOfLines(int n) { m_lines = n; }
  bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
  void setAdjustsFontSizeToFitWidth(bool on) { m_adjusts = on; }
  double minimumScaleFactor() const { return m_min_scale; }
  void setMinimumScaleFactor(double f) { m_min_scale = f; }
  const std::optional<Color>& shadowColor() const { return m_shadow; }
  void setShadowColor(std::optional<Color> c) { m_shadow = std::move(c); }
  Size shadowOffset() const { return m_shadow_offset; }
  void setShadowOffset(Size s) { m_shadow_offset = s; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool e) { m_enabled = e; }

  // Width of the text on one line in the label's font (through the
  // installed text measurer).
  double textWidth() const;
  // Font size the text is drawn at: the font's, or smaller when it must
  // shrink to fit the width (never below the minimum scale).
  double effectiveFontSize() const;
  Size sizeThatFits(Size size) const override;

 private:
  std::string m_text;
  std::optional<AttributedText> m_attributed;
  Font m_font = Font::systemFont(17);
  Color m_color = Color::black();
  TextAlignment m_alignment = TextAlignment::Natural;
  int m_lines = 1;
  bool m_adjusts = false;
  double m_min_scale = 0;
  std::optional<Color> m_shadow;
  Size m_shadow_offset{0, -1};
  bool m_enabled = true;
};

class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {});
  // Sized to the image.
  explicit ImageView(Image image);

  const Image& image() const { return m_image; }
  void setImage(Image image) { m_image = std::move(image); }
  const Image& highlightedImage() const { return m_highlighted_image; }
  void setHighlightedImage(Image image) { m_highlighted_image = std::move(image); }
  bool isHighlighted() const { return m_highlighted; }
  void setHighlighted(bool h) { m_highlighted = h; }
  // The image drawn now.
  const Image& currentImage() const {
    return m_highlighted && !m_highlighted_image.empty() ? m_highlighted_image : m_image;
  }
  Size sizeThatFits(Size size) const override;

 private:
  Image m_image;
  Image m_highlighted_image;
  bool m_highlighted = false;
};

}  // namespace ui
