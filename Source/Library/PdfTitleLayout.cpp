/*
 * Lays out a plan's title for a PDF page by trying font sizes from the band's largest down in
 * half-point steps, wrapping the title's words greedily at each size until the lines fit the
 * band's height. The words go to a Wrapper bound to one size and width, which measures through the
 * caller's PdfTextWidth and splits a word too wide for a line at UTF-8 character starts found by
 * binary search. At the smallest size, lines beyond what fits are dropped and the last kept line
 * ends in an ellipsis. drawPdfTitle measures and draws through the same PdfPageWriter, stacking
 * the lines around a centre point.
 */
#include "Library/PdfTitleLayout.h"

#include <algorithm>
#include <cstddef>

#include "Library/ProjectServices.h"

namespace library {

namespace {

constexpr float kSizeStep = 0.5f;
constexpr const char* kEllipsis = "\u2026";

// A UTF-8 continuation byte has the form 10xxxxxx; any other byte, ASCII or a lead byte, starts a
// character.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Where the character before `end` starts.
std::size_t previousCharacter(const std::string& text, std::size_t end) {
  std::size_t at = end;
  // Steps back at least one byte, then past continuation bytes; an `end` of 0 gives 0.
  while (at > 0 && !startsCharacter(text[--at])) {
  }
  return at;
}

// One line of words: a name may hold line breaks or tabs, which would
// otherwise start lines of their own.
std::vector<std::string> wordsOf(const std::string& title) {
  std::vector<std::string> words;
  std::string word;
  for (char c : title) {
    // Every control byte and the space separate words; bytes from 0x80 up are kept, so multibyte
    // characters stay whole inside a word.
    if (static_cast<unsigned char>(c) <= ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

class Wrapper {
 public:
  Wrapper(const PdfTextWidth& width, float size, float limit)
      : m_width(width), m_size(size), m_limit(limit) {}

  bool fits(const std::string& text) const { return m_width(text, m_size) <= m_limit; }

  // The bytes of the longest head of `text` that fits, whole characters,
  // at least one.
  std::size_t fittingHead(const std::string& text) const {
    // ends[k] is the byte length of the first k+1 characters; the search keeps `good` as a count
    // known to fit (0 meaning none yet) and `bad` as one that doesn't.
    std::vector<std::size_t> ends;
    for (std::size_t i = 1; i <= text.size(); ++i)
      if (i == text.size() || startsCharacter(text[i])) ends.push_back(i);
    std::size_t good = 0, bad = ends.size();
    while (bad - good > 1) {
      const std::size_t mid = (good + bad) / 2;
      if (fits(text.substr(0, ends[mid - 1])))
        good = mid;
      else
        bad = mid;
    }
    // When not even one character fits, `good` stays 0 and the first character is still returned,
    // so the caller's split loop always advances. Example: "abc" with only "ab" fitting gives ends
    // {1,2,3}, good ends at 2, result 2.
    return ends.empty() ? 0 : ends[std::max<std::size_t>(good, 1) - 1];
  }

  // Greedy lines of the words, a word too wide for a line broken where it
  // must be. Stops once there are more than `most` lines.
  std::vector<std::string> wrap(const std::vector<std::string>& words, std::size_t most) const {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& word : words) {
      // Lines may reach most+1, which is enough for layoutPdfTitle to reject the size without
      // wrapping every remaining word.
      if (lines.size() > most) break;
      std::string candidate = line.empty() ? word : line + " " + word;
      if (fits(candidate)) {
        line = std::move(candidate);
        continue;
      }
      if (!line.empty()) lines.push_back(std::move(line));
      std::string rest = word;
      // Splits the over-wide word into fitting heads; the fitting rest opens the next line so
      // later words can join it.
      while (!fits(rest) && lines.size() <= most) {
        const std::size_t head = fittingHead(rest);
        lines.push_back(rest.substr(0, head));
        rest.erase(0, head);
      }
      line = std::move(rest);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
  }

  // The line shortened until it fits with an ellipsis after it.
  std::string cut(std::string line) const {
    // Drops whole characters from the end; a line with no room gives the ellipsis alone.
    while (!line.empty() && !fits(line + kEllipsis))
      line.erase(previousCharacter(line, line.size()));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + kEllipsis;
  }

 private:
  const PdfTextWidth& m_width;
  float m_size;
  float m_limit;
};

}  // namespace

PdfTitleLayout layoutPdfTitle(const std::string& title, const PdfTextWidth& width,
                              const PdfTitleBand& band) {
  const std::vector<std::string> words = wordsOf(title);
  // An empty or whitespace-only title, or no measuring function, gives no lines at the largest
  // size.
  if (words.empty() || !width) return {band.largest, {}};
  // Sizes go largest, largest - 0.5, and so on, clamped at smallest; the loop ends only by a
  // return, which the smallest size always reaches.
  for (float size = band.largest;; size = std::max(band.smallest, size - kSizeStep)) {
    // How many lines of this size fit the band's height, at least one. Example: height 36 at size
    // 25 gives 36 / 30 = 1.2, so 1 line; at size 15 it gives 2.
    const auto most =
        static_cast<std::size_t>(std::max(1.0f, band.height / (size * kPdfTitleLineSpacing)));
    const Wrapper wrapper(width, size, band.width);
    std::vector<std::string> lines = wrapper.wrap(words, most);
    if (lines.size() <= most) return {size, std::move(lines)};
    if (size <= band.smallest) {
      // Drops the lines beyond those that fit, so the ellipsis marks that text was left out.
      lines.resize(most);
      lines.back() = wrapper.cut(lines.back());
      return {size, std::move(lines)};
    }
  }
}

void drawPdfTitle(PdfPageWriter& writer, const std::string& title, float centreX, float centreY) {
  // Lays out with the default band.
  const PdfTitleLayout layout =
      layoutPdfTitle(title, [&writer](const std::string& text, float size) {
        return writer.pdf_measure_page_text(text, size);
      });
  if (layout.lines.empty()) return;
  const float step = layout.fontSize * kPdfTitleLineSpacing;
  // Places the first line half the block's total spacing before centreY. Example: 3 lines at size
  // 10 give step 12 and a start 12 before centreY.
  float y = centreY - step * static_cast<float>(layout.lines.size() - 1) / 2;
  for (const std::string& line : layout.lines) {
    writer.pdf_draw_page_text(line, centreX, y, true, layout.fontSize);
    y += step;
  }
}

}  // namespace library
