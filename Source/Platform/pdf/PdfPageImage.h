#pragma once
// Our stand-in for showing a PDF file on screen: a page drawn by poppler
// into a cairo image, ready for an image view.
#include <optional>
#include <string>

#include "Platform/image/Image.h"

namespace platform::pdf {

struct PdfPageImage {
  Image image;        // the page on white, upright, opaque
  int pageCount = 0;  // pages in the file
  double pageWidth = 0, pageHeight = 0;  // the page's size in points
};

// The page (from 0) of the file drawn as large as fits in the given pixels,
// keeping its proportions. Nothing, with the reason in `error`, when the
// file can't be read as a PDF or has no such page.
std::optional<PdfPageImage> renderPdfPage(const std::string& path, int page, int maxWidth, int maxHeight,
                                          std::string* error = nullptr);

}  // namespace platform::pdf
