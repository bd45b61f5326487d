/*
 * Finds the font file behind a family name, loads it into FreeType, and answers width, glyph and
 * bitmap questions about characters, handing any character the face lacks to a fallback face that
 * fontconfig picks. Faces are made through load, which fills an Impl with the FreeType handles and
 * per-em metrics. named and fallbackFaceFor keep process-wide caches of faces under one shared
 * mutex, while each face's own mutex guards its FreeType face. Advances and widths are scaled from
 * font units per em, and the HarfBuzz shaper is built on first use. The UTF-8 decoder at the end
 * turns malformed bytes and noncharacters into U+FFFD, so that widths, layout and drawing all see
 * the same code points.
 */
#include "Platform/text/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "Platform/foundation/Utf8.h"
#include "Platform/text/TextLayout.h"

namespace platform::text {

namespace {

constexpr const char* k_pinned_regular = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char* k_pinned_bold = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf";
// Upper bound on the pixel size renderCharacter accepts; anything larger yields an empty bitmap.
constexpr unsigned k_largest_size = 1024;

// Takes a signed 64-bit value, so a negative int32 code from renderCharacter fails the range check
// instead of turning into a large code point.
bool isScalarValue(std::int64_t c) { return c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// Line feeds, tabs and the other controls draw nothing and take no room.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// A fontconfig pattern with the configuration's and the defaults'
// substitutions made, as a match or a sort wants it; null without one.
FcPattern* substitutedPattern(const char* pattern_text, char32_t needed = 0) {
  // The pattern returned is the caller's to destroy with FcPatternDestroy; if fontconfig cannot
  // start, the result is null.
  if (!FcInit()) return nullptr;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
  if (!pattern) return nullptr;
  // With a character given, the pattern asks for fonts that cover it.
  if (needed) {
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, needed);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
  }
  // Configuration rules run before the defaults fill what is still unset, which is the order
  // fontconfig expects before FcFontMatch or FcFontSort.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

std::string fontconfigMatch(const char* pattern_text) {
  FcPattern* pattern = substitutedPattern(pattern_text);
  if (!pattern) return {};
  FcResult result = FcResultNoMatch;
  // FcFontMatch returns the best font it has even when none carries the family asked for, so the
  // file found may belong to another family.
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// The installed fonts that have the character, the best for sans-serif
// text (bold text: bold faces) first.
std::vector<std::string> fontconfigFilesWith(char32_t needed, bool bold) {
  std::vector<std::string> files;
  FcPattern* pattern = substitutedPattern(bold ? "sans-serif:bold" : "sans-serif", needed);
  if (!pattern) return files;
  FcResult result = FcResultNoMatch;
  // Trimming drops fonts that add no coverage beyond those sorted before them; the loop still
  // checks each remaining font's character set for the needed character.
  if (FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result)) {
    for (int i = 0; i < sorted->nfont; ++i) {
      FcChar8* path = nullptr;
      FcCharSet* covered = nullptr;
      if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &path) == FcResultMatch && path &&
          FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &covered) == FcResultMatch &&
          FcCharSetHasChar(covered, needed))
        files.emplace_back(reinterpret_cast<const char*>(path));
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pattern);
  return files;
}

// Guards the cache in named and both fallback caches.
std::mutex& sharedFacesMutex() {
  static std::mutex mutex;
  return mutex;
}

// A face for a character the pinned font lacks, shared by every face of
// that weight: the first font fontconfig offers for it that FreeType can
// scale (colour bitmap fonts cannot be); a bold one for bold text where one
// has the character.
std::shared_ptr<FontFace> fallbackFaceFor(char32_t c, const std::string& primary_file, bool bold) {
  // Both maps live as long as the process. A character with no usable font is stored as null too,
  // so fontconfig is asked once per character and weight. by_file lets characters that land in the
  // same font share one loaded face, and a file that failed to load stays null and is skipped.
  static std::map<std::pair<char32_t, bool>, std::shared_ptr<FontFace>> by_char;
  static std::map<std::string, std::shared_ptr<FontFace>> by_file;
  std::lock_guard lock(sharedFacesMutex());
  if (auto it = by_char.find({c, bold}); it != by_char.end()) return it->second;
  std::shared_ptr<FontFace> face;
  for (const std::string& file : fontconfigFilesWith(c, bold)) {
    // The primary face already lacks the character, so its own file is never taken as its
    // fallback.
    if (file == primary_file) continue;
    auto [cached, added] = by_file.try_emplace(file);
    if (added) cached->second = FontFace::load(file);
    if ((face = cached->second)) break;
  }
  by_char[{c, bold}] = face;
  return face;
}

}  // namespace

