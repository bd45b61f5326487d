/*
 * Writes a PDF through a cairo PDF surface whose output passes a stream callback into a stdio
 * file, so each chunk sees the give_up check and any write failure. open creates the file and the
 * surface, and beginPage ends the previous page and makes a fresh drawing context. close releases
 * the context, the surface and the file in that order, folding the first cairo error, the file's
 * errno or an earlier write failure into one result. The destructor calls close when anything is
 * still open and drops its result.
 */
#include "Platform/pdf/PdfContext.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cerrno>
#include <cstring>

#include "Platform/text/CairoFont.h"

namespace platform::pdf {

std::unique_ptr<PdfContext> PdfContext::open(const std::string& path, double width, double height,
                                             std::string* error, std::function<bool()> give_up) {
  std::unique_ptr<PdfContext> context(new PdfContext());
  context->m_path = path;
  context->m_give_up = std::move(give_up);
  // An empty path is refused without fopen and reported as ENOENT.
  context->m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (!context->m_file) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(path.empty() ? ENOENT : errno);
    return nullptr;
  }
  // A captureless lambda converts to cairo's function pointer; the closure is the context itself,
  // which outlives the surface because close destroys the surface first.
  const auto write = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
    auto* self = static_cast<PdfContext*>(closure);
    // A failed write puts cairo's output in error: it writes nothing more.
    if (self->m_write_failed || (self->m_give_up && self->m_give_up())) {
      self->m_write_failed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    if (!self->m_file || std::fwrite(data, 1, length, self->m_file) != length) {
      self->m_write_failed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  };
  // On failure cairo returns an error surface; returning null destroys the context, whose
  // destructor then destroys the surface through close.
  context->m_surface = cairo_pdf_surface_create_for_stream(write, context.get(), width, height);
  if (cairo_surface_status(context->m_surface) != CAIRO_STATUS_SUCCESS) {
    if (error) *error = std::string("cannot start the PDF: ") + cairo_status_to_string(cairo_surface_status(context->m_surface));
    return nullptr;
  }
  return context;
}

PdfContext::~PdfContext() {
  if (m_surface || m_file) close();
}

bool PdfContext::beginPage(double width, double height) {
  if (!m_surface) return false;
  if (m_graphics) {
    // The previous page must be emitted before the size changes, since set_size applies to the
    // next page.
    cairo_show_page(m_graphics);
    cairo_destroy(m_graphics);
    m_graphics = nullptr;
  }
  cairo_pdf_surface_set_size(m_surface, width, height);
  m_graphics = cairo_create(m_surface);
  cairo_font_options_t* options = cairo_font_options_create();
  text::setUnhintedFontOptions(options);
  cairo_set_font_options(m_graphics, options);
  cairo_font_options_destroy(options);
  // False when the new context is already in error.
  return cairo_status(m_graphics) == CAIRO_STATUS_SUCCESS;
}

bool PdfContext::close(std::string* error) {
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (m_graphics) {
    // Taken before destroying, so the earliest error is the one reported.
    status = cairo_status(m_graphics);
    cairo_destroy(m_graphics);
    m_graphics = nullptr;
  }
  if (m_surface) {
    // finish pushes the remaining output through the write callback, so late write failures still
    // reach m_write_failed.
    cairo_surface_finish(m_surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(m_surface);
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
  }
  bool file_ok = true;
  int file_errno = 0;
  if (m_file) {
    // errno is read right after the failing call, before fclose can change it.
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) file_ok = false, file_errno = errno;
    if (std::fclose(m_file) != 0 && file_ok) file_ok = false, file_errno = errno;
    m_file = nullptr;
  }
  if (m_write_failed) file_ok = false;
  if (status == CAIRO_STATUS_SUCCESS && file_ok) return true;
  if (error) {
    *error = "cannot write " + m_path + ": " +
             (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status)
                                             : std::strerror(file_errno ? file_errno : EIO));
  }
  return false;
}

cairo_font_face_t* helveticaFontFace() { return text::cairoFontFace("Helvetica"); }

}  // namespace platform::pdf
