#pragma once
// The export page of the view controller, drawn through the plan scene's PDF
// primitives and labelled in the user's units.
#include "Engine/view/PdfExportPage.h"

class ScenePdfExportPage : public PdfExportPage {
 public:
  bool page_ready() const override;
  bool giving_up() const override;
  void set_plan_mapping(const glm::vec2& origin, float scale) override;
  void draw_page_line(const glm::vec2& from, const glm::vec2& to) override;
  float draw_page_text(const std::string& text, const glm::vec2& at, bool centred, float size) override;
  std::string format_length(float metres) const override;
};
