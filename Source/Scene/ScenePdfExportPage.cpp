/*
 * Fulfils the export page interface by forwarding each call to the process-wide PDF primitives, so
 * readiness, give-up polling, mapping and drawing all share that one locked page state. Lengths
 * are formatted through the unit system, with false as its first argument.
 */
#include "Scene/ScenePdfExportPage.h"

#include "Model/Units/UnitSystem.h"
#include "Scene/PdfDrawing.h"

bool ScenePdfExportPage::page_ready() const { return pdf_has_open_page(); }

bool ScenePdfExportPage::giving_up() const { return pdf_giving_up(); }

// Origin then scale, each under its own lock, so a primitive running between the two calls sees
// the new origin with the old scale.
void ScenePdfExportPage::set_plan_mapping(const glm::vec2& origin, float scale) {
  pdf_set_plan_origin(origin);
  pdf_set_plan_scale(scale);
}

void ScenePdfExportPage::draw_page_line(const glm::vec2& from, const glm::vec2& to) {
  pdf_draw_page_line(from, to);
}

float ScenePdfExportPage::draw_page_text(const std::string& text, const glm::vec2& at, bool centred,
                                         float size) {
  return pdf_draw_page_text(text, at, centred, size);
}

std::string ScenePdfExportPage::format_length(float metres) const {
  return UnitSystem::format_length(false, metres);
}
