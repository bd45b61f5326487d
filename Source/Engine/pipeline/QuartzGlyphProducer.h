#pragma once
// The label font's glyph producer: one character in Helvetica (Nimbus Sans,
// drawn by FreeType), white on clear, premultiplied, as large as a label of
// that character would be.
#include <memory>

#include "Engine/pipeline/Font.h"

namespace platform::text {
class FontFace;
}

namespace vistra::pipeline {

class QuartzGlyphProducer : public Font::IGlyphProducer {
 public:
  // The process's "Helvetica" face.
  QuartzGlyphProducer();
  // A given face (tests pin their own); null draws nothing.
  explicit QuartzGlyphProducer(std::shared_ptr<const platform::text::FontFace> face);
  ~QuartzGlyphProducer() override;

  std::unique_ptr<std::uint32_t[]> produce(const std::int32_t* code_point, unsigned size, std::uint16_t* width,
                                           std::uint16_t* height) override;

 private:
  std::shared_ptr<const platform::text::FontFace> m_face;
};

}  // namespace vistra::pipeline
