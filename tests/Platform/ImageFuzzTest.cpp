// Mangled JPEG and PNG bytes: every decode either fails cleanly or gives a
// well-formed image; the sanitizers catch anything else.
#include <gtest/gtest.h>

#include <random>

#include "Platform/image/Image.h"

namespace {

platform::Image pattern(int width, int height) {
  platform::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  std::mt19937 noise(7);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<std::uint8_t>((i % 4 == 3) ? 200 + i % 56 : (i * 13 + noise() % 40) % 256);
  return image;
}

void expectCleanResult(const std::string& bytes, const char* what, std::size_t detail) {
  std::string error;
  const auto image = platform::decodeImage(bytes, &error);
  if (image) {
    EXPECT_TRUE(image->valid()) << what << " " << detail;
  } else {
    EXPECT_FALSE(error.empty()) << what << " " << detail;
  }
}

void mangle(const std::string& original) {
  // Every truncation point.
  for (std::size_t length = 0; length < original.size(); ++length)
    expectCleanResult(original.substr(0, length), "truncated at", length);
  // Deterministic bit flips and byte overwrites, one to four at a time.
  std::mt19937 random(12345);
  for (int round = 0; round < 1500; ++round) {
    std::string bytes = original;
    const int edits = 1 + round % 4;
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % bytes.size();
      if (random() % 2)
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
      else
        bytes[at] = static_cast<char>(random());
    }
    expectCleanResult(bytes, "round", static_cast<std::size_t>(round));
  }
}

}  // namespace

TEST(ImageFuzz, MangledJpegFailsCleanly) {
  const platform::Image image = pattern(24, 17);
  mangle(platform::encodeJpeg(image, 0.8f));
  mangle(platform::encodeJpeg(image, 1.0f));
}

TEST(ImageFuzz, MangledPngFailsCleanly) {
  platform::Image image = pattern(19, 11);
  mangle(platform::encodePng(image));
}
