/*
 * Draws one character through a shared font face and returns its pixels as a new array of 32-bit
 * values, writing the bitmap size to the out parameters.
 */
#include "Engine/pipeline/QuartzGlyphProducer.h"

#include <cstring>

#include "Platform/text/FontFace.h"

namespace vistra::pipeline {

QuartzGlyphProducer::QuartzGlyphProducer() : m_face(platform::text::FontFace::named("Helvetica")) {}

QuartzGlyphProducer::QuartzGlyphProducer(std::shared_ptr<const platform::text::FontFace> face)
    : m_face(std::move(face)) {}

QuartzGlyphProducer::~QuartzGlyphProducer() = default;

// Width and height are zeroed first, so every null return also reports 0 x 0.
std::unique_ptr<std::uint32_t[]> QuartzGlyphProducer::produce(const std::int32_t* code_point, unsigned size,
                                                              std::uint16_t* width, std::uint16_t* height) {
  *width = 0;
  *height = 0;
  if (!m_face || !code_point) return nullptr;
  const platform::text::GlyphBitmap bitmap = m_face->renderCharacter(*code_point, size);
  if (bitmap.empty()) return nullptr;
  // Copies width x height pixels, 4 bytes each, from the face's RGBA bitmap; the caller owns the
  // copy.
  const std::size_t count = static_cast<std::size_t>(bitmap.width) * bitmap.height;
  auto pixels = std::make_unique<std::uint32_t[]>(count);
  std::memcpy(pixels.get(), bitmap.rgba.data(), count * 4);
  *width = bitmap.width;
  *height = bitmap.height;
  return pixels;
}

}  // namespace vistra::pipeline
