/*
 * Finds a texture image in the application bundle by stem and turns it into TextureData: either a
 * GL texture uploaded from a PVRTC file, or packed RGBA pixels from an ordinary image.
 * load_texture_data tries the .pvr file first. If the device behind the renderer given to
 * set_texture_loader_renderer lacks PVRTC, it falls back to PNG and JPEG images of the same stem.
 * All calls share two module-level values: the renderer pointer and a warn-once flag.
 */
#include "Engine/pipeline/TextureLoader.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/PvrFile.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/image/Image.h"

namespace vistra::pipeline {
namespace {

constexpr const char* k_pvr_folder = "Data//Textures//PVR";
constexpr const char* k_skybox_folder = "Data//SkyBox";

// Null until set_texture_loader_renderer is called; while null, PVRTC upload is never attempted.
hal::Renderer* g_loader_renderer = nullptr;
// Makes the fallback warning appear once per process rather than once per texture.
bool g_pvrtc_fallback_logged = false;

// Returns the text after the last '/', or all of it: "maps/grass" gives "grass", and "maps/" gives
// an empty stem.
std::string stem_of(const char* name) {
  std::string text(name ? name : "");
  const size_t slash = text.find_last_of('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string lower(const char* text) {
  std::string out(text ? text : "");
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Uploads the PVRTC levels; nullopt when the driver has no PVRTC (the caller
// then falls back to an ordinary image).
std::optional<TextureData> upload_pvrtc(const std::string& bytes, const PvrFile& pvr) {
  // A missing renderer or device is treated like a device without PVRTC support.
  hal::gles2::GLES2Device* device = g_loader_renderer ? g_loader_renderer->get_device() : nullptr;
  if (!device || !device->supports_pvrtc()) return std::nullopt;
  std::vector<hal::gles2::CompressedLevel> levels;
  for (const PvrLevel& level : pvr.m_levels) {
    // Each level points into bytes, so the file contents must stay alive until
    // create_compressed_texture returns.
    levels.push_back({static_cast<int>(level.m_width), static_cast<int>(level.m_height),
                      reinterpret_cast<const std::uint8_t*>(bytes.data()) + level.m_offset, level.m_size});
  }
  const unsigned int format = pvr.m_pixel_format == k_pvrtc_2bpp ? GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG
                                                                 : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
  const unsigned int name = device->create_compressed_texture(format, levels);
  // A failed upload returns empty data rather than nullopt, so the caller returns nothing instead
  // of falling back.
  if (!name) return TextureData();
  return TextureData(pvr.m_width, pvr.m_height, static_cast<int>(name));
}

std::optional<std::filesystem::path> find_image(const std::string& stem, const std::string& extension) {
  const platform::Bundle& bundle = platform::Bundle::main();
  // The PVR folder wins when both folders hold the image.
  if (auto path = bundle.pathForResource(stem, extension, k_pvr_folder)) return path;
  return bundle.pathForResource(stem, extension, k_skybox_folder);
}

TextureData load_image(const std::filesystem::path& path) {
  std::string error;
  auto image = platform::loadImage(path, &error);
  if (!image || image->empty()) {
    hal::log_line("Error : cannot read texture image %s: %s", path.c_str(), error.c_str());
    return {};
  }
  const size_t row = static_cast<size_t>(image->width) * 4;
  // Refuses anything other than 4 bytes per pixel with packed rows.
  if (image->pixels.size() != row * static_cast<size_t>(image->height)) {
    hal::log_line("Error : texture image %s is not RGBA", path.c_str());
    return {};
  }
  std::vector<std::uint8_t> pixels = std::move(image->pixels);
  if (image->flipped) {
    // Upload wants the top row first.
    std::vector<std::uint8_t> swap(row);
    // Swaps rows from both ends toward the middle: with 3 rows, rows 0 and 2 trade places and row
    // 1 stays.
    for (int top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom) {
      std::uint8_t* a = pixels.data() + static_cast<size_t>(top) * row;
      std::uint8_t* b = pixels.data() + static_cast<size_t>(bottom) * row;
      std::memcpy(swap.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, swap.data(), row);
    }
  }
  return TextureData(std::move(pixels), static_cast<std::uint64_t>(image->width),
                     static_cast<std::uint64_t>(image->height));
}

}  // namespace

void set_texture_loader_renderer(hal::Renderer* renderer) { g_loader_renderer = renderer; }

hal::Renderer* get_texture_loader_renderer() { return g_loader_renderer; }

TextureData load_texture_data(const char* name, const char* extension) {
  const std::string stem = stem_of(name);
  const std::string ext = lower(extension);
  // A name that is empty or ends in '/' has no stem.
  if (stem.empty()) return {};

  bool pvr_fallback = false;
  if (auto pvr_path = platform::Bundle::main().pathForResource(stem, "pvr", k_pvr_folder)) {
    auto bytes = platform::Bundle::main().contentsOfResource(stem, "pvr", k_pvr_folder);
    PvrFile pvr;
    std::string error;
    // The log line tells an unreadable file apart from one that fails parsing.
    if (!bytes || !parse_pvr(*bytes, pvr, &error)) {
      hal::log_line("Error : bad PVR texture %s: %s", pvr_path->c_str(), bytes ? error.c_str() : "unreadable");
      return {};
    }
    // A readable .pvr in a non-PVRTC format ends the search without trying any image.
    if (pvr.m_levels.empty()) return {};  // not PVRTC: nothing is made
    if (auto uploaded = upload_pvrtc(*bytes, pvr)) return std::move(*uploaded);
    if (!g_pvrtc_fallback_logged) {
      g_pvrtc_fallback_logged = true;
      hal::log_line("[WARNING] PVRTC textures are not supported here; loading PNG/JPG textures instead");
    }
    pvr_fallback = true;
  }

  std::vector<std::string> candidates;
  // The requested extension comes first; "pvr" is skipped because the .pvr file was handled above.
  if (!ext.empty() && ext != "pvr") candidates.push_back(ext);
  if (pvr_fallback) {
    // The fallback appends the common formats unless already listed: extension "PNG" becomes
    // "png", and the list ends up png, jpg, jpeg. Without a .pvr file only the given extension is
    // tried, so "pvr" with no such file finds nothing.
    for (const char* other : {"png", "jpg", "jpeg"}) {
      if (std::find(candidates.begin(), candidates.end(), other) == candidates.end()) candidates.push_back(other);
    }
  }
  for (const std::string& candidate : candidates) {
    // The first candidate found is loaded even if reading it fails; later candidates are not
    // tried.
    if (auto path = find_image(stem, candidate)) return load_image(*path);
  }
  return {};
}

}  // namespace vistra::pipeline
