/*
 * Lays out one line of text that may mix directions. FriBidi resolves each character's embedding
 * level, the line is cut into runs of one level, one face and one script, and the runs are sorted
 * into visual order and shaped with HarfBuzz along a pen measured in ems. The result holds each
 * run's placed glyphs for drawing, and a CaretMap that gives every character a left and right
 * edge, which caretX, offsetAt and spans use for carets, hit tests and selections. layoutLine
 * caches finished layouts by face file and text. visualForAtlas instead reorders and shapes the
 * characters themselves with FriBidi, line by line, so they can be drawn one at a time.
 */
#include "Platform/text/TextLayout.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>

#include "Platform/text/FontFace.h"

namespace platform::text {

namespace {

// Right-to-left letters, marks and embeddings all lie at U+0590 or above.
constexpr char32_t k_first_rtl = 0x0590;

// Arabic numbers and the right-to-left embedding, override and isolate marks count too, so a line
// holding only such digits or marks still takes the shaped path.
bool isRightToLeft(char32_t c) {
  if (c < k_first_rtl) return false;
  const FriBidiCharType type = fribidi_get_bidi_type(c);
  return FRIBIDI_IS_RTL(type) || type == FRIBIDI_TYPE_AN || type == FRIBIDI_TYPE_RLE ||
         type == FRIBIDI_TYPE_RLO || type == FRIBIDI_TYPE_RLI;
}

// The bidirectional levels of one paragraph, and whether it runs right to left.
struct Levels {
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiLevel> levels;
  FriBidiParType direction = FRIBIDI_PAR_LTR;
  bool ok = false;
};

// There is one type and one level per code point. Bracket types let paired brackets resolve to the
// same level. Empty text is ok without a FriBidi call; on failure ok is false and callers keep
// logical order.
Levels levelsOf(std::u32string_view text) {
  Levels out;
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
  out.types.resize(text.size());
  out.levels.assign(text.size(), 0);
  std::vector<FriBidiBracketType> brackets(text.size());
  fribidi_get_bidi_types(chars, n, out.types.data());
  fribidi_get_bracket_types(chars, n, out.types.data(), brackets.data());
  // The first strong character sets the paragraph's direction, as labels do.
  out.direction = FRIBIDI_PAR_ON;
  // The call writes the resolved direction back in place of ON.
  out.ok = text.empty() ||
           fribidi_get_par_embedding_levels_ex(out.types.data(), brackets.data(), n, &out.direction, out.levels.data()) != 0;
  return out;
}

// For each visual position, the character of `text` drawn there.
std::vector<FriBidiStrIndex> visualMap(const Levels& levels) {
  const std::size_t n = levels.levels.size();
  std::vector<FriBidiStrIndex> map(n);
  std::iota(map.begin(), map.end(), 0);
  if (n == 0 || !levels.ok) return map;
  // fribidi_reorder_line rewrites the levels it is given, so it works on a copy; on failure the
  // identity map keeps logical order. Example: levels 0, 1, 1 give the map 0, 2, 1.
  std::vector<FriBidiLevel> scratch = levels.levels;
  if (!fribidi_reorder_line(0, levels.types.data(), static_cast<FriBidiStrIndex>(n), 0, levels.direction,
                            scratch.data(), nullptr, map.data()))
    std::iota(map.begin(), map.end(), 0);
  return map;
}

bool odd(FriBidiLevel level) { return (level & 1) != 0; }

// Scripts that set a run apart; common characters (spaces, digits) and
// marks go with their neighbours.
hb_script_t scriptOf(char32_t c) {
  // Neutral scripts become HB_SCRIPT_INVALID, which the run builder reads as fitting any script.
  const hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), c);
  return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN ? HB_SCRIPT_INVALID
                                                                                                    : script;
}

