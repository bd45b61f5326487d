// Interface images by bundle name.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ui/Image.h"

using namespace ui;

TEST(UiImage, BundleImagesHaveTheirSizeAndMissingOnesAreEmpty) {
  const Image button = Image::named("CB_TEX_button");
  ASSERT_FALSE(button.empty());
  EXPECT_GT(button.size().width, 0);
  EXPECT_GT(button.size().height, 0);
  // Cap insets keep the size but give an image that no longer compares equal to the plain one.
  const Image stretched = button.resizableImageWithCapInsets({1, 1, 1, 1});
  EXPECT_TRUE(stretched.resizable());
  EXPECT_EQ(stretched.size(), button.size());
  EXPECT_FALSE(stretched == button);

  // A missing name, an empty name and a name reaching out of the bundle with .. all give empty
  // images.
  EXPECT_TRUE(Image::named("no_such_image").empty());
  EXPECT_TRUE(Image::named("").empty());
  EXPECT_TRUE(Image::named("../CMakeLists").empty());
  EXPECT_TRUE(Image::withPixels(nullptr).empty());
}

TEST(UiImage, PngHeaderSizeRefusesMangledBytes) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\0\x40", 24);
  Size s;
  ASSERT_TRUE(pngSize(png, s));
  EXPECT_EQ(s, (Size{256, 64}));
  // Every prefix shorter than the full 24 bytes must be refused, the empty one included.
  for (std::size_t n = 0; n < png.size(); ++n) EXPECT_FALSE(pngSize(png.substr(0, n), s)) << n;
  // Each copy below changes one byte of the header and must be refused.
  std::string zero = png;
  zero[23] = 0;
  EXPECT_FALSE(pngSize(zero, s));
  std::string huge = png;
  huge[16] = '\xff';
  EXPECT_FALSE(pngSize(huge, s));
  std::string other = png;
  other[12] = 'X';
  EXPECT_FALSE(pngSize(other, s));
}
