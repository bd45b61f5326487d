/*
 * Holds the UTF-8 offset helpers and the text-measuring defaults that the editing code relies on.
 * utf8Floor, utf8Next and utf8Prev step byte offsets by whole code points. The default caretX,
 * offsetAtX and spansOf methods of TextMeasurer are all built on the subclass's widthOfText.
 * setTextMeasurer stores a process-wide measurer, and textMeasurer falls back to a fixed-width one
 * while none is set.
 */
#include "Platform/ui/Text.h"

#include <algorithm>

#include "Platform/ui/TextField.h"

namespace ui {

namespace {

// A function-local static, so the slot exists before any caller installs or reads a measurer; it
// starts null.
std::shared_ptr<const TextMeasurer>& installedMeasurer() {
  static std::shared_ptr<const TextMeasurer> measurer;
  return measurer;
}

// UTF-8 continuation bytes have the top bits 10; every other byte starts a code point.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!isContinuation(static_cast<unsigned char>(text[i]))) ++n;
  return n;
}

// Drops continuation bytes until it has dropped one start byte. On an empty string it does
// nothing.
void utf8PopBack(std::string& text) {
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if (!isContinuation(c)) break;
  }
}

std::size_t utf8Floor(std::string_view text, std::size_t offset) {
  // An offset at or past the end clamps to the size, which counts as a boundary.
  if (offset >= text.size()) return text.size();
  while (offset > 0 && isContinuation(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

std::size_t utf8Next(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  ++offset;
  while (offset < text.size() && isContinuation(static_cast<unsigned char>(text[offset]))) ++offset;
  return offset;
}

std::size_t utf8Prev(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Snaps the byte just before offset back to its start. For a two-byte character ending at offset
  // 5, the result is 3.
  return utf8Floor(text, offset - 1);
}

double FixedWidthTextMeasurer::widthOfText(std::string_view text, const Font& font) const {
  // For example, "ab" at size 20 with the default advance 0.5 gives 2 * 0.5 * 20 = 20.
  return double(utf8Length(text)) * m_advance * font.size;
}

double TextMeasurer::caretX(std::string_view line, std::size_t offset, const Font& font) const {
  return widthOfText(line.substr(0, std::min(offset, line.size())), font);
}

std::size_t TextMeasurer::offsetAtX(std::string_view line, double x, const Font& font) const {
  // Hit-tests code point by code point, measuring each one alone as a substring of the line.
  return offsetNearest(line, {0, line.size()}, x,
                       [&](std::size_t from, std::size_t to) { return widthOfText(line.substr(from, to - from), font); });
}

std::vector<std::pair<double, double>> TextMeasurer::spansOf(std::string_view line, std::size_t from, std::size_t to,
                                                             const Font& font) const {
  // The default gives a single span, from the caret before from to the caret before to.
  return {{caretX(line, from, font), caretX(line, to, font)}};
}

void setTextMeasurer(std::shared_ptr<const TextMeasurer> measurer) {
  installedMeasurer() = std::move(measurer);
}

const TextMeasurer& textMeasurer() {
  static const FixedWidthTextMeasurer fallback;
  const auto& m = installedMeasurer();
  // With no measurer installed, or after null was installed, the fixed-width fallback with advance
  // 0.5 is returned.
  return m ? *m : fallback;
}

}  // namespace ui
