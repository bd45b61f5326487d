#pragma once
// RGBA images and their JPEG/PNG encodings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Image {
  int width = 0;
  int height = 0;
  bool premultiplied = false;
  // Rows stored bottom row first (as read back from GL). Kept as a flag so an
  // image is flipped once, when it is encoded, not on every save.
  bool flipped = false;
  std::vector<std::uint8_t> pixels;  // RGBA8, width * height * 4 bytes

  bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
};

// Largest decoded image accepted (width * height), against decompression bombs.
inline constexpr std::int64_t kMaxImagePixels = 8192LL * 8192LL;

// Decoders expand grey and RGB to RGBA. They return nullopt, never abort, on
// damaged or oversized input; `error` receives a short reason.
std::optional<Image> decodeJpeg(const std::string& bytes, std::string* error = nullptr);
std::optional<Image> decodePng(const std::string& bytes, std::string* error = nullptr);
// Chooses the decoder from the leading bytes.
std::optional<Image> decodeImage(const std::string& bytes, std::string* error = nullptr);
std::optional<Image> loadImage(const std::filesystem::path& path, std::string* error = nullptr);

// quality in [0, 1]; 1.0 maps to libjpeg quality 100. Empty on failure.
std::string encodeJpeg(const Image& image, float quality);
std::string encodePng(const Image& image);

// Bilinear scaling (honours `flipped`: the result has the same row order).
Image scaled(const Image& image, int width, int height);

}  // namespace platform
