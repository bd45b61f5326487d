#pragma once
// Whether what the interface painter draws can be read: every text shown
// on the application's windows (labels, buttons' titles, fields' texts and
// placeholders, text views) is painted twice, with and without its text;
// the pixels that differ are its ink. The ink must stay within its control
// (a button, a field, a cell, or the label itself) and the text's colour
// must reach the contrast asked for against every pixel behind the ink.
// Texts of disabled controls are left out, as they need not be read.
#include <string>
#include <vector>

namespace ui {
class Painter;
}

namespace testsupport {

struct TextProblem {
  std::string text;
  std::string what;
};

// The contrast of two colours (red, green, blue in 0..1), 1 to 21.
double contrastRatio(const float a[3], const float b[3]);

// The texts of the shown windows that can't be read; the painter is sized
// to the screen by the caller.
std::vector<TextProblem> unreadableTexts(ui::Painter& painter, double minimumContrast = 4.5);

// One line a problem, for a failure message.
std::string describe(const std::vector<TextProblem>& problems);

}  // namespace testsupport
