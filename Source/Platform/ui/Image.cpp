/*
 * Builds interface images and reads PNG dimensions from file headers. named resolves a bundle
 * resource to a path and, for PNGs only, reads the first 24 bytes to learn the size without
 * decoding. withPixels wraps program pixels and takes their size, and resizableImageWithCapInsets
 * copies an image with stretch caps set.
 */
#include "Platform/ui/Image.h"

#include <cstdint>
#include <fstream>

#include "Platform/foundation/Bundle.h"

namespace ui {

namespace {

// Reads four bytes most significant first, the byte order PNG uses for its integers.
std::uint32_t bigEndian32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

}  // namespace

bool pngSize(std::string_view bytes, Size& size) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Signature, then the IHDR chunk: length, type, width, height.
  if (bytes.size() < 24) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (int i = 0; i < 8; ++i)
    if (p[i] != kSignature[i]) return false;
  if (bytes.substr(12, 4) != "IHDR") return false;
  const std::uint32_t w = bigEndian32(p + 16);
  const std::uint32_t h = bigEndian32(p + 20);
  // The format caps both at 2^31 - 1; anything else is a damaged header.
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
  size = {double(w), double(h)};
  return true;
}

Image Image::named(std::string_view name, std::string_view type) {
  Image image;
  image.m_name = std::string(name);
  // An image with no path is returned for an empty name or a missing resource, and it keeps the
  // name it was asked for.
  if (name.empty()) return image;
  const auto& bundle = platform::Bundle::main();
  const auto path = bundle.pathForResource(name, type);
  if (!path) return image;
  image.m_path = path->string();
  if (type == "png") {
    std::ifstream in(*path, std::ios::binary);
    char header[24] = {};
    in.read(header, sizeof header);
    Size size;
    // gcount covers files shorter than 24 bytes; pngSize rejects those and the size stays zero.
    if (pngSize(std::string_view(header, std::size_t(in.gcount())), size)) image.m_size = size;
  }
  return image;
}

Image Image::withPixels(std::shared_ptr<const platform::Image> pixels) {
  Image image;
  // Null or empty pixels give an empty image.
  if (!pixels || pixels->empty()) return image;
  image.m_size = {double(pixels->width), double(pixels->height)};
  image.m_pixels = std::move(pixels);
  return image;
}

Image Image::resizableImageWithCapInsets(EdgeInsets caps) const {
  Image copy = *this;
  copy.m_resizable = true;
  copy.m_caps = caps;
  return copy;
}

}  // namespace ui
