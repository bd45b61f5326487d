/*
 * Parses a PVR version 2 header from a byte view and, for the two PVRTC formats, walks the image
 * data as a chain of mipmap levels, each half the size of the one before. It records where each
 * level sits in the file. pvrtc_level_size gives the byte length of one level, and parse_pvr calls
 * it once per level until the announced data size is used up exactly.
 */
#include "Engine/pipeline/PvrFile.h"

namespace vistra::pipeline {
namespace {

// Reads little-endian: the byte at offset holds the lowest 8 bits. The only offsets read lie
// inside the 52-byte header, which parse_pvr checks is present before reading.
std::uint32_t read_u32(std::string_view bytes, std::size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Stores the reason only when a string was given, and returns false so each check can end in a
// single return.
bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// More levels than a 2^32 image can have means the sizes are inconsistent.
constexpr std::size_t k_max_levels = 33;

}  // namespace

// Block counts are rounded down, then raised to at least 2 each way, so even a 1 x 1 level takes 2
// x 2 x 8 = 32 bytes. At 4 bpp, 16 x 8 gives 4 x 2 x 8 = 64 bytes; at 2 bpp, 16 x 8 gives 2 x 2 x
// 8 = 32.
std::size_t pvrtc_level_size(std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  std::size_t across = format == k_pvrtc_2bpp ? width / 8 : width / 4;
  std::size_t down = height / 4;
  if (across < 2) across = 2;
  if (down < 2) down = 2;
  return across * down * 8;
}

bool parse_pvr(std::string_view bytes, PvrFile& out, std::string* error) {
  // Cleared so no levels from an earlier parse survive; header fields read before a later failing
  // check stay in out.
  out = PvrFile{};
  if (bytes.size() < k_pvr_header_size) return fail(error, "file shorter than the header");
  if (bytes.substr(44, 4) != std::string_view("PVR!", 4)) return fail(error, "no PVR! tag");
  out.m_header_size = read_u32(bytes, 0);
  out.m_height = read_u32(bytes, 4);
  out.m_width = read_u32(bytes, 8);
  out.m_mipmap_count = read_u32(bytes, 12);
  out.m_pixel_format = read_u32(bytes, 16) & 0xFFu;
  out.m_data_size = read_u32(bytes, 20);
  out.m_bits_per_pixel = read_u32(bytes, 24);
  out.m_surface_count = read_u32(bytes, 48);
  if (out.m_header_size != k_pvr_header_size) return fail(error, "unexpected header size");
  if (out.m_width == 0 || out.m_height == 0) return fail(error, "empty image");
  // The subtraction cannot wrap, since the size check above guarantees at least 52 bytes.
  if (out.m_data_size > bytes.size() - k_pvr_header_size) return fail(error, "data runs past the end of the file");
  // Other formats are accepted with no levels.
  if (out.m_pixel_format != k_pvrtc_2bpp && out.m_pixel_format != k_pvrtc_4bpp) return true;

  std::uint32_t width = out.m_width;
  std::uint32_t height = out.m_height;
  std::size_t consumed = 0;
  // Example: 4 bpp, 8 x 8, with 64 data bytes gives an 8 x 8 level of 32 bytes at offset 52 and a
  // 4 x 4 level of 32 bytes at offset 84, then stops with the data used exactly. A remainder
  // smaller than the next level fails below.
  while (consumed < out.m_data_size) {
    if (out.m_levels.size() == k_max_levels) return fail(error, "too many mipmap levels");
    const std::size_t size = pvrtc_level_size(out.m_pixel_format, width, height);
    if (size > out.m_data_size - consumed) return fail(error, "mipmap level runs past the data");
    out.m_levels.push_back({width, height, k_pvr_header_size + consumed, size});
    consumed += size;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  // A zero data size leaves the loop without any level.
  if (out.m_levels.empty()) return fail(error, "no image data");
  return true;
}

}  // namespace vistra::pipeline
