#include "Platform/text/CairoFont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/foundation/Utf8.h"
#include "Platform/text/FontFace.h"
#include "Platform/text/TextLayout.h"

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

std::vector<Run> runsOf(std::string_view family, std::string_view drawable) {
  std::vector<Run> runs;
  const std::shared_ptr<FontFace> face = FontFace::named(family);
  cairo_font_face_t* own = face ? cairoFontFaceForFile(face->file()) : nullptr;
  for (char32_t c : decodeUtf8(drawable)) {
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
void forEachRun(cairo_t* cr, std::string_view family, std::string_view drawable, Each each) {
  cairo_font_face_t* before = cairo_font_face_reference(cairo_get_font_face(cr));
  for (const Run& run : runsOf(family, drawable)) {
    cairo_set_font_face(cr, run.face ? run.face : before);
    each(run.text);
  }
  cairo_set_font_face(cr, before);
  cairo_font_face_destroy(before);
}

// A line with right-to-left text, ordered and shaped: each run's glyphs at
// their places from the current point, with the text each shows, so that a
// PDF carries the words in the order they are read. Draws (or appends to the
// path) only when `draw`; returns the advance in user space. The text is
// drawable (see drawableUtf8): clusters name its bytes.
double shapedLine(cairo_t* cr, std::string_view family, std::string_view utf8, bool draw, bool as_path) {
  const std::shared_ptr<FontFace> face = FontFace::named(family);
  if (!face) return 0;
  const std::shared_ptr<const LineLayout> layout = layoutLine(*face, utf8);
  // Ems to user space through the font's matrix (its size, any slant).
  cairo_matrix_t font;
  cairo_get_font_matrix(cr, &font);
  double advance_x = layout->advance, advance_y = 0;
  cairo_matrix_transform_distance(&font, &advance_x, &advance_y);
  if (!draw) return advance_x;
  double x0 = 0, y0 = 0;
  if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
  cairo_font_face_t* before = cairo_font_face_reference(cairo_get_font_face(cr));
  for (const GlyphRun& run : layout->runs) {
    cairo_font_face_t* drawn = cairoFontFaceForFile(run.file);
    cairo_set_font_face(cr, drawn ? drawn : before);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(run.glyphs.size());
    for (const PlacedGlyph& g : run.glyphs) {
      double dx = g.x, dy = -g.y;
      cairo_matrix_transform_distance(&font, &dx, &dy);
      glyphs.push_back({g.index, x0 + dx, y0 + dy});
    }
    if (glyphs.empty()) continue;
    if (as_path) {
      cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
      continue;
    }
    // Glyphs and clusters in the order of the text (cairo checks clusters
    // front to back even when told they run backward): a right-to-left run's
    // glyphs, placed where they are, listed from its last glyph.
    std::vector<const PlacedGlyph*> order;
    for (const PlacedGlyph& g : run.glyphs) order.push_back(&g);
    std::vector<cairo_glyph_t> listed = glyphs;
    if (run.rtl) {
      std::reverse(order.begin(), order.end());
      std::reverse(listed.begin(), listed.end());
    }
    std::vector<cairo_text_cluster_t> clusters;
    std::vector<std::size_t> starts;
    for (std::size_t g = 0; g < order.size(); ++g) {
      if (g > 0 && order[g]->cluster == order[g - 1]->cluster) {
        ++clusters.back().num_glyphs;
        continue;
      }
      starts.push_back(order[g]->cluster);
      clusters.push_back({0, 1});
    }
    for (std::size_t k = 0; k < clusters.size(); ++k)
      clusters[k].num_bytes = static_cast<int>((k + 1 < starts.size() ? starts[k + 1] : run.end) - starts[k]);
    const std::string_view text = utf8.substr(starts.front(), run.end - starts.front());
    cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), listed.data(), static_cast<int>(listed.size()),
                           clusters.data(), static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
  }
  cairo_set_font_face(cr, before);
  cairo_font_face_destroy(before);
  // As showing text does: the current point after the line.
  cairo_move_to(cr, x0 + advance_x, y0 + advance_y);
  return advance_x;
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

// Every line cairo draws or measures passes here first: cairo refuses
// malformed text and noncharacters, and a context that refused text draws
// nothing more.
void showText(cairo_t* cr, std::string_view family, std::string_view utf8) {
  const std::string text = drawableUtf8(utf8);
  if (hasRightToLeft(text)) {
    shapedLine(cr, family, text, true, false);
    return;
  }
  forEachRun(cr, family, text, [cr](const std::string& run) { cairo_show_text(cr, run.c_str()); });
}

void appendTextPath(cairo_t* cr, std::string_view family, std::string_view utf8) {
  const std::string text = drawableUtf8(utf8);
  if (hasRightToLeft(text)) {
    shapedLine(cr, family, text, true, true);
    return;
  }
  forEachRun(cr, family, text, [cr](const std::string& run) { cairo_text_path(cr, run.c_str()); });
}

double textAdvance(cairo_t* cr, std::string_view family, std::string_view utf8) {
  const std::string text = drawableUtf8(utf8);
  if (hasRightToLeft(text)) return shapedLine(cr, family, text, false, false);
  double advance = 0;
  forEachRun(cr, family, text, [cr, &advance](const std::string& run) {
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, run.c_str(), &extents);
    advance += extents.x_advance;
  });
  return advance;
}

}  // namespace platform::text
