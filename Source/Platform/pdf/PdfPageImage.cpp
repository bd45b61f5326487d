/*
 * Renders one page of a PDF into an RGBA image. The whole file is read within a size bound, and
 * poppler parses it from bytes. The page is scaled to fit the requested box, capped per side,
 * painted over white into a cairo ARGB32 surface, and copied into the Image as R, G, B, A bytes.
 * Every failure returns nullopt with its reason through fail. Poppler objects sit in unique_ptrs,
 * so early returns release them.
 */
#include "Platform/pdf/PdfPageImage.h"

#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "Platform/foundation/FileManager.h"

namespace platform::pdf {

namespace {

// Larger files are not exported by the system; a bound keeps a stray file
// from filling memory.
constexpr std::size_t kMaxPdfBytes = 64u << 20;
// Caps each output side to bound the surface: 8192×8192×4 bytes is 256 MiB.
constexpr int kMaxSide = 8192;

}  // namespace

std::optional<PdfPageImage> renderPdfPage(const std::string& path, int page, int maxWidth, int maxHeight,
                                          std::string* error) {
  auto fail = [&](std::string why) -> std::optional<PdfPageImage> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // A zero or negative box is rejected before the file is read.
  if (maxWidth <= 0 || maxHeight <= 0) return fail("no room to draw the page");
  std::error_code ec;
  auto bytes = files::readFile(path, ec, kMaxPdfBytes);
  // readFile gives nothing without an error code when the file exceeds the bound, hence "too
  // large".
  if (!bytes) return fail(path + ": " + (ec ? ec.message() : std::string("too large")));

  GBytes* data = g_bytes_new(bytes->data(), bytes->size());
  GError* gerror = nullptr;
  PopplerDocument* raw = poppler_document_new_from_bytes(data, nullptr, &gerror);
  g_bytes_unref(data);  // the document keeps its own reference
  if (!raw) {
    std::string why = gerror && gerror->message ? gerror->message : "not a PDF file";
    if (gerror) g_error_free(gerror);
    return fail(why);
  }
  std::unique_ptr<PopplerDocument, void (*)(PopplerDocument*)> document(
      raw, [](PopplerDocument* d) { g_object_unref(d); });
  PdfPageImage result;
  result.pageCount = poppler_document_get_n_pages(document.get());
  // The message is 1-based: asking for page 3 of a 3-page file reads "no page 4".
  if (page < 0 || page >= result.pageCount) return fail("no page " + std::to_string(page + 1));
  std::unique_ptr<PopplerPage, void (*)(PopplerPage*)> pdfPage(poppler_document_get_page(document.get(), page),
                                                                [](PopplerPage* p) {
                                                                  if (p) g_object_unref(p);
                                                                });
  if (!pdfPage) return fail("unreadable page");
  poppler_page_get_size(pdfPage.get(), &result.pageWidth, &result.pageHeight);
  // Negated comparisons also reject NaN sizes.
  if (!(result.pageWidth > 0) || !(result.pageHeight > 0)) return fail("empty page");

  // The smaller ratio keeps the proportions: a 600×800 point page in a 300×300 box gives min(0.5,
  // 0.375) = 0.375 and a 225×300 image.
  const double scale = std::min(double(std::min(maxWidth, kMaxSide)) / result.pageWidth,
                                double(std::min(maxHeight, kMaxSide)) / result.pageHeight);
  // Truncation can only shrink the result, and max keeps a one-pixel side for very thin pages.
  const int width = std::max(1, int(result.pageWidth * scale));
  const int height = std::max(1, int(result.pageHeight * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return fail("no memory for the page");
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // White is painted before scaling so it covers the whole surface; the page is then drawn in
  // points.
  cairo_scale(cr, scale, scale);
  poppler_page_render(pdfPage.get(), cr);
  cairo_destroy(cr);
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(surface);

  // Cairo's words are 0xAARRGGBB; on white every pixel is opaque, so the
  // colours need no unpremultiplying.
  result.image.width = width;
  result.image.height = height;
  result.image.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
  const unsigned char* rows = cairo_image_surface_get_data(surface);
  // Rows can be wider than width×4, so each row starts at a multiple of the stride.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(rows + std::size_t(y) * std::size_t(stride));
    for (int x = 0; x < width; ++x) {
      const std::uint32_t px = row[x];
      std::uint8_t* out = &result.image.pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
      // Read as whole words, the shifts pick R, G and B whatever the machine's byte order.
      out[0] = std::uint8_t(px >> 16);
      out[1] = std::uint8_t(px >> 8);
      out[2] = std::uint8_t(px);
      // The white background makes every pixel opaque, so alpha is set rather than copied.
      out[3] = 255;
    }
  }
  cairo_surface_destroy(surface);
  return result;
}

}  // namespace platform::pdf
