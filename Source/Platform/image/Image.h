#pragma once
// RGBA images and their JPEG/PNG encodings.
#include <cstddef>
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
  // Sizes positive and the buffer exactly width * height * 4 bytes.
  bool valid() const {
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  }
};

// Largest decoded image accepted (width * height), against decompression bombs.
inline constexpr std::int64_t kMaxImagePixels = 8192LL * 8192LL;

// Decoders expand grey and RGB to RGBA. They return nullopt, never abort, on
// damaged or oversized input; `error` receives a short reason. `maxPixels`
// bounds the decoded image: a larger JPEG is decoded at a half, a quarter or
// an eighth of its size when that fits, a larger PNG is refused.
std::optional<Image> decodeJpeg(const std::string& bytes, std::string* error = nullptr,
                                std::int64_t maxPixels = kMaxImagePixels);
std::optional<Image> decodePng(const std::string& bytes, std::string* error = nullptr,
                               std::int64_t maxPixels = kMaxImagePixels);
// Chooses the decoder from the leading bytes.
std::optional<Image> decodeImage(const std::string& bytes, std::string* error = nullptr,
                                 std::int64_t maxPixels = kMaxImagePixels);
std::optional<Image> loadImage(const std::filesystem::path& path, std::string* error = nullptr);

// quality in [0, 1]; 1.0 maps to libjpeg quality 100. Empty on failure.
// Both write the rows upright whatever the `flipped` flag says; PNG stores
// straight alpha, so a premultiplied image is converted on the way out.
std::string encodeJpeg(const Image& image, float quality, std::string* error = nullptr);
std::string encodePng(const Image& image, std::string* error = nullptr);

// Bilinear scaling (honours `flipped`: the result has the same row order).
// Empty when the source is not valid or the target size is out of range.
Image scaled(const Image& image, int width, int height);

}  // namespace platform
