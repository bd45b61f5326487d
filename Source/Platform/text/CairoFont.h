#pragma once
// Cairo font faces of the pinned Helvetica-metric files, so that what cairo
// draws (interface, PDF pages) has the widths the text measurer reports.
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace platform::text {

// The process-wide face of a family name ("Helvetica", "Helvetica-Bold";
// see fontFileFor); null when no font file is found. Owned by this module.
cairo_font_face_t* cairoFontFace(std::string_view family);
// The same for a font file.
cairo_font_face_t* cairoFontFaceForFile(const std::string& file);

// Unhinted outlines and metrics: the advances match FontFace::advance.
void setUnhintedFontOptions(cairo_font_options_t* options);

// One line of UTF-8 text in the family's face at the context's font size,
// from its current point on, which it advances. Each character the face
// lacks comes from the installed font that FontFace measures it with, as
// the text system falls back; malformed bytes and noncharacters show as
// U+FFFD (see drawableUtf8), so that the context stays usable. Without a
// face for the family the context's own font draws it all. The context's
// font face is left as it was.
void showText(cairo_t* cr, std::string_view family, std::string_view utf8);
// The same outlines appended to the path.
void appendTextPath(cairo_t* cr, std::string_view family, std::string_view utf8);
// How far showText advances.
double textAdvance(cairo_t* cr, std::string_view family, std::string_view utf8);

}  // namespace platform::text
