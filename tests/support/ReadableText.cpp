/*
 * Finds the texts on the application's windows that a user cannot read. The visible text views are
 * collected with their combined opacity, and the whole screen is painted once. For each text the
 * screen is then painted again with that text blanked, and the pixels that differ between the two
 * images are its ink. Each ink pixel is checked for contrast against the blanked pixel behind it,
 * and the ink's box is checked against the frame of its control or cell.
 */
#include "support/ReadableText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

#include "Platform/image/Image.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/Graphics.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/ScrollView.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/Window.h"

namespace testsupport {

namespace {

// A label whose own text already holds this character is not checked for truncation, since an
// ellipsis in its layout could be its own.
constexpr char kEllipsis[] = "\xE2\x80\xA6";
// Share of a text's ink allowed below the contrast (antialiased edges
// against a border line, say).
constexpr double kTolerated = 0.03;

// Turns an sRGB channel in 0..1 into linear light; for example, 0.5 gives about 0.214.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const float c[3]) {
  return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

struct Shown {
  ui::View* view;
  double alpha;  // of the view and its ancestors
};

bool isText(const ui::View& v) {
  if (const auto* label = dynamic_cast<const ui::Label*>(&v)) return !label->text().empty();
  if (const auto* field = dynamic_cast<const ui::TextField*>(&v)) return !field->text().empty() || !field->placeholder().empty();
  if (const auto* text = dynamic_cast<const ui::TextView*>(&v)) return !text->text().empty();
  return false;
}

// Walks the view tree depth first; a hidden view, or one whose combined alpha drops below 0.01, is
// skipped with its whole subtree. Alpha multiplies on the way down, so 0.5 inside 0.5 gives 0.25.
void collect(ui::View& v, double alpha, std::vector<Shown>& out) {
  if (v.isHidden() || v.alpha() * alpha < 0.01) return;
  alpha *= v.alpha();
  if (isText(v)) out.push_back({&v, alpha});
  for (const auto& child : v.subviews()) collect(*child, alpha, out);
}

// Whether the text is part of a disabled control.
bool disabled(const ui::View& v) {
  if (const auto* label = dynamic_cast<const ui::Label*>(&v); label && !label->isEnabled()) return true;
  for (const ui::View* a = &v; a; a = a->superview())
    if (const auto* control = dynamic_cast<const ui::Control*>(a); control && !control->isEnabled()) return true;
  return false;
}

// What the text must keep within: its control, its cell, or itself.
const ui::View& holder(const ui::View& v) {
  for (const ui::View* a = &v; a; a = a->superview())
    if (dynamic_cast<const ui::Control*>(a) || dynamic_cast<const ui::ListCell*>(a)) return *a;
  return v;
}

ui::Color textColour(const ui::View& v) {
  if (const auto* label = dynamic_cast<const ui::Label*>(&v)) return label->textColor();
  // An empty field shows its placeholder, so its placeholder colour is used, matching what textOf
  // returns.
  if (const auto* field = dynamic_cast<const ui::TextField*>(&v))
    return field->text().empty() ? field->placeholderColor() : field->textColor();
  if (const auto* text = dynamic_cast<const ui::TextView*>(&v)) return text->textColor();
  return ui::Color::black();
}

std::string textOf(const ui::View& v) {
  if (const auto* label = dynamic_cast<const ui::Label*>(&v)) return label->text();
  if (const auto* field = dynamic_cast<const ui::TextField*>(&v)) return field->text().empty() ? field->placeholder() : field->text();
  if (const auto* text = dynamic_cast<const ui::TextView*>(&v)) return text->text();
  return {};
}

// Shows or takes away the view's text.
class Blank {
 public:
  // Labels are hidden rather than emptied; fields and text views are emptied and their strings
  // kept for the destructor, which puts each back when the scope in unreadableTexts closes.
  explicit Blank(ui::View& v) : m_view(v) {
    if (auto* label = dynamic_cast<ui::Label*>(&v)) {
      label->setHidden(true);
    } else if (auto* field = dynamic_cast<ui::TextField*>(&v)) {
      m_text = field->text();
      m_placeholder = field->placeholder();
      field->setText("");
      field->setPlaceholder("");
    } else if (auto* text = dynamic_cast<ui::TextView*>(&v)) {
      m_text = text->text();
      text->setText("");
    }
  }
  ~Blank() {
    if (auto* label = dynamic_cast<ui::Label*>(&m_view)) {
      label->setHidden(false);
    } else if (auto* field = dynamic_cast<ui::TextField*>(&m_view)) {
      field->setText(m_text);
      field->setPlaceholder(m_placeholder);
    } else if (auto* text = dynamic_cast<ui::TextView*>(&m_view)) {
      text->setText(m_text);
    }
  }