std::shared_ptr<const LineLayout> makeLayout(const FontFace& face, std::string_view utf8) {
  auto layout = std::make_shared<LineLayout>();
  std::vector<std::size_t> offsets;
  const std::u32string text = decodeUtf8(utf8, &offsets);
  const std::size_t n = text.size();
  CaretMap& caret = layout->caret;
  // length is in bytes, and chars holds one entry per code point with the byte offset where that
  // code point starts; an empty line returns here with no runs.
  caret.length = utf8.size();
  caret.chars.resize(n);
  for (std::size_t i = 0; i < n; ++i) caret.chars[i].offset = offsets[i];
  if (n == 0) return layout;
  // Maps a code-point index to its byte offset, and the end index to the text's byte length.
  const auto byteOf = [&](std::size_t i) { return i < n ? offsets[i] : utf8.size(); };

  const Levels levels = levelsOf(text);
  caret.rtl_paragraph = levels.direction == FRIBIDI_PAR_RTL;

  // Logical runs: one level, one face, one script.
  struct Logical {
    std::size_t begin, end;
    const FontFace* face;
    hb_script_t script;
    std::size_t first_visual;
  };
  std::vector<Logical> runs;
  for (std::size_t i = 0; i < n; ++i) {
    const hb_script_t script = scriptOf(text[i]);
    // Spaces, digits and marks stay in the face of the run they follow
    // when it has them, so that a word's neighbours match it.
    const bool follows = !runs.empty() && script == HB_SCRIPT_INVALID &&
                         levels.levels[i] == levels.levels[runs.back().begin] && runs.back().face->hasGlyph(text[i]);
    const FontFace* drawn = follows ? runs.back().face : &face.faceFor(text[i]);
    if (!runs.empty()) {
      Logical& last = runs.back();
      const bool same_script = script == HB_SCRIPT_INVALID || last.script == HB_SCRIPT_INVALID || script == last.script;
      // A run grows while the level and face stay the same and the scripts agree, with a neutral
      // matching anything; a run that began neutral takes the first real script it meets. Example:
      // "12 abc" is one Latin run.
      if (levels.levels[i] == levels.levels[last.begin] && drawn == last.face && same_script) {
        if (last.script == HB_SCRIPT_INVALID) last.script = script;
        last.end = i + 1;
        continue;
      }
    }
    runs.push_back({i, i + 1, drawn, script, 0});
  }
  // A run of one level is drawn in one piece: its place is that of its
  // first character in the visual order.
  const std::vector<FriBidiStrIndex> map = visualMap(levels);
  std::vector<std::size_t> visual_of(n);
  // Inverts the map, so that visual_of[logical index] is that character's visual position; sorting
  // runs by their smallest position lists them left to right.
  for (std::size_t v = 0; v < n; ++v) visual_of[static_cast<std::size_t>(map[v])] = v;
  for (Logical& run : runs) {
    run.first_visual = n;
    for (std::size_t i = run.begin; i < run.end; ++i) run.first_visual = std::min(run.first_visual, visual_of[i]);
  }
  std::sort(runs.begin(), runs.end(), [](const Logical& a, const Logical& b) { return a.first_visual < b.first_visual; });

  hb_buffer_t* buffer = hb_buffer_create();
  double pen = 0;
  for (const Logical& run : runs) {
    const bool rtl = odd(levels.levels[run.begin]);
    hb_buffer_clear_contents(buffer);
    // The whole line as context, so that letters join across face changes.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(n),
                        static_cast<unsigned>(run.begin), static_cast<int>(run.end - run.begin));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (run.script != HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, run.script);
    hb_buffer_guess_segment_properties(buffer);
    // Left-to-right runs are shaped plain, so their widths equal the per-character sum that
    // textWidth uses; right-to-left runs keep kerning and ligatures.
    run.face->shape(buffer, !rtl);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    // Converts font units to ems, so every position in the layout is per unit of font size.
    const double unit = 1.0 / run.face->unitsPerEm();

    GlyphRun out;
    out.file = run.face->file();
    out.rtl = rtl;
    out.begin = byteOf(run.begin);
    out.end = byteOf(run.end);
    out.x = pen;
    // Each cluster's stretch, by its first character.
    std::map<std::size_t, std::pair<double, double>> clusters;
    for (unsigned g = 0; g < count; ++g) {
      const std::size_t cluster = infos[g].cluster;
      // A glyph's x is the pen plus HarfBuzz's offset, measured along the whole line rather than
      // from the run's start; y stays as HarfBuzz gives it, upward, and the drawer flips it.
      out.glyphs.push_back({infos[g].codepoint, pen + positions[g].x_offset * unit, positions[g].y_offset * unit,
                            byteOf(cluster)});
      const double advance = positions[g].x_advance * unit;
      // Glyphs of one cluster may be apart, so each cluster keeps the lowest and highest pen
      // positions it covers.
      auto [it, added] = clusters.try_emplace(cluster, pen, pen + advance);
      if (!added) {
        it->second.first = std::min(it->second.first, pen);
        it->second.second = std::max(it->second.second, pen + advance);
      }
      pen += advance;
    }
    out.advance = pen - out.x;
    layout->runs.push_back(std::move(out));

    // A cluster's characters share its stretch, in the run's direction.
    for (auto it = clusters.begin(); it != clusters.end(); ++it) {
      const std::size_t first = it->first;
      const auto next = std::next(it);
      // Keys ascend in logical order, so a cluster's characters reach up to the next key or to the
      // run's end.
      const std::size_t last = next == clusters.end() ? run.end : next->first;
      const double from = it->second.first, to = it->second.second;
      // The cluster's width is split evenly, and in a right-to-left run the first character takes
      // the right-hand share. Example: a two-character cluster from 10 to 16 gives shares of 3,
      // with the first character at 13..16 and the second at 10..13.
      const double share = (to - from) / static_cast<double>(last - first);
      for (std::size_t i = first; i < last; ++i) {
        const double k = static_cast<double>(i - first);
        CaretMap::Char& c = caret.chars[i];
        c.rtl = rtl;
        c.left = rtl ? to - (k + 1) * share : from + k * share;
        c.right = c.left + share;
      }
    }
  }
  hb_buffer_destroy(buffer);
  layout->advance = pen;
  caret.advance = pen;
  return layout;
}

}  // namespace