std::string fontFileFor(std::string_view family) {
  // Case-sensitive substring test: "Helvetica-Bold" picks the bold file, while "helvetica-bold"
  // picks the regular one.
  const bool bold = family.find("Bold") != std::string_view::npos;
  const char* pinned = bold ? k_pinned_bold : k_pinned_regular;
  std::error_code ec;
  // This runs on every call. The error_code overload does not throw on a filesystem failure; it
  // returns false, so the pinned file counts as missing.
  if (std::filesystem::is_regular_file(pinned, ec)) return pinned;
  std::string file = fontconfigMatch(bold ? "Nimbus Sans:bold" : "Nimbus Sans");
  if (file.empty()) file = fontconfigMatch(bold ? "Helvetica:bold" : "Helvetica");
  return file;
}

// Holds the FreeType library and face that each FontFace owns alone, released in reverse order by
// the destructor, along with per-em metrics and the lazily made shaper.
struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double units_per_em = 1000;
  bool bold = false;
  LineMetrics unit_metrics;  // at size 1
  unsigned set_size = 0;     // pixel size last given to FreeType
  hb_font_t* shaper = nullptr;  // made on first use, in font units

  ~Impl() {
    if (shaper) hb_font_destroy(shaper);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Reads the advance in raw font units, so hinting and the current pixel size play no part; a
  // failed read counts as zero width. Example: 556 units in a 1000-unit em gives 0.556.
  double unitAdvance(FT_UInt index) const {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return double(advance) / units_per_em;
  }
};

FontFace::FontFace(std::unique_ptr<Impl> impl, std::string file) : m_impl(std::move(impl)), m_file(std::move(file)) {}

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::load(const std::string& file, std::string* error) {
  auto impl = std::make_unique<Impl>();
  const auto fail = [&](const char* why) -> std::shared_ptr<FontFace> {
    if (error) *error = std::string(why) + ": " + file;
    return nullptr;
  };
  // Each face gets its own FreeType library. On any failure the unique_ptr runs Impl's destructor
  // and releases whatever was made so far.
  if (FT_Init_FreeType(&impl->library) != 0) return fail("FreeType could not start");
  if (file.empty() || FT_New_Face(impl->library, file.c_str(), 0, &impl->face) != 0) {
    return fail("not a font file");
  }
  // Bitmap-only fonts and a zero em are refused, since every width here is divided by units per
  // em.
  if (!FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0) return fail("not a scalable font");
  const FT_Face face = impl->face;
  impl->units_per_em = face->units_per_EM;
  impl->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  impl->unit_metrics.ascender = face->ascender / impl->units_per_em;
  // FreeType's descender is negative below the baseline, so it is stored positive. The gap is
  // whatever the line height adds beyond ascender plus descender, and never less than zero.
  // Example: 1000 units, ascender 800, descender -200 and height 1150 give 0.8, 0.2 and 0.15.
  impl->unit_metrics.descender = -face->descender / impl->units_per_em;
  impl->unit_metrics.line_gap =
      std::max(0.0, (face->height - face->ascender + face->descender) / impl->units_per_em);
  return std::shared_ptr<FontFace>(new FontFace(std::move(impl), file));
}

std::shared_ptr<FontFace> FontFace::named(std::string_view family) {
  static std::map<std::string, std::shared_ptr<FontFace>, std::less<>> faces;
  // The file is resolved before the lock and on every call, so families that resolve to the same
  // file share one entry. A failed or empty file is cached as null, so its warning prints once.
  const std::string file = fontFileFor(family);
  std::lock_guard lock(sharedFacesMutex());
  if (auto it = faces.find(file); it != faces.end()) return it->second;
  std::string error = "no font file for " + std::string(family);
  std::shared_ptr<FontFace> face = file.empty() ? nullptr : load(file, &error);
  if (!face) std::fprintf(stderr, "[WARNING] FontFace::named %s\n", error.c_str());
  faces[file] = face;
  return face;
}

LineMetrics FontFace::lineMetrics(double size) const {
  const LineMetrics& unit = m_impl->unit_metrics;
  return {unit.ascender * size, unit.descender * size, unit.line_gap * size};
}

