#pragma once
// Measures interface text with the same FreeType faces that draw the labels,
// so that widths and line heights are those of the real glyphs.
#include <memory>
#include <string_view>

#include "Platform/text/FontFace.h"
#include "Platform/ui/Text.h"

namespace platform::text {

class FreeTypeTextMeasurer : public ui::TextMeasurer {
 public:
  // The faces of "Helvetica" and "Helvetica-Bold"; a missing bold face
  // measures with the regular one.
  FreeTypeTextMeasurer(std::shared_ptr<FontFace> regular, std::shared_ptr<FontFace> bold);

  double widthOfText(std::string_view text, const ui::Font& font) const override;
  double lineHeight(const ui::Font& font) const override;
  // Lines with right-to-left text as they are ordered and shaped.
  double caretX(std::string_view line, std::size_t offset, const ui::Font& font) const override;
  std::size_t offsetAtX(std::string_view line, double x, const ui::Font& font) const override;
  std::vector<std::pair<double, double>> spansOf(std::string_view line, std::size_t from, std::size_t to,
                                                 const ui::Font& font) const override;

 private:
  const FontFace& faceFor(const ui::Font& font) const;

  std::shared_ptr<FontFace> m_regular;
  std::shared_ptr<FontFace> m_bold;
};

// Makes the FreeType measurer the process-wide one. False (and the
// fixed-width measurer stays) when no Helvetica-metric font can be loaded.
bool installTextMeasurer();

}  // namespace platform::text
