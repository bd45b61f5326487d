#include "Platform/text/CairoFont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/foundation/Utf8.h"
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

// Consecutive characters drawn by one face; a null face: the context's own.
struct Run {
  cairo_font_face_t* face = nullptr;
  std::string text;
};

std::vector<Run> runsOf(std::string_view family, std::string_view utf8) {
  std::vector<Run> runs;
  const std::shared_ptr<FontFace> face = FontFace::named(family);
  cairo_font_face_t* own = face ? cairoFontFaceForFile(face->file()) : nullptr;
  for (char32_t c : decodeUtf8(utf8)) {
    cairo_font_face_t* drawn = own;
    if (face && own) {
      if (const std::string& file = face->fileFor(c); file != face->file()) {
        if (cairo_font_face_t* other = cairoFontFaceForFile(file)) drawn = other;
      }
    }
    if (runs.empty() || runs.back().face != drawn) runs.push_back({drawn, {}});
    platform::appendUtf8(runs.back().text, c);
  }
  return runs;
}

// Runs each piece of text with its face set, then puts the context's face back.
template <class Each>
void forEachRun(cairo_t* cr, std::string_view family, std::string_view utf8, Each each) {
  cairo_font_face_t* before = cairo_font_face_reference(cairo_get_font_face(cr));
  for (const Run& run : runsOf(family, utf8)) {
    cairo_set_font_face(cr, run.face ? run.face : before);
    each(run.text);
  }
  cairo_set_font_face(cr, before);
  cairo_font_face_destroy(before);
}

}  // namespace

cairo_font_face_t* cairoFontFaceForFile(const std::string& file) {
  // Every family that resolves to the same file shares one face.
  static std::mutex mutex;
  static std::map<std::string, cairo_font_face_t*> faces;
  std::lock_guard lock(mutex);
  auto [it, added] = faces.try_emplace(file, nullptr);
  if (added) it->second = makeFace(file);
  return it->second;
}

cairo_font_face_t* cairoFontFace(std::string_view family) { return cairoFontFaceForFile(fontFileFor(family)); }

void setUnhintedFontOptions(cairo_font_options_t* options) {
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
}

void showText(cairo_t* cr, std::string_view family, std::string_view utf8) {
  forEachRun(cr, family, utf8, [cr](const std::string& text) { cairo_show_text(cr, text.c_str()); });
}

void appendTextPath(cairo_t* cr, std::string_view family, std::string_view utf8) {
  forEachRun(cr, family, utf8, [cr](const std::string& text) { cairo_text_path(cr, text.c_str()); });
}

double textAdvance(cairo_t* cr, std::string_view family, std::string_view utf8) {
  double advance = 0;
  forEachRun(cr, family, utf8, [cr, &advance](const std::string& text) {
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, text.c_str(), &extents);
    advance += extents.x_advance;
  });
  return advance;
}

}  // namespace platform::text