double FontFace::advance(char32_t c, double size) const {
  // Index 0 is the missing-glyph box. A value that is not a Unicode scalar takes that box's width
  // without looking for a fallback.
  if (isControl(c)) return 0;
  FT_UInt index = 0;
  {
    std::lock_guard lock(m_mutex);
    index = FT_Get_Char_Index(m_impl->face, c);
    if (index != 0 || !isScalarValue(c)) return m_impl->unitAdvance(index) * size;
  }
  // This face's lock is released first, because the fallback lookup takes the shared mutex and the
  // fallback's advance takes the fallback's own lock. Without a fallback, the missing-glyph box's
  // width is used.
  if (auto fallback = fallbackFaceFor(c, m_file, m_impl->bold)) return fallback->advance(c, size);
  std::lock_guard lock(m_mutex);
  return m_impl->unitAdvance(0) * size;
}

const std::string& FontFace::fileFor(char32_t c) const {
  if (isControl(c) || !isScalarValue(c)) return m_file;
  {
    std::lock_guard lock(m_mutex);
    if (FT_Get_Char_Index(m_impl->face, c) != 0) return m_file;
  }
  if (auto fallback = fallbackFaceFor(c, m_file, m_impl->bold)) return fallback->file();
  return m_file;
}

const FontFace& FontFace::faceFor(char32_t c) const {
  if (isControl(c) || !isScalarValue(c)) return *this;
  {
    std::lock_guard lock(m_mutex);
    if (FT_Get_Char_Index(m_impl->face, c) != 0) return *this;
  }
  if (auto fallback = fallbackFaceFor(c, m_file, m_impl->bold)) return *fallback;
  return *this;
}

bool FontFace::hasGlyph(char32_t c) const {
  std::lock_guard lock(m_mutex);
  return FT_Get_Char_Index(m_impl->face, c) != 0;
}

double FontFace::unitsPerEm() const { return m_impl->units_per_em; }

