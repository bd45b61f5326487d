// The plan's name as its PDF page's title: as large as fits, wrapped or cut
// short only when it must be, never losing its start.
#include <gtest/gtest.h>

#include <string>

#include "Library/PdfTitleLayout.h"

namespace {

using library::layoutPdfTitle;
using library::PdfTitleBand;

// Every character half the font size wide, an ellipsis as one.
float width(const std::string& text, float size) {
  // UTF-8 continuation bytes look like 10xxxxxx, so only lead bytes are counted: "É" counts once,
  // and so does the three-byte ellipsis; "Kitchen" at size 25 is 7 × 12.5 = 87.5.
  float characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters * size / 2;
}

std::string repeated(const std::string& word, int times) {
  std::string out;
  // Words are joined by single spaces: 10 × "abcde" gives 50 letters + 9 spaces = 59 characters.
  for (int i = 0; i < times; ++i) out += (i ? " " : "") + word;
  return out;
}

TEST(PdfTitleLayout, FitsTheBandLargestFirstAndKeepsTheStart) {
  const PdfTitleBand band;
  struct Case {
    const char* what;
    std::string title;
    bool whole;  // every character shown
  };
  const Case cases[] = {
      {"short", "Kitchen", true},
      {"one line, smaller", std::string(60, 'k'), true},
      {"wrapped words", repeated("Kitchen", 25) + " end", true},
      {"one long word, broken", "\u00C9" + std::string(199, 'a'), true},
      {"far too long", repeated("Kitchen", 300), false},
      {"line breaks are spaces", "Ground\nfloor\tplan", true},
  };
  for (const Case& c : cases) {
    const auto layout = layoutPdfTitle(c.title, width, band);
    ASSERT_FALSE(layout.lines.empty()) << c.what;
    EXPECT_GE(layout.fontSize, band.smallest) << c.what;
    EXPECT_LE(layout.fontSize, band.largest) << c.what;
    // The lines, each fontSize × kPdfTitleLineSpacing tall, must fit the band's height.
    EXPECT_LE(layout.lines.size() * layout.fontSize * library::kPdfTitleLineSpacing, band.height)
        << c.what;
    std::string shown;
    for (const std::string& line : layout.lines) {
      EXPECT_LE(width(line, layout.fontSize), band.width) << c.what << ": " << line;
      EXPECT_TRUE(line.find('\n') == std::string::npos && line.find('\t') == std::string::npos)
          << c.what;
      shown += line;
    }
    std::string letters;
    // Bytes up to ' ' (spaces, newlines, tabs) are dropped from both sides, so wrapping may change
    // only whitespace, never the letters or their order.
    for (char ch : c.title)
      if (static_cast<unsigned char>(ch) > ' ') letters += ch;
    std::string shownLetters;
    for (char ch : shown)
      if (ch != ' ') shownLetters += ch;
    if (c.whole) {
      EXPECT_EQ(shownLetters, letters) << c.what;
    } else {
      // A cut title ends in the ellipsis, what comes before it is the start of the title, and only
      // the smallest size cuts.
      const std::string ellipsis = "\u2026";
      ASSERT_GT(shownLetters.size(), ellipsis.size()) << c.what;
      EXPECT_EQ(shownLetters.substr(shownLetters.size() - ellipsis.size()), ellipsis) << c.what;
      shownLetters.resize(shownLetters.size() - ellipsis.size());
      EXPECT_EQ(letters.substr(0, shownLetters.size()), shownLetters) << c.what;
      EXPECT_EQ(layout.fontSize, band.smallest) << c.what;
    }
  }
}

TEST(PdfTitleLayout, ATitleThatFitsKeepsItsSizeAndOneLineAndALongerOneShrinksBeforeItWraps) {
  const auto kitchen = layoutPdfTitle("Kitchen", width);
  EXPECT_EQ(kitchen.fontSize, 25);
  EXPECT_EQ(kitchen.lines, std::vector<std::string>{"Kitchen"});
  // 59 characters are 737.5 points at 25: one line of 576 points at 19.5.
  const auto longer = layoutPdfTitle(repeated("abcde", 10), width);
  EXPECT_EQ(longer.lines.size(), 1u);
  // 59 × 19.5 / 2 = 575.25 points, which fits the 576-point line.
  EXPECT_EQ(longer.fontSize, 19.5f);
  // A title of only whitespace gives no lines at all.
  EXPECT_TRUE(layoutPdfTitle(" \n ", width).lines.empty());
}

}  // namespace