bool hasRightToLeft(std::string_view utf8) {
  // A lead byte of 0xD6 or more starts U+0580 and above; anything less is
  // left to right and needs no decoding.
  if (std::none_of(utf8.begin(), utf8.end(), [](char b) { return static_cast<unsigned char>(b) >= 0xD6; }))
    return false;
  return hasRightToLeft(decodeUtf8(utf8));
}

bool hasRightToLeft(std::u16string_view utf16) {
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c < k_first_rtl) continue;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    if (isRightToLeft(c)) return true;
  }
  return false;
}

bool hasRightToLeft(std::u32string_view text) { return std::any_of(text.begin(), text.end(), isRightToLeft); }

double CaretMap::caretX(std::size_t offset) const {
  if (chars.empty()) return 0;
  const double start = rtl_paragraph ? advance : 0.0;
  const double end = rtl_paragraph ? 0.0 : advance;
  auto leading = [](const Char& c) { return c.rtl ? c.right : c.left; };
  auto trailing = [](const Char& c) { return c.rtl ? c.left : c.right; };
  // offset is a byte offset, and i finds the first character starting at or after it. The caret
  // takes the trailing edge of the character before it when that character runs with the
  // paragraph, and otherwise the leading edge of the character after it. At either end, a
  // character running against the paragraph sends the caret to the paragraph's start or end edge.
  std::size_t i = 0;
  while (i < chars.size() && chars[i].offset < offset) ++i;
  if (i == 0) return chars[0].rtl == rtl_paragraph ? leading(chars[0]) : start;
  const Char& before = chars[i - 1];
  if (i == chars.size()) return before.rtl == rtl_paragraph ? trailing(before) : end;
  if (before.rtl == rtl_paragraph) return trailing(before);
  return leading(chars[i]);
}

std::size_t CaretMap::offsetAt(double x) const {
  // On a character: before or after it, by the half it is in.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const Char& c = chars[i];
    if (x < c.left || x >= c.right) continue;
    // x is in the layout's ems. For a right-to-left character, the first half is its right half.
    const bool first_half = c.rtl ? x >= (c.left + c.right) / 2 : x < (c.left + c.right) / 2;
    return first_half ? c.offset : (i + 1 < chars.size() ? chars[i + 1].offset : length);
  }
  // Beside the line: the nearest caret.
  std::size_t best = 0;
  double distance = std::abs(caretX(0) - x);
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    const std::size_t offset = i < chars.size() ? chars[i].offset : length;
    if (const double d = std::abs(caretX(offset) - x); d < distance) best = offset, distance = d;
  }
  return best;
}

