#include "Platform/text/CairoFont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <string>

#include "Platform/text/FontFace.h"

namespace platform::text {

namespace {

cairo_font_face_t* makeFace(const std::string& file) {
  if (file.empty()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
  FcPatternAddInteger(pattern, FC_INDEX, 0);
  cairo_font_face_t* made = cairo_ft_font_face_create_for_pattern(pattern);
  FcPatternDestroy(pattern);
  if (cairo_font_face_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(made);
    return nullptr;
  }
  return made;
}

}  // namespace

cairo_font_face_t* cairoFontFace(std::string_view family) {
  // By file: every family that resolves to the same file shares one face.
  static std::mutex mutex;
  static std::map<std::string, cairo_font_face_t*> faces;
  const std::string file = fontFileFor(family);
  std::lock_guard lock(mutex);
  auto [it, added] = faces.try_emplace(file, nullptr);
  if (added) it->second = makeFace(file);
  return it->second;
}

void setUnhintedFontOptions(cairo_font_options_t* options) {
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
}

}  // namespace platform::text
