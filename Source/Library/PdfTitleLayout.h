#pragma once
// The plan's name as the title of its PDF page: as large as it fits in the
// band above the page's top rule, on one line or wrapped onto a few, and cut
// short with an ellipsis only when even the smallest size has no room for
// it. Its start is always shown.
#include <functional>
#include <string>
#include <vector>

class PdfPageWriter;

namespace library {

struct PdfTitleLayout {
  float fontSize = 0;
  std::vector<std::string> lines;
};

// The width in page points of a line of text in Helvetica of a size.
using PdfTextWidth = std::function<float(const std::string& text, float fontSize)>;

struct PdfTitleBand {
  float width = 576;   // the page's width less a margin each side
  float height = 36;   // the band above the rule, less a margin
  float largest = 25;  // the size of a title that fits
  float smallest = 8;  // no smaller than this, however long
};

PdfTitleLayout layoutPdfTitle(const std::string& title, const PdfTextWidth& width,
                              const PdfTitleBand& band = {});

// Lines are spaced by this share of the font size.
inline constexpr float kPdfTitleLineSpacing = 1.2f;

// Draws the title centred on the point, each line centred across the page.
void drawPdfTitle(PdfPageWriter& writer, const std::string& title, float centreX, float centreY);

}  // namespace library
