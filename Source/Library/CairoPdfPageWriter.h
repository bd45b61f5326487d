#pragma once
// The PDF page through the platform's PDF context, for when no renderer
// shares the page (tools, tests, a headless export).
#include <functional>
#include <memory>

#include "Library/ProjectServices.h"
#include "Platform/pdf/PdfContext.h"

class CairoPdfPageWriter : public PdfPageWriter {
 public:
  void pdf_give_up_when(std::function<bool()> check) override { m_give_up = std::move(check); }
  bool pdf_begin_document(const std::string& path) override;
  void pdf_begin_page() override;
  float pdf_draw_page_text(const std::string& text, float x, float y, bool centred, float fontSize) override;
  float pdf_measure_page_text(const std::string& text, float fontSize) override;
  void pdf_draw_page_line(float x1, float y1, float x2, float y2) override;
  bool pdf_end_document() override;

 private:
  std::unique_ptr<platform::pdf::PdfContext> m_context;
  std::function<bool()> m_give_up;
};
