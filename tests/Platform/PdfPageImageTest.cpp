// A PDF page drawn for the screen.
#include <cairo.h>
#include <gtest/gtest.h>

#include "Platform/pdf/PdfContext.h"
#include "Platform/pdf/PdfPageImage.h"
#include "support/TempDir.h"

namespace {

using platform::pdf::renderPdfPage;

// Pixel at a fractional position, where 0 is the first and 1 the last pixel, truncated: on a
// 480-wide image fx = 0.25 gives int(0.25 * 479) = 119.
const std::uint8_t* pixel(const platform::Image& image, double fx, double fy) {
  const int x = int(fx * (image.width - 1)), y = int(fy * (image.height - 1));
  return &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
}

TEST(PdfPageImageTest, ThePageIsDrawnToFitWithWhatIsOnIt) {
  testsupport::TempDir folder{"tessary-pdf"};
  const std::string path = (folder / "Kitchen.pdf").string();
  {
    // The scope closes and destroys the PdfContext, so the file is complete before it is rendered.
    auto pdf = platform::pdf::PdfContext::open(path, 612, 792);
    ASSERT_TRUE(pdf);
    for (int page = 0; page < 2; ++page) {
      ASSERT_TRUE(pdf->beginPage(612, 792));
      // A red square in the top left quarter of the page.
      cairo_set_source_rgb(pdf->graphics(), 1, 0, 0);
      cairo_rectangle(pdf->graphics(), 0, 0, 306, 396);
      cairo_fill(pdf->graphics());
    }
    ASSERT_TRUE(pdf->close());
  }
  // Page 1 is the second page. A 612 x 792 page in a 480 x 720 box is limited by width: 792 * 480
  // / 612 = 621.2, so 621 rows, within 720.
  auto page = renderPdfPage(path, 1, 480, 720);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->pageCount, 2);
  EXPECT_EQ(page->image.width, 480) << "as wide as the room";
  EXPECT_EQ(page->image.height, int(792.0 * 480 / 612)) << "in proportion";
  ASSERT_TRUE(page->image.valid());
  const std::uint8_t* red = pixel(page->image, 0.25, 0.25);
  EXPECT_GT(red[0], 230);
  EXPECT_LT(red[1], 30);
  const std::uint8_t* white = pixel(page->image, 0.75, 0.75);
  EXPECT_GT(white[1], 245) << "the page is white";
  EXPECT_EQ(white[3], 255);

  std::string error;
  // Index 2 is past the last of two pages, so the render is refused with a reason.
  EXPECT_FALSE(renderPdfPage(path, 2, 480, 720, &error));
  EXPECT_FALSE(error.empty());
}

TEST(PdfPageImageTest, WhatIsNoPdfIsRefusedWithAReason) {
  testsupport::TempDir folder{"tessary-pdf"};
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {{"empty", ""}, {"text", "not a pdf at all"}, {"cut", "%PDF-1.5\n1 0 obj\n<< /Type /Catalog"}};
  // The same file name is rewritten for each case: empty, plain text, and a PDF header cut off
  // mid-object.
  for (const Case& c : cases) {
    const auto file = folder / "bad.pdf";
    testsupport::writeFile(file, c.bytes);
    std::string error;
    EXPECT_FALSE(renderPdfPage(file.string(), 0, 100, 100, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A missing file is refused even when no error string is asked for.
  EXPECT_FALSE(renderPdfPage((folder / "missing.pdf").string(), 0, 100, 100));
}

}  // namespace
