#include "Platform/text/TextMeasurer.h"

namespace platform::text {

FreeTypeTextMeasurer::FreeTypeTextMeasurer(std::shared_ptr<FontFace> regular, std::shared_ptr<FontFace> bold)
    : m_regular(std::move(regular)), m_bold(bold ? std::move(bold) : m_regular) {}

const FontFace& FreeTypeTextMeasurer::faceFor(const ui::Font& font) const {
  return font.name.find("Bold") != std::string::npos ? *m_bold : *m_regular;
}

double FreeTypeTextMeasurer::widthOfText(std::string_view text, const ui::Font& font) const {
  return faceFor(font).textWidth(text, font.size);
}

double FreeTypeTextMeasurer::lineHeight(const ui::Font& font) const {
  return faceFor(font).lineMetrics(font.size).height();
}

bool installTextMeasurer() {
  auto regular = FontFace::named("Helvetica");
  if (!regular) return false;
  ui::setTextMeasurer(std::make_shared<FreeTypeTextMeasurer>(regular, FontFace::named("Helvetica-Bold")));
  return true;
}

}  // namespace platform::text
