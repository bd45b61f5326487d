/*
 * Picks an image's decoder from its leading bytes, reads image files and scales RGBA images.
 * Scaling first halves the image again and again with box averaging while either axis is at least
 * twice the target. It then ends with one bilinear pass to the exact size. Both steps mix four
 * source pixels through blend, which weights straight colours by alpha. Each intermediate image
 * and the result keep the source's premultiplied and flipped flags, so the row order never
 * changes.
 */
#include "Platform/image/Image.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

// Input shorter than the prefix does not match, so a tiny file ends as "unknown image format".
bool startsWith(const std::string& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Weighted sum of four RGBA pixels. Straight colours are weighted by their
// alpha so that the colour of transparent pixels doesn't bleed in.
void blend(const std::uint8_t* const pixel[4], const float weight[4], bool straight,
           std::uint8_t* out) {
  // Both callers' weights sum to 1, so the blended alpha stays within 0..255.
  float alpha = 0.0f;
  for (int i = 0; i < 4; ++i) alpha += weight[i] * pixel[i][3];
  // Example: a red pixel with alpha 255 and a blue one with alpha 0, each weighted 0.5, give alpha
  // 127.5 and red (0.5·255·255)/127.5 = 255, with no blue. With a total alpha of 0 the plain
  // weighted colour is used, because dividing by zero alpha is impossible.
  const bool byAlpha = straight && alpha > 0.0f;
  for (int c = 0; c < 3; ++c) {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i)
      sum += weight[i] * (byAlpha ? pixel[i][3] : 1.0f) * pixel[i][c];
    if (byAlpha) sum /= alpha;
    out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
  }
  out[3] = static_cast<std::uint8_t>(std::clamp(std::lround(alpha), 0L, 255L));
}

// The index is computed in size_t so that it cannot overflow int on large images; callers keep x
// and y inside the image.
const std::uint8_t* at(const Image& image, int x, int y) {
  return image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
}

// Zero-filled pixels of the new size, with the source's flags.
Image withSize(const Image& like, int width, int height) {
  Image out;
  out.width = width;
  out.height = height;
  out.premultiplied = like.premultiplied;
  out.flipped = like.flipped;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  return out;
}

// Box-averages pairs of pixels along each axis that is at least twice the
// target, so that a large reduction doesn't skip most of the source.
Image halved(const Image& image, int targetWidth, int targetHeight) {
  // On an axis with step 1, each pair is the same pixel taken twice, so the four weights still sum
  // to 1. An odd size drops its last row or column: a width of 5 halves to 2 and uses columns 0–3.
  const int stepX = image.width >= 2 * targetWidth ? 2 : 1;
  const int stepY = image.height >= 2 * targetHeight ? 2 : 1;
  Image out = withSize(image, image.width / stepX, image.height / stepY);
  const float weight[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  for (int y = 0; y < out.height; ++y) {
    const int y0 = y * stepY, y1 = y0 + stepY - 1;
    for (int x = 0; x < out.width; ++x) {
      const int x0 = x * stepX, x1 = x0 + stepX - 1;
      const std::uint8_t* pixel[4] = {at(image, x0, y0), at(image, x1, y0), at(image, x0, y1),
                                      at(image, x1, y1)};
      blend(pixel, weight, !image.premultiplied,
            out.pixels.data() + (static_cast<std::size_t>(y) * out.width + x) * 4);
    }
  }
  return out;
}

struct Tap {
  int first;
  int second;
  float fraction;
};

// Pixel centres mapped onto the source, clamped at the borders.
std::vector<Tap> taps(int source, int target) {
  std::vector<Tap> out(static_cast<std::size_t>(target));
  const double scale = static_cast<double>(source) / target;
  for (int i = 0; i < target; ++i) {
    // Example: source 4 and target 2 give scale 2 and positions 0.5 and 2.5, so the taps are
    // (0,1,.5) and (2,3,.5). When enlarging, the first centres fall below 0 and are clamped to the
    // edge pixel.
    const double position = std::clamp((i + 0.5) * scale - 0.5, 0.0, source - 1.0);
    const int first = static_cast<int>(position);
    // `second` is clamped so that the last tap never reads past the final pixel.
    out[static_cast<std::size_t>(i)] = {first, std::min(first + 1, source - 1),
                                        static_cast<float>(position - first)};
  }
  return out;
}

Image bilinear(const Image& image, int width, int height) {
  Image out = withSize(image, width, height);
  const std::vector<Tap> columns = taps(image.width, width);
  const std::vector<Tap> rows = taps(image.height, height);
  for (int y = 0; y < height; ++y) {
    const Tap& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      const Tap& column = columns[static_cast<std::size_t>(x)];
      const std::uint8_t* pixel[4] = {at(image, column.first, row.first),
                                      at(image, column.second, row.first),
                                      at(image, column.first, row.second),
                                      at(image, column.second, row.second)};
      const float fx = column.fraction, fy = row.fraction;
      // Each weight belongs to the pixel[] entry in the same position; together they sum to 1.
      const float weight[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
      blend(pixel, weight, !image.premultiplied,
            out.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4);
    }
  }
  return out;
}

}  // namespace

std::optional<Image> decodeImage(const std::string& bytes, std::string* error,
                                 std::int64_t maxPixels) {
  if (startsWith(bytes, "\xFF\xD8\xFF")) return decodeJpeg(bytes, error, maxPixels);
  if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return decodePng(bytes, error, maxPixels);
  if (error) *error = "unknown image format";
  return std::nullopt;
}

std::optional<Image> loadImage(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  // The error_code overload reports a missing path or a directory here instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = "no image file at " + path.string();
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened leaves the stream failed but not at end of file, and it is
  // reported here rather than decoded as empty data.
  if (!in && !in.eof()) {
    if (error) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  return decodeImage(bytes, error);
}

Image scaled(const Image& image, int width, int height) {
  // A target above kMaxImagePixels is refused as well; the result is then an empty Image.
  if (!image.valid() || width <= 0 || height <= 0 ||
      static_cast<std::int64_t>(width) * height > kMaxImagePixels)
    return {};
  // Same size: the image comes back copied, without being filtered.
  if (width == image.width && height == image.height) return image;
  const Image* source = &image;
  Image reduced;
  // Example: 1000x300 to 200x200 halves to 500x300, then to 250x300, and stops because 250 < 400
  // and 300 < 400; bilinear then gives 200x200.
  while (source->width >= 2 * width || source->height >= 2 * height) {
    Image next = halved(*source, width, height);
    // `next` is built while `source` may still point at `reduced`, and is moved in only after
    // halved has finished reading.
    reduced = std::move(next);
    source = &reduced;
  }
  return bilinear(*source, width, height);
}

}  // namespace platform
