#pragma once
// Lines holding right-to-left text (Hebrew, Arabic): ordered by the Unicode
// bidirectional algorithm (FriBidi) and shaped (HarfBuzz over the FreeType
// faces), so that each run reads in its own direction and Arabic letters
// join. Text with no right-to-left character never comes here: it is laid
// out one character after another, as it always was.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::text {

class FontFace;

// True when the text holds a character of a right-to-left script or a
// right-to-left mark or embedding: only then is it ordered and shaped.
bool hasRightToLeft(std::string_view utf8);
bool hasRightToLeft(std::u16string_view utf16);
bool hasRightToLeft(std::u32string_view text);

// Where the caret goes in a laid-out line: each character's box, in the
// order of the text. Distances are along the line from its drawn left end.
struct CaretMap {
  struct Char {
    std::size_t offset = 0;  // of its first byte (UTF-8) or unit
    double left = 0, right = 0;
    bool rtl = false;  // drawn right to left
  };
  std::vector<Char> chars;
  std::size_t length = 0;  // bytes (or units) of the line
  double advance = 0;
  bool rtl_paragraph = false;

  // The caret before the character at `offset` (the line's length: after
  // the last). At the meeting of two directions it stands where a character
  // of the paragraph's direction typed there would go.
  double caretX(std::size_t offset) const;
  // The offset whose caret is nearest to a click at x.
  std::size_t offsetAt(double x) const;
  // The stretches [x0, x1] that show the text [from, to), left to right.
  std::vector<std::pair<double, double>> spans(std::size_t from, std::size_t to) const;
};

// One glyph of a shaped run: its index in the run's face and where its
// origin goes, in ems (font size 1) from the line's left end, y up.
struct PlacedGlyph {
  unsigned index = 0;
  double x = 0, y = 0;
  std::size_t cluster = 0;  // byte offset in the line of the text it shows
};

// Consecutive characters of one direction drawn by one face.
struct GlyphRun {
  std::string file;  // the face's font file
  bool rtl = false;
  std::size_t begin = 0, end = 0;  // bytes of the line
  double x = 0, advance = 0;       // ems
  std::vector<PlacedGlyph> glyphs;  // left to right
};

struct LineLayout {
  std::vector<GlyphRun> runs;  // left to right
  double advance = 0;          // ems
  CaretMap caret;              // in ems
};

// One line of UTF-8 text (no line feed) in the face, characters it lacks in
// its fallbacks, at font size 1. Kept for later calls with the same text.
std::shared_ptr<const LineLayout> layoutLine(const FontFace& face, std::string_view utf8);

// For the plan's labels, whose atlas holds one image per character: each
// line of the text ('\n' apart) in the order it is drawn left to right, with
// Arabic letters as their joined presentation forms (FriBidi). `source`
// gets, for each character of the result, the index in `text` it shows;
// `rtl` gets, for each character of `text`, whether it runs right to left;
// `rtl_paragraphs` whether each line's paragraph does.
std::u32string visualForAtlas(std::u32string_view text, std::vector<std::size_t>* source = nullptr,
                              std::vector<bool>* rtl = nullptr, std::vector<bool>* rtl_paragraphs = nullptr);

}  // namespace platform::text
