/*
 * Draws text and lines onto PDF pages of 612 by 792 units through the platform PDF context, using
 * Cairo for the font, the measuring and the stroking. pdf_begin_document opens the context and
 * hands it the give-up check stored by pdf_give_up_when. The page and drawing calls use the
 * context's Cairo handle, and do nothing (or return 0) while no document is open. pdf_end_document
 * closes and drops the context, so each later document needs pdf_begin_document again.
 */
#include "Library/CairoPdfPageWriter.h"

#include <cairo.h>

#include <algorithm>

#include "Platform/text/CairoFont.h"

namespace {

constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;

// When the Helvetica face cannot be had, Cairo's current face stays; the size is set either way.
void useFont(cairo_t* cr, float fontSize) {
  if (cairo_font_face_t* face = platform::pdf::helveticaFontFace()) cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, fontSize);
}

}  // namespace

bool CairoPdfPageWriter::pdf_begin_document(const std::string& path) {
  m_context = platform::pdf::PdfContext::open(path, kPageWidth, kPageHeight, nullptr, std::move(m_give_up));
  // The check was moved into the context; clearing it leaves the next document with no check
  // unless pdf_give_up_when is called again.
  m_give_up = nullptr;
  return m_context != nullptr;
}

void CairoPdfPageWriter::pdf_begin_page() {
  if (m_context) m_context->beginPage(kPageWidth, kPageHeight);
}

float CairoPdfPageWriter::pdf_draw_page_text(const std::string& text, float x, float y, bool centred,
                                             float fontSize) {
  cairo_t* cr = m_context ? m_context->graphics() : nullptr;
  if (!cr) return 0;
  // Saved and restored around the drawing, so font, colour and line width do not carry over into
  // later calls.
  cairo_save(cr);
  useFont(cr, fontSize);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_font_extents_t font{};
  cairo_font_extents(cr, &font);
  // The point is the top left of the text's box, or its centre.
  const double left = centred ? x - platform::text::textAdvance(cr, "Helvetica", text) / 2 : x;
  const double top = centred ? y - font.height / 2 : y;
  // Extra leading beyond ascent plus descent, split evenly above and below the glyphs and clamped
  // at zero. With height 14, ascent 10 and descent 3 the gap is 1, so the baseline sits at top +
  // 0.5 + 10.
  const double gap = std::max(0.0, font.height - font.ascent - font.descent);
  cairo_move_to(cr, left, top + gap / 2 + font.ascent);
  platform::text::showText(cr, "Helvetica", text);
  cairo_restore(cr);
  // Returns the line height for stepping to the next line, not the drawn width.
  return static_cast<float>(font.height);
}

float CairoPdfPageWriter::pdf_measure_page_text(const std::string& text, float fontSize) {
  cairo_t* cr = m_context ? m_context->graphics() : nullptr;
  if (!cr) return 0;
  cairo_save(cr);
  useFont(cr, fontSize);
  const double advance = platform::text::textAdvance(cr, "Helvetica", text);
  cairo_restore(cr);
  return static_cast<float>(advance);
}

void CairoPdfPageWriter::pdf_draw_page_line(float x1, float y1, float x2, float y2) {
  cairo_t* cr = m_context ? m_context->graphics() : nullptr;
  if (!cr) return;
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
  cairo_restore(cr);
}

bool CairoPdfPageWriter::pdf_end_document() {
  if (!m_context) return false;
  const bool ok = m_context->close();
  // Dropped even when closing fails, so the writer can begin another document.
  m_context.reset();
  return ok;
}
