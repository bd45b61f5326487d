#pragma once
// A texture resource around a hal Texture2D, and what the texture loader
// reads from the bundle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/Resource.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Texture : public Resource {
 public:
  // Takes the record; its GL texture is destroyed with this resource, so the
  // renderer (and its context) must outlive it.
  Texture(std::string name, std::string path, std::unique_ptr<hal::Texture2D> texture, hal::Renderer* renderer);
  ~Texture() override;

  hal::Texture2D* get_texture2d() const { return m_texture.get(); }
  const std::string& get_path() const { return m_path; }
  // Clamp (or repeat) along S and T from the next real bind on.
  void set_clamp(bool s, bool t);

 private:
  std::unique_ptr<hal::Texture2D> m_texture;
  hal::Renderer* m_renderer;
  std::string m_path;
};

// The loader's result: an uploaded GL texture, raw RGBA pixels (rows packed,
// first row at the top), or nothing.
struct TextureData {
  TextureData() = default;
  TextureData(std::uint64_t width, std::uint64_t height, int gl_name);
  TextureData(std::vector<std::uint8_t> pixels, std::uint64_t width, std::uint64_t height);

  std::uint64_t get_width() const { return m_width; }
  std::uint64_t get_height() const { return m_height; }
  int get_gl_name() const { return m_gl_name; }
  bool empty() const { return !m_uploaded && m_pixels.empty(); }

  bool m_uploaded = false;
  std::vector<std::uint8_t> m_pixels;
  std::uint64_t m_width = 0;
  std::uint64_t m_height = 0;
  std::uint64_t m_byte_size = 0;
  int m_gl_name = 0;
};

// The record for the data: the uploaded texture adopted, or the pixels
// uploaded as RGBA8. Missing or inconsistent data gives a 0 x 0 texture.
std::unique_ptr<hal::Texture2D> make_texture2d(hal::Renderer& renderer, const TextureData& data,
                                               hal::Texture2DModes modes);

}  // namespace vistra::pipeline
