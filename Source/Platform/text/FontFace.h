#pragma once
// Our stand-in for the system's text drawing: FreeType faces of the
// Helvetica-metric fonts (Nimbus Sans), text widths, and one character drawn
// white on clear into an RGBA bitmap, as a label would draw it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct hb_buffer_t;

namespace platform::text {

// The file behind a family name the screens use ("Helvetica",
// "Helvetica-Bold"; any other name is taken as the regular face). The pinned
// Nimbus Sans files come first so that metrics are the same on every machine;
// fontconfig is asked only when they are missing. Empty when nothing is found.
std::string fontFileFor(std::string_view family);

// Vertical metrics of one line at a size, in points (1 point = 1 pixel).
struct LineMetrics {
  double ascender = 0;   // above the baseline
  double descender = 0;  // below the baseline, positive
  double line_gap = 0;
  double height() const { return ascender + descender + line_gap; }
};

// One character drawn white on clear: premultiplied RGBA bytes, rows top first.
struct GlyphBitmap {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4
  bool empty() const { return width == 0 || height == 0; }
};

class FontFace {
 public:
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // The face in the file, or null with the reason in `error`.
  static std::shared_ptr<FontFace> load(const std::string& file, std::string* error = nullptr);
  // The process-wide face of a family name (see fontFileFor); null when no
  // font can be loaded, with one line on standard error.
  static std::shared_ptr<FontFace> named(std::string_view family);

  const std::string& file() const { return m_file; }
  LineMetrics lineMetrics(double size) const;
  // Horizontal advance of a code point, from the fallback face for one this
  // face lacks; control characters advance nothing.
  double advance(char32_t c, double size) const;
  // The file of the face that draws the character: this face's own, or
  // the fallback's for a character it lacks when an installed font has it.
  // Fallback faces live as long as the process, and so does the name.
  const std::string& fileFor(char32_t c) const;
  // The face that draws the character: this one, or the fallback for one it
  // lacks (which lives as long as the process).
  const FontFace& faceFor(char32_t c) const;
  // Whether this face itself has a glyph for the character.
  bool hasGlyph(char32_t c) const;
  // Width of one line of UTF-8 text (malformed bytes count as U+FFFD); a
  // line with right-to-left text is measured as it is shaped.
  double textWidth(std::string_view utf8, double size) const;
  // Shapes the buffer with HarfBuzz over this face, positions in font units
  // (see unitsPerEm). `plain`: no kerning or ligatures, so that left-to-right
  // runs keep the advances of one character after another.
  void shape(hb_buffer_t* buffer, bool plain) const;
  double unitsPerEm() const;

  // The character as a label of its own size draws it: ceil(advance) wide
  // (at least one pixel) and ceil(line height) high, baseline below half the
  // line gap and the ascender. Characters the face lacks come from a
  // fontconfig fallback when there is one. Empty for sizes of 0 or above
  // 1024 and for values that are not Unicode scalar values.
  GlyphBitmap renderCharacter(std::int32_t c, unsigned size) const;

 private:
  struct Impl;
  explicit FontFace(std::unique_ptr<Impl> impl, std::string file);

  std::unique_ptr<Impl> m_impl;
  std::string m_file;
  mutable std::mutex m_mutex;  // FreeType faces are not safe to share between threads
};

// Code points set aside never to be characters (U+FFFE, U+FDD0...): cairo
// refuses text holding one, and its context then draws nothing more.
bool isNoncharacter(char32_t c);

// Decodes UTF-8 into code points; malformed sequences and noncharacters
// (U+FFFE, U+FDD0...) become U+FFFD, as they are shown.
std::u32string decodeUtf8(std::string_view text);
// The same, with the byte offset where each code point starts.
std::u32string decodeUtf8(std::string_view text, std::vector<std::size_t>* offsets);
// The text as it is drawn, in UTF-8: what decodeUtf8 replaces is U+FFFD.
// Stored names keep their bytes; only what is drawn or written as PDF text
// goes through this.
std::string drawableUtf8(std::string_view text);

}  // namespace platform::text
