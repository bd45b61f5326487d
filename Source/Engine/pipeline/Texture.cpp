/*
 * Wraps a renderer texture record in a named resource that destroys it through the renderer, and
 * turns loader output into such a record. make_texture2d either adopts an already uploaded GL
 * texture or uploads packed RGBA pixels. When sizes and bytes disagree, it falls back to a 0 x 0
 * texture.
 */
#include "Engine/pipeline/Texture.h"

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"

namespace vistra::pipeline {

Texture::Texture(std::string name, std::string path, std::unique_ptr<hal::Texture2D> texture,
                 hal::Renderer* renderer)
    : Resource(std::move(name)), m_texture(std::move(texture)), m_renderer(renderer), m_path(std::move(path)) {}

Texture::~Texture() {
  // Without a renderer, the record is dropped without a destroy call.
  if (m_texture && m_renderer) m_renderer->destroy_texture(*m_texture);
}

void Texture::set_clamp(bool s, bool t) {
  // A resource that holds no record ignores the call.
  if (!m_texture) return;
  m_texture->m_modes.set_clamp_s(s);
  m_texture->m_modes.set_clamp_t(t);
}

// Adopts an existing GL texture; m_byte_size stays 0 on this path.
TextureData::TextureData(std::uint64_t width, std::uint64_t height, int gl_name)
    : m_uploaded(true), m_width(width), m_height(height), m_gl_name(gl_name) {}

TextureData::TextureData(std::vector<std::uint8_t> pixels, std::uint64_t width, std::uint64_t height)
    : m_pixels(std::move(pixels)), m_width(width), m_height(height) {
  m_byte_size = m_pixels.size();
}

std::unique_ptr<hal::Texture2D> make_texture2d(hal::Renderer& renderer, const TextureData& data,
                                               hal::Texture2DModes modes) {
  std::uint16_t width = 0, height = 0;
  // Dimensions above 65535 leave width and height at 0, which sends both paths below to the 0 x 0
  // texture.
  if (data.m_width <= 0xFFFF && data.m_height <= 0xFFFF) {
    width = static_cast<std::uint16_t>(data.m_width);
    height = static_cast<std::uint16_t>(data.m_height);
  } else {
    hal::log_line("Error : texture of %llux%llu pixels is too large",
                  static_cast<unsigned long long>(data.m_width), static_cast<unsigned long long>(data.m_height));
  }
  // An uploaded texture with a zero dimension is not wrapped. It falls through to the pixel path,
  // whose empty pixels give 0 x 0.
  if (data.m_uploaded && width && height) {
    return renderer.wrap_texture(width, height, hal::k_format_rgba8, modes, static_cast<unsigned int>(data.m_gl_name));
  }
  // The byte count must equal width x height x 4: a 2 x 2 image needs 16 bytes, so 12 bytes count
  // as inconsistent.
  const bool consistent = static_cast<std::uint64_t>(width) * height * 4 == data.m_pixels.size();
  if (!consistent || data.m_pixels.empty()) return renderer.create_texture(0, 0, hal::k_format_rgba8, modes, nullptr);
  return renderer.create_texture(width, height, hal::k_format_rgba8, modes, data.m_pixels.data());
}

}  // namespace vistra::pipeline