std::vector<std::pair<double, double>> CaretMap::spans(std::size_t from, std::size_t to) const {
  std::vector<std::pair<double, double>> boxes;
  for (const Char& c : chars) {
    // A character is picked when its starting byte lies in [from, to); zero-width characters add
    // no box.
    if (c.offset >= from && c.offset < to && c.right > c.left) boxes.emplace_back(c.left, c.right);
  }
  std::sort(boxes.begin(), boxes.end());
  std::vector<std::pair<double, double>> merged;
  for (const auto& box : boxes) {
    // Boxes that touch within a small tolerance are merged, so adjacent characters give one span,
    // while a mixed-direction selection may give several.
    if (!merged.empty() && box.first <= merged.back().second + 1e-6) {
      merged.back().second = std::max(merged.back().second, box.second);
    } else {
      merged.push_back(box);
    }
  }
  return merged;
}

std::shared_ptr<const LineLayout> layoutLine(const FontFace& face, std::string_view utf8) {
  // Lines are measured again and again while the screens lay out.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const LineLayout>, std::less<>> kept;
  constexpr std::size_t k_kept = 1024;
  // The NUL separator keeps the file and the text apart, so that no other file and text join into
  // the same key.
  std::string key = face.file();
  key += '\0';
  key += utf8;
  {
    std::lock_guard lock(mutex);
    if (auto it = kept.find(key); it != kept.end()) return it->second;
  }
  // The layout is made outside the lock, so other lines are not held up. Two threads making the
  // same line each return their own layout, and emplace keeps whichever was stored first.
  std::shared_ptr<const LineLayout> made = makeLayout(face, utf8);
  std::lock_guard lock(mutex);
  // At the limit the whole cache is dropped at once; layouts already handed out stay alive through
  // their shared pointers.
  if (kept.size() >= k_kept) kept.clear();
  kept.emplace(std::move(key), made);
  return made;
}

std::u32string visualForAtlas(std::u32string_view text, std::vector<std::size_t>* source, std::vector<bool>* rtl,
                              std::vector<bool>* rtl_paragraphs) {
  std::u32string out;
  out.reserve(text.size());
  if (source) source->clear();
  if (rtl) rtl->assign(text.size(), false);
  if (rtl_paragraphs) rtl_paragraphs->clear();
  std::size_t start = 0;
  // The <= lets a trailing newline yield a final empty line, and lets empty text yield one
  // paragraph; each line is resolved as a paragraph of its own.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(U'\n', start), text.size());
    std::u32string line(text.substr(start, end - start));
    const auto n = static_cast<FriBidiStrIndex>(line.size());
    const Levels levels = levelsOf(line);
    if (rtl_paragraphs) rtl_paragraphs->push_back(levels.direction == FRIBIDI_PAR_RTL);
    if (levels.ok && n > 0) {
      // Arabic letters take the form their neighbours give them, as
      // presentation-form characters; mirrored brackets in right-to-left runs.
      std::vector<FriBidiArabicProp> joining(line.size());
      auto* chars = reinterpret_cast<FriBidiChar*>(line.data());
      fribidi_get_joining_types(chars, n, joining.data());
      fribidi_join_arabic(levels.types.data(), n, levels.levels.data(), joining.data());
      // Shaping rewrites line in place with presentation forms and mirrored brackets, after the
      // levels were taken from the unshaped characters; a letter merged into a ligature becomes
      // FRIBIDI_CHAR_FILL.
      fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAGS_ARABIC, levels.levels.data(), n, joining.data(),
                    chars);
    }
    const std::vector<FriBidiStrIndex> map = visualMap(levels);
    for (std::size_t v = 0; v < line.size(); ++v) {
      const auto i = static_cast<std::size_t>(map[v]);
      const char32_t c = line[i];
      // A letter a ligature took in, and the marks that only steer the order.
      if (c == FRIBIDI_CHAR_FILL || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
          (c >= 0x2066 && c <= 0x2069))
        continue;
      out.push_back(c);
      // source records each output character's index in the input text. A dropped character has no
      // entry, and each newline maps to its own position.
      if (source) source->push_back(start + i);
    }
    if (rtl) {
      // rtl is indexed by input position, and it is false for every character of a line whose
      // levels failed.
      for (std::size_t i = 0; i < line.size(); ++i) (*rtl)[start + i] = levels.ok && odd(levels.levels[i]);
    }
    if (end == text.size()) break;
    out.push_back(U'\n');
    if (source) source->push_back(end);
    start = end + 1;
  }
  return out;
}

}  // namespace platform::text
