/*
 * Tests the image codecs and the scaler: JPEG and PNG round trips, expansion of every PNG colour
 * form and of grey JPEG to RGBA, refusal of damaged, oversized and invalid input, loading from a
 * file, and resizing. The helpers make deterministic RGBA images (gradient), write PNG and JPEG
 * bytes straight through libpng and libjpeg so the decoder meets forms the platform encoder may
 * not write (writePng, writeGreyJpeg), and patch headers in place (putBigEndian, with crc32 to
 * re-sign a PNG chunk). Pixels are four bytes each, row after row, with alpha in the fourth byte.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/image/Image.h"
#include "support/TempDir.h"

using platform::Image;

namespace {

// A deterministic opaque RGBA image: red rises left to right, green top to bottom, and blue cycles
// through 32 levels above 128. The max(1, ...) stops a one-pixel-wide or one-pixel-tall image from
// dividing by zero; at width 64, x = 63 gives 63 * 255 / 63 = 255.
Image gradient(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The byte offset of pixel (x, y) is (y * width + x) * 4; the size_t cast keeps the product
      // out of int range on large images.
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      p[2] = static_cast<std::uint8_t>(128 + (x + y) % 32);
      p[3] = 255;
    }
  return image;
}

// Only the colour channels are compared: every index with i % 4 == 3 is alpha and is skipped. b
// must hold at least as many bytes as a.
int maxColourError(const Image& a, const Image& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  return worst;
}

// Points at the four bytes of pixel (x, y) with no bounds check, so callers stay inside the image.
const std::uint8_t* pixel(const Image& image, int x, int y) {
  return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

// A PNG of any colour type and depth, written straight through libpng.
std::string writePng(int width, int height, int colourType, int depth,
                     const std::vector<std::vector<std::uint8_t>>& rows,
                     const std::vector<png_color>& palette = {},
                     const std::vector<png_byte>& transparency = {}) {
  // Bytes reach out through the write callback, which gets &out back from png_get_io_ptr; the
  // flush callback is null.
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, std::size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      nullptr);
  // Not interlaced, so each entry of rows is one packed scanline at the given depth; two 1-bit
  // grey pixels fit in one byte.
  png_set_IHDR(png, info, width, height, depth, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // PLTE and tRNS are written only when given; for a palette image tRNS holds one alpha per
  // palette entry, and entries past its end stay opaque.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!transparency.empty())
    png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
  png_write_info(png, info);
  for (const auto& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A single-channel JPEG: a horizontal ramp x * 16.
std::string writeGreyJpeg(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // jpeg_mem_dest allocates buffer and sets size as compression runs; the buffer is freed after
  // copying.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // jpeg_set_defaults reads in_color_space, so it must come after the colour space is set.
  jpeg_set_defaults(&info);
  // Quality 100 keeps the decoded ramp within the tolerance of 3 that GreyJpegIsExpandedToRgba
  // allows.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(width);
  for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(x * 16);
  // The same row goes out for every scanline, so every row of the image is the same ramp; x = 15
  // gives 240, below clipping.
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// The bitwise CRC-32 that PNG stores after each chunk, taken over the chunk type and data; used to
// re-sign a patched IHDR.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only then, with no branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the low size bytes of value, most significant first, over existing bytes from offset at;
// bytes must already be long enough.
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes[at + i] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xFF);
}

}  // namespace

TEST(ImageCodecs, JpegAtFullQualityRoundTripsClosely) {
  const Image original = gradient(64, 48);
  std::string error;
  const std::string jpeg = platform::encodeJpeg(original, 1.0f, &error);
  ASSERT_FALSE(jpeg.empty()) << error;
  const auto decoded = platform::decodeImage(jpeg, &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, 64);
  EXPECT_EQ(decoded->height, 48);
  EXPECT_TRUE(decoded->valid());
  // Full quality must stay within 4 levels per colour channel; JPEG has no alpha, so alpha is
  // checked separately to be opaque.
  EXPECT_LE(maxColourError(original, *decoded), 4);
  EXPECT_EQ(pixel(*decoded, 10, 10)[3], 255);

  // Lower quality still decodes, in fewer bytes.
  const std::string small = platform::encodeJpeg(original, 0.3f);
  // Quality 0.3 must give a smaller file than 1.0 and still decode.
  EXPECT_LT(small.size(), jpeg.size());
  EXPECT_TRUE(platform::decodeJpeg(small));
}

TEST(ImageCodecs, PngRoundTripIsExactWithStraightAlpha) {
  Image original = gradient(17, 9);
  // Alpha varies from pixel to pixel (i % 256), so the bytes return unchanged only if the PNG path
  // stores straight alpha without premultiplying.
  for (std::size_t i = 3; i < original.pixels.size(); i += 4) original.pixels[i] = std::uint8_t(i % 256);
  const auto decoded = platform::decodeImage(platform::encodePng(original));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, original.pixels);
  EXPECT_FALSE(decoded->premultiplied);
}

// A premultiplied pixel is unpremultiplied on write and rounded to nearest: 100 * 255 / 128 =
// 199.2 gives 199, and 50 * 255 / 128 = 99.6 gives 100.
TEST(ImageCodecs, PremultipliedImageIsWrittenAsStraightAlpha) {
  Image image;
  image.width = 1;
  image.height = 1;
  image.premultiplied = true;
  image.pixels = {100, 50, 0, 128};
  const auto decoded = platform::decodePng(platform::encodePng(image));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t>{199, 100, 0, 128}));
}

TEST(ImageCodecs, FlippedImageIsWrittenUprightOnce) {
  Image image = gradient(8, 6);
  image.flipped = true;  // stored bottom row first
  for (int codec = 0; codec < 2; ++codec) {
    const std::string bytes =
        codec == 0 ? platform::encodePng(image) : platform::encodeJpeg(image, 1.0f);
    const auto decoded = platform::decodeImage(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->flipped);
    // Top row of the file is the last stored row.
    for (int y = 0; y < 6; ++y)
      EXPECT_NEAR(pixel(*decoded, 0, y)[1], pixel(image, 0, 5 - y)[1], 4) << "codec " << codec;
  }
}

// Each case writes a 2 x 1 PNG and expects two RGBA pixels. In "grey 1-bit", 0x40 has bits 0 then
// 1, giving black then white. In "rgb 16-bit", each big-endian sample comes down to 8 bits, so
// 0x8000 gives 128 and 0x1234 gives 18. In "palette", indices 1 and 0 pick the second and first
// entries, and tRNS {0} makes entry 0 fully transparent.
TEST(ImageCodecs, PngFormsAreExpandedToRgba) {
  struct Case {
    const char* name;
    int colourType;
    int depth;
    std::vector<std::uint8_t> row;  // two pixels
    std::vector<std::uint8_t> expected;
    std::vector<png_color> palette = {};
    std::vector<png_byte> transparency = {};
  };
  const std::vector<Case> cases = {
      {"grey", PNG_COLOR_TYPE_GRAY, 8, {0, 200}, {0, 0, 0, 255, 200, 200, 200, 255}},
      {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, {0x40}, {0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 20, 30, 40}, {10, 10, 10, 20, 30, 30, 30, 40}},
      {"rgb", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"rgb 16-bit", PNG_COLOR_TYPE_RGB, 16, {0xFF, 0xFF, 0x80, 0x00, 0, 0, 0, 0, 0x12, 0x34, 0xFF, 0xFF},
       {255, 128, 0, 255, 0, 18, 255, 255}},
      {"palette", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {40, 50, 60, 255, 10, 20, 30, 0},
       {{10, 20, 30}, {40, 50, 60}}, {0}},
  };
  for (const Case& c : cases) {
    const std::string bytes =
        writePng(2, 1, c.colourType, c.depth, {c.row}, c.palette, c.transparency);
    std::string error;
    const auto decoded = platform::decodePng(bytes, &error);
    ASSERT_TRUE(decoded) << c.name << ": " << error;
    EXPECT_EQ(decoded->pixels, c.expected) << c.name;
  }
}

// Each grey sample fills red, green and blue alike, and alpha is opaque; row 2 stands for every
// row because all rows are the same ramp.
TEST(ImageCodecs, GreyJpegIsExpandedToRgba) {
  const std::string jpeg = writeGreyJpeg(16, 4);
  std::string error;
  const auto decoded = platform::decodeJpeg(jpeg, &error);
  ASSERT_TRUE(decoded) << error;
  ASSERT_EQ(decoded->width, 16);
  for (int x = 0; x < 16; ++x) {
    const std::uint8_t* p = pixel(*decoded, x, 2);
    EXPECT_NEAR(p[0], x * 16, 3);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[0], p[2]);
    EXPECT_EQ(p[3], 255);
  }
}

// A damaged input must both return nothing and set an error. Cutting 12 bytes from the PNG drops
// its IEND chunk (length, type and CRC), cutting 2 from the JPEG drops its end-of-image marker,
// and 8 bytes leave only the PNG signature.
TEST(ImageCodecs, DamagedInputFailsWithAReason) {
  const std::string jpeg = platform::encodeJpeg(gradient(32, 32), 0.9f);
  const std::string png = platform::encodePng(gradient(32, 32));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not an image", "hello world"},
      {"jpeg cut in the scan", jpeg.substr(0, jpeg.size() / 2)},
      {"jpeg without its end", jpeg.substr(0, jpeg.size() - 2)},
      {"jpeg header only", jpeg.substr(0, 20)},
      {"png cut in the data", png.substr(0, png.size() / 2)},
      {"png without its end", png.substr(0, png.size() - 12)},
      {"png signature only", png.substr(0, 8)},
  };
  for (const auto& [name, bytes] : cases) {
    std::string error;
    EXPECT_FALSE(platform::decodeImage(bytes, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

TEST(ImageCodecs, OversizedHeaderIsRefusedBeforeDecoding) {
  // Sizes just past the cap (8193 x 8193) written into small valid files.
  std::string jpeg = platform::encodeJpeg(gradient(8, 8), 0.9f);
  // The search starts at offset 2 to skip the start-of-image marker; the ASSERT relies on the
  // encoder writing a baseline SOF0 frame.
  const std::size_t sof = jpeg.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  // After the SOF0 marker come a 2-byte length and a 1-byte precision, so height sits at +5 and
  // width at +7.
  putBigEndian(jpeg, sof + 5, 8193, 2);  // height
  putBigEndian(jpeg, sof + 7, 8193, 2);  // width
  std::string error;
  EXPECT_FALSE(platform::decodeJpeg(jpeg, &error));
  // Both decoders must report this exact string, and must do so from the header alone, before
  // decoding any pixel data.
  EXPECT_EQ(error, "image too large");

  std::string png = platform::encodePng(gradient(8, 8));
  // After the 8-byte signature come IHDR's 4-byte length and 4-byte type, so width is at 16 and
  // height at 20.
  putBigEndian(png, 16, 8193, 4);  // IHDR width
  putBigEndian(png, 20, 8193, 4);  // IHDR height
  // The 13-byte IHDR data ends at byte 28, so its CRC sits at 29 and covers the 17 bytes of type
  // and data from offset 12. Without it the file would fail its checksum, not the size cap.
  putBigEndian(png, 29, crc32(reinterpret_cast<const std::uint8_t*>(png.data()) + 12, 17), 4);
  EXPECT_FALSE(platform::decodePng(png, &error));
  EXPECT_EQ(error, "image too large");
}

TEST(ImageCodecs, InvalidImagesAreNotEncoded) {
  Image shortBuffer = gradient(4, 4);
  shortBuffer.pixels.resize(10);
  // An empty image and one whose buffer is shorter than 4 * 4 * 4 bytes both fail valid(), and
  // both encoders must then return an empty string.
  for (const Image& image : {Image{}, shortBuffer}) {
    EXPECT_TRUE(platform::encodeJpeg(image, 1.0f).empty());
    EXPECT_TRUE(platform::encodePng(image).empty());
  }
  // A NaN quality is refused as well.
  EXPECT_TRUE(platform::encodeJpeg(gradient(4, 4), std::nanf("")).empty());
}

TEST(ImageCodecs, LoadsFromFile) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "a.png", platform::encodePng(gradient(5, 3)));
  const auto loaded = platform::loadImage(dir / "a.png");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, 5);
  std::string error;
  // A missing file returns nothing and fills the error.
  EXPECT_FALSE(platform::loadImage(dir / "missing.png", &error));
  EXPECT_FALSE(error.empty());
}

TEST(ImageScaling, SizesAndFlagsFollowTheRequest) {
  Image source = gradient(64, 48);
  source.flipped = true;
  const std::vector<std::pair<int, int>> sizes = {{32, 24}, {16, 16}, {100, 75}, {1, 1}, {3, 200}, {64, 48}};
  // Every size, whether smaller, larger, 1 x 1, a tall sliver or unchanged, gives exactly the
  // requested dimensions and keeps the source's flipped flag.
  for (const auto& [w, h] : sizes) {
    const Image out = platform::scaled(source, w, h);
    EXPECT_EQ(out.width, w);
    EXPECT_EQ(out.height, h);
    EXPECT_TRUE(out.valid());
    EXPECT_TRUE(out.flipped);
  }
  // A zero dimension, an empty source and a 100000 x 100000 target all give an empty image.
  EXPECT_TRUE(platform::scaled(source, 0, 10).empty());
  EXPECT_TRUE(platform::scaled(Image{}, 10, 10).empty());
  EXPECT_TRUE(platform::scaled(source, 100000, 100000).empty());
}

TEST(ImageScaling, KeepsFlatColourAndFollowsTheGradient) {
  Image flat = gradient(40, 30);
  for (std::size_t i = 0; i < flat.pixels.size(); i += 4)
    std::memcpy(&flat.pixels[i], "\x30\x60\x90\xFF", 4);
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{7, 5}, {90, 61}}) {
    const Image out = platform::scaled(flat, w, h);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
      ASSERT_EQ(std::memcmp(&out.pixels[i], "\x30\x60\x90\xFF", 4), 0);
  }
  // A horizontal ramp stays a ramp: left dark, right bright, middle halfway.
  const Image ramp = platform::scaled(gradient(256, 4), 8, 2);
  // In a 256-wide gradient red equals x, so eight output columns must run from dark to bright,
  // with the two middle columns averaging within 8 of 128.
  EXPECT_LT(pixel(ramp, 0, 0)[0], 32);
  EXPECT_GT(pixel(ramp, 7, 0)[0], 223);
  EXPECT_NEAR((pixel(ramp, 3, 0)[0] + pixel(ramp, 4, 0)[0]) / 2, 128, 8);
}

// Averaging invisible red with opaque blue must give no red, so colour is weighted by alpha; alpha
// is the plain mean, 127.5, within 1 of 128.
TEST(ImageScaling, TransparentColourDoesNotBleed) {
  Image image;
  image.width = 2;
  image.height = 1;
  image.pixels = {255, 0, 0, 0, 0, 0, 255, 255};  // invisible red, opaque blue
  const Image out = platform::scaled(image, 1, 1);
  ASSERT_TRUE(out.valid());
  EXPECT_EQ(out.pixels[0], 0);
  EXPECT_EQ(out.pixels[2], 255);
  EXPECT_NEAR(out.pixels[3], 128, 1);
}
