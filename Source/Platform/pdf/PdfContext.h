#pragma once
// Our stand-in for the UIKit PDF context: a PDF file written through cairo,
// page after page, with a cairo context to draw each page into.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace platform::pdf {

class PdfContext {
 public:
  ~PdfContext();  // an unfinished file is completed, its result dropped
  PdfContext(const PdfContext&) = delete;
  PdfContext& operator=(const PdfContext&) = delete;

  // A context writing to the file at `path` with that default page size in
  // points; null with the reason in `error` when the file cannot be created.
  // Once `give_up` says so (any thread), nothing more is written: cairo's
  // output fails, so that its remaining work stops early, and the file is
  // not a usable PDF.
  static std::unique_ptr<PdfContext> open(const std::string& path, double width, double height,
                                          std::string* error = nullptr, std::function<bool()> give_up = {});

  // Ends the page being drawn, if any, and starts a new one of that size,
  // with a fresh graphics state (origin top left, y downwards).
  bool beginPage(double width, double height);
  // The page's drawing context; null before the first page and after close.
  cairo_t* graphics() const { return m_graphics; }

  // Completes the file. False, with the reason, when cairo or the file
  // system failed at any point; the file is then not a usable PDF.
  bool close(std::string* error = nullptr);

 private:
  PdfContext() = default;

  std::FILE* m_file = nullptr;
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_graphics = nullptr;
  bool m_write_failed = false;
  std::function<bool()> m_give_up;
  std::string m_path;
};

// The face drawn for "Helvetica" (Nimbus Sans through FreeType), shared by
// the process; null when no such font is installed.
cairo_font_face_t* helveticaFontFace();

}  // namespace platform::pdf
