// What a person sees of the editing screen and the context bar once the
// interface painter has drawn them: the bar's rows are readable where the
// bar was placed, and the editing buttons show their images.
#include <cstdlib>

#include "EditingScreenFixture.h"
#include "Platform/image/Image.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Painter.h"

using namespace editortest;

namespace {

struct Rgb {
  int r, g, b;
  int luma() const { return (r * 3 + g * 6 + b) / 10; }
};

class EditingScreenLookTest : public EditingScreenTest {
 protected:
  EditingScreenLookTest() {
    platform::text::installTextMeasurer();
    window->setBackgroundColor(ui::Color::grey(0.85f, 1.0f));
    painter.setSize(1024, 768);
  }
  ~EditingScreenLookTest() override { ui::setTextMeasurer(nullptr); }

  void paint() {
    painter.paint();
    image = painter.image();
  }
  Rgb at(ui::Point p) const {
    const std::size_t i = (std::size_t(p.y) * 1024 + std::size_t(p.x)) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
  }
  // The darkest and lightest pixel of a rectangle of the screen.
  std::pair<int, int> luma_range(const ui::Rect& r) const {
    int dark = 255, light = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
      for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
        const int l = at({double(x), double(y)}).luma();
        dark = std::min(dark, l);
        light = std::max(light, l);
      }
    return {dark, light};
  }
  ui::Rect on_screen(const ui::View& view) const {
    return view.convertRectToView(view.bounds(), nullptr);
  }

  ui::Painter painter;
  platform::Image image;
};

}  // namespace

TEST_F(EditingScreenLookTest, WallBarIsDrawnBesideTheWallWithReadableRows) {
  draw_square();
  touch_tap({2, 0});
  loop.runUntilIdle();
  paint();

  const ui::Rect bar = on_screen(*context_bar->view());
  // Right of the wall's end (plan x 4) and below it, inside the screen.
  EXPECT_GT(bar.minX(), screen_point({4, 0}).x);
  EXPECT_GT(bar.minY(), screen_point({4, 0}).y);
  EXPECT_LE(bar.maxX(), 1024 - ContextViewController::k_gap);

  // Every row: dark title text on a light row, and a dark icon tile at its left.
  for (std::size_t i = 0; i + 1 < context_bar->buttonStack().size(); ++i) {
    SCOPED_TRACE(i);
    const ui::Rect r = on_screen(*context_bar->buttonStack()[i]);
    const auto [dark, light] = luma_range({r.minX() + 54, r.minY() + 8, 70, r.height() - 16});
    EXPECT_GT(light, 200);
    EXPECT_LT(dark, 120);
    EXPECT_LT(at({r.minX() + 5, r.minY() + 22}).luma(), 100);
  }
  // The header's white title on its coloured strip.
  const ui::Rect header = on_screen(*context_bar->headerView());
  EXPECT_GT(luma_range(header).second, 230);
  EXPECT_LT(at({header.minX() + 6, header.midY()}).luma(), 150);
  // The value of the width row reads "0.25" at its right end.
  const ui::Rect value = on_screen(*context_bar->valueLabel());
  EXPECT_LT(luma_range(value).first, 120);

  // The plan's buttons show their images; a plain spot of the plan is left clear.
  for (const auto* button : {&main->wallCreationButton(), &main->cameraModeFrontButton(),
                             &main->undoButton(), &main->projectMenuButton()}) {
    const ui::Rect r = on_screen(**button);
    EXPECT_LT(at({r.midX() - 20, r.midY() - 20}).luma(), 120);
  }
  EXPECT_NEAR(at({300, 600}).luma(), 217, 3);

  // Closing the bar takes it off the screen.
  touch_tap({2, 2}, 2);
  paint();
  EXPECT_NEAR(at({bar.midX(), bar.midY()}).luma(), 217, 3);
}
