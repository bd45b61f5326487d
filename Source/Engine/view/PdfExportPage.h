#pragma once
// The PDF page the view controller draws the export scene into. The plan
// scene implements it over its PDF drawing primitives (pdf_has_open_page,
// pdf_set_plan_origin and pdf_set_plan_scale, pdf_draw_page_line,
// pdf_draw_page_text) and the unit system; nodes draw their own part through
// `IVisual::draw_pdf`. Page points have their origin at the top left of a
// 612 x 792 page, y downwards.
#include <string>

#include <glm/vec2.hpp>

class PdfExportPage {
 public:
  virtual ~PdfExportPage() = default;
  // A page is open to draw into (and nothing has failed so far, where the
  // page can tell).
  virtual bool page_ready() const = 0;
  // The export is given up (the application ends): the drawing stops
  // between its items.
  virtual bool giving_up() const { return false; }
  // The plan point drawn at the page centre and the points per metre, used
  // by every plan drawing that follows.
  virtual void set_plan_mapping(const glm::vec2& origin, float scale) = 0;
  virtual void draw_page_line(const glm::vec2& from, const glm::vec2& to) = 0;
  // Returns the text's height.
  virtual float draw_page_text(const std::string& text, const glm::vec2& at, bool centred, float size) = 0;
  // A length in the user's units, as labels show it.
  virtual std::string format_length(float metres) const = 0;
};