 private:
  ui::View& m_view;
  std::string m_text, m_placeholder;
};

// A label's text drawn shorter than it is, ending in an ellipsis.
bool cutShort(const ui::View& v) {
  const auto* label = dynamic_cast<const ui::Label*>(&v);
  if (!label || label->text().find(kEllipsis) != std::string::npos) return false;
  const ui::Font font = label->font().withSize(label->effectiveFontSize());
  const double line = ui::textMeasurer().lineHeight(font);
  if (line <= 0) return false;
  // Counts the whole lines that fit the label's height, with half a point of slack and at least
  // one: a height of 40 with lines of 17 gives floor(40.5 / 17) = 2. A positive line limit caps
  // the count.
  int fit = std::max(1, static_cast<int>(std::floor((label->bounds().height() + 0.5) / line)));
  if (label->numberOfLines() > 0) fit = std::min(fit, label->numberOfLines());
  // Lays the text out in that many lines at the label's width; an ellipsis in any line means the
  // layout had to shorten the text.
  for (const std::string& l : ui::layoutLines(label->text(), font, label->bounds().width(), fit))
    if (l.find(kEllipsis) != std::string::npos) return true;
  return false;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

double contrastRatio(const float a[3], const float b[3]) {
  const double la = luminance(a), lb = luminance(b);
  // Divides the brighter luminance plus 0.05 by the darker plus 0.05: black against white gives
  // 1.05 / 0.05 = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<TextProblem> unreadableTexts(ui::Painter& painter, double minimumContrast) {
  std::vector<TextProblem> problems;
  ui::Application& app = ui::Application::shared();
  // Layout comes first so the bounds read below match what is painted; invalidate then forces a
  // full repaint for the reference image.
  app.layoutIfNeeded();
  std::vector<Shown> texts;
  for (const auto& window : app.windows()) collect(*window, 1.0, texts);
  painter.invalidate();
  painter.paint();
  const platform::Image shown = painter.image();
  const int w = shown.width, h = shown.height;
  auto pixel = [w](const platform::Image& image, int x, int y) {
    return &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
  };

  for (const Shown& text : texts) {
    ui::View& v = *text.view;
    if (disabled(v)) continue;
    const std::string words = textOf(v);
    if (cutShort(v)) problems.push_back({words, "cut short"});
    platform::Image blank;
    {
      Blank without(v);
      painter.paint();
      blank = painter.image();
    }
    // Paints again with the text back, so the painter's state matches the shown image before the
    // next text is blanked.
    painter.paint();
    // The ink: what differs around the view.
    const ui::Rect area = v.convertRectToView(v.bounds(), nullptr).insetBy(-4, -4);
    const int x0 = std::max(0, static_cast<int>(std::floor(area.minX())));
    const int y0 = std::max(0, static_cast<int>(std::floor(area.minY())));
    const int x1 = std::min(w, static_cast<int>(std::ceil(area.maxX())));
    const int y1 = std::min(h, static_cast<int>(std::ceil(area.maxY())));
    const ui::Color colour = textColour(v);
    const double alpha = std::clamp(double(colour.a) * text.alpha, 0.0, 1.0);
    int ink = 0, low = 0, over_plan = 0;
    double worst = 21;
    // These start inverted, so the first ink pixel sets all four edges.
    int ink_x0 = x1, ink_y0 = y1, ink_x1 = x0, ink_y1 = y0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* a = pixel(shown, x, y);
        const std::uint8_t* b = pixel(blank, x, y);
        // A summed RGBA difference of 30 or less counts as unchanged, so faint differences are not
        // taken as ink.
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) + std::abs(a[3] - b[3]) <= 30) continue;
        ++ink;
        ink_x0 = std::min(ink_x0, x);
        ink_y0 = std::min(ink_y0, y);
        ink_x1 = std::max(ink_x1, x + 1);
        ink_y1 = std::max(ink_y1, y + 1);
        // A behind pixel that is not nearly opaque has no known colour to measure against, so it
        // is counted as over the plan instead.
        if (b[3] < 250) {
          ++over_plan;
          continue;
        }
        const float behind[3] = {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f};
        // Blends the text colour over the behind colour: black at alpha 0.5 over white gives a 0.5
        // grey, about 3.98 to 1, which is below 4.5.
        const float front[3] = {static_cast<float>(alpha * colour.r + (1 - alpha) * behind[0]),
                                static_cast<float>(alpha * colour.g + (1 - alpha) * behind[1]),
                                static_cast<float>(alpha * colour.b + (1 - alpha) * behind[2])};
        const double ratio = contrastRatio(front, behind);
        if (ratio < minimumContrast) {
          ++low;
          worst = std::min(worst, ratio);
        }
      }
    if (ink == 0) continue;  // scrolled or clipped out of sight
    // More than 3% of the ink is a problem: 4 pixels of 100 fail, while 3 of 100 pass.
    if (over_plan > ink * kTolerated) problems.push_back({words, "drawn straight over the plan view"});
    if (low > ink * kTolerated) problems.push_back({words, "contrast " + number(worst) + " in " + std::to_string(low) + " of " + std::to_string(ink) + " pixels"});
    const ui::View& box = holder(v);
    const ui::Rect frame = box.convertRectToView(box.bounds(), nullptr).insetBy(-1, -1);
    if (ink_x0 < frame.minX() || ink_y0 < frame.minY() || ink_x1 > frame.maxX() || ink_y1 > frame.maxY())
      problems.push_back({words, "drawn beyond its control"});
  }
  return problems;
}

std::string describe(const std::vector<TextProblem>& problems) {
  std::ostringstream out;
  for (const TextProblem& p : problems) out << "\"" << p.text << "\": " << p.what << "\n";
  return out.str();
}

}  // namespace testsupport
