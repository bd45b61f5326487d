#pragma once
// Cairo font faces of the pinned Helvetica-metric files, so that what cairo
// draws (interface, PDF pages) has the widths the text measurer reports.
#include <string_view>

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace platform::text {

// The process-wide face of a family name ("Helvetica", "Helvetica-Bold";
// see fontFileFor); null when no font file is found. Owned by this module.
cairo_font_face_t* cairoFontFace(std::string_view family);

// Unhinted outlines and metrics: the advances match FontFace::advance.
void setUnhintedFontOptions(cairo_font_options_t* options);

}  // namespace platform::text
