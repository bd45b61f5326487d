#pragma once
// PVR version 2 texture files: a 52-byte little-endian header, then the
// image data. Only the PVRTC formats (24: 2 bits per pixel, 25: 4 bits per
// pixel) are split into mipmap levels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistra::pipeline {

inline constexpr std::size_t k_pvr_header_size = 52;
inline constexpr std::uint32_t k_pvrtc_2bpp = 24;
inline constexpr std::uint32_t k_pvrtc_4bpp = 25;

struct PvrLevel {
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::size_t m_offset = 0;  // from the start of the file
  std::size_t m_size = 0;
};

struct PvrFile {
  std::uint32_t m_header_size = 0;
  std::uint32_t m_height = 0;
  std::uint32_t m_width = 0;
  std::uint32_t m_mipmap_count = 0;
  std::uint32_t m_pixel_format = 0;  // low byte of the flags
  std::uint32_t m_data_size = 0;
  std::uint32_t m_bits_per_pixel = 0;
  std::uint32_t m_surface_count = 0;
  std::vector<PvrLevel> m_levels;  // PVRTC formats only
};

// Bytes of one PVRTC level: blocks across x blocks down x 8, each count at
// least 2 (a block covers 8 x 4 pixels at 2 bpp, 4 x 4 at 4 bpp).
std::size_t pvrtc_level_size(std::uint32_t format, std::uint32_t width, std::uint32_t height);

// Reads the header and, for PVRTC, the levels; false with a reason when the
// tag or header size is wrong, the announced data runs past the file, or the
// levels do not add up to the announced data size.
bool parse_pvr(std::string_view bytes, PvrFile& out, std::string* error = nullptr);

}  // namespace vistra::pipeline