void FontFace::shape(hb_buffer_t* buffer, bool plain) const {
  // Turns off kerning and both ligature sets over the whole buffer; the count passed to hb_shape
  // must match this array's length.
  static const hb_feature_t k_plain[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
      {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
  };
  std::lock_guard lock(m_mutex);
  // Built on the first shape, under this face's lock. With the scale set to units per em, HarfBuzz
  // positions come out in font units, which callers divide by unitsPerEm.
  if (!m_impl->shaper) {
    // HarfBuzz reads the tables through the FreeType face and keeps it alive.
    hb_face_t* face = hb_ft_face_create_referenced(m_impl->face);
    m_impl->shaper = hb_font_create(face);
    hb_face_destroy(face);
    hb_ot_font_set_funcs(m_impl->shaper);
    const int upem = static_cast<int>(m_impl->units_per_em);
    hb_font_set_scale(m_impl->shaper, upem, upem);
  }
  hb_shape(m_impl->shaper, buffer, plain ? k_plain : nullptr, plain ? 3 : 0);
}

double FontFace::textWidth(std::string_view utf8, double size) const {
  // Left-to-right text sums the per-character advances, which equals the plain shaping makeLayout
  // gives those runs. Only text with right-to-left characters pays for a full layout, which is
  // then scaled from ems by size.
  if (hasRightToLeft(utf8)) return layoutLine(*this, utf8)->advance * size;
  double width = 0;
  for (char32_t c : decodeUtf8(utf8)) width += advance(c, size);
  return width;
}

GlyphBitmap FontFace::renderCharacter(std::int32_t code, unsigned size) const {
  GlyphBitmap bitmap;
  if (!isScalarValue(code) || size == 0 || size > k_largest_size) return bitmap;
  const auto c = static_cast<char32_t>(code);
  const LineMetrics metrics = lineMetrics(size);
  // The small subtraction stops floating error from adding a row: a height of 14.0000001 gives 14,
  // not 15.
  const int height = static_cast<int>(std::ceil(metrics.height() - 1e-6));

  // A character this face lacks is drawn by the fallback face on our line.
  std::shared_ptr<FontFace> fallback;
  {
    std::lock_guard lock(m_mutex);
    // Controls skip the fallback search; they get a blank bitmap one pixel wide and one line high.
    if (!isControl(c) && FT_Get_Char_Index(m_impl->face, c) == 0)
      fallback = fallbackFaceFor(c, m_file, m_impl->bold);
  }
  const FontFace& source = fallback ? *fallback : *this;

  // From here on the face that draws is locked, since the FreeType calls below change its size and
  // its glyph slot.
  std::lock_guard lock(source.m_mutex);
  Impl& impl = *source.m_impl;
  const FT_UInt index = isControl(c) ? 0 : FT_Get_Char_Index(impl.face, c);
  const double advance = isControl(c) ? 0.0 : impl.unitAdvance(index) * size;
  const int width = std::max(1, static_cast<int>(std::ceil(advance - 1e-6)));
  bitmap.width = static_cast<std::uint16_t>(width);
  bitmap.height = static_cast<std::uint16_t>(height);
  bitmap.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (isControl(c)) return bitmap;

  // The size is set only when it has changed. At 72 dpi with 26.6 fixed point (size times 64), one
  // point is one pixel. A failure here, in loading the glyph, or on a colour bitmap returns a
  // default empty bitmap, unlike the blank sized one given to controls.
  if (impl.set_size != size) {
    if (FT_Set_Char_Size(impl.face, 0, static_cast<FT_F26Dot6>(size) * 64, 72, 72) != 0) return {};
    impl.set_size = size;
  }
  if (FT_Load_Glyph(impl.face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return {};
  const FT_GlyphSlot slot = impl.face->glyph;
  const FT_Bitmap& ink = slot->bitmap;
  if (ink.pixel_mode != FT_PIXEL_MODE_GRAY && ink.pixel_mode != FT_PIXEL_MODE_MONO) return {};

  // The baseline row comes from this face's metrics even when the fallback draws, so every
  // character of a label shares one baseline. Rows and columns that fall outside the bitmap are
  // clipped.
  const int baseline = static_cast<int>(std::lround(metrics.line_gap / 2 + metrics.ascender));
  // Coverage is rescaled to 0..255: grey bitmaps with 256 levels map one to one, and a set mono
  // bit (read most significant bit first) becomes 255.
  const int max_grey = ink.pixel_mode == FT_PIXEL_MODE_GRAY ? std::max(1, int(ink.num_grays) - 1) : 1;
  for (unsigned row = 0; row < ink.rows; ++row) {
    const int y = baseline - slot->bitmap_top + static_cast<int>(row);
    if (y < 0 || y >= height) continue;
    const unsigned char* line = ink.buffer + static_cast<std::ptrdiff_t>(row) * ink.pitch;
    for (unsigned column = 0; column < ink.width; ++column) {
      const int x = slot->bitmap_left + static_cast<int>(column);
      if (x < 0 || x >= width) continue;
      int coverage = ink.pixel_mode == FT_PIXEL_MODE_GRAY ? line[column] : (line[column / 8] >> (7 - column % 8)) & 1;
      coverage = coverage * 255 / max_grey;
      // White premultiplied by its coverage: every channel equals alpha.
      std::uint8_t* pixel = &bitmap.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      std::fill(pixel, pixel + 4, static_cast<std::uint8_t>(coverage));
    }
  }
  return bitmap;
}

// Matches U+FDD0..U+FDEF and the last two code points of every plane, whose low 16 bits are FFFE
// or FFFF.
bool isNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

std::u32string decodeUtf8(std::string_view text) { return decodeUtf8(text, nullptr); }

std::string drawableUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : decodeUtf8(text)) platform::appendUtf8(out, c);
  return out;
}

// One offset is pushed per code point emitted, before its bytes are read, so the offsets line up
// with the result even where a replacement is made.
std::u32string decodeUtf8(std::string_view text, std::vector<std::size_t>* offsets) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (offsets) offsets->push_back(i);
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    // least is the smallest value each sequence length may encode, so overlong forms such as C0 80
    // for U+0000 are rejected below.
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
      // A stray continuation byte, or a lead byte that would start a sequence longer than four
      // bytes, is replaced one byte at a time.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    if (!ok || c < least || !isScalarValue(c) || isNoncharacter(c)) {
      out.push_back(0xFFFD);
      // A well-formed but refused sequence is skipped whole. A truncated one resumes at the byte
      // that broke it, so "\xE2\x82A" becomes U+FFFD followed by A.
      i = ok ? j : std::max(j, i + 1);
      continue;
    }
    out.push_back(c);
    i = j;
  }
  return out;
}

}  // namespace platform::text
