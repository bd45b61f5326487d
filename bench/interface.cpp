// Drawing the interface: a full redraw of a 1024 x 768 screen of views by the
// painter (target under 8 ms), a paint when nothing changed, a paint after one
// label changed, and the composite of the overlay over the 3D view with its
// upload (target under 2 ms).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "App/Compositor.h"
#include "BenchGL.h"
#include "Engine/hal/Renderer.h"
#include "Engine/view/VistraViewController.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/gl/OffscreenDrawable.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/Window.h"

namespace {

// Serves a fixed 40 rows, so every full redraw lays out the same list. Each cell gets the same
// subtitle style, white background, detail text, image and disclosure indicator; only the title's
// number changes with the row.
class Rows : public ui::TableViewDataSource {
 public:
  int tableView_numberOfRowsInSection(ui::TableView&, int) override { return 40; }
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override {
    // A cell is reused when the table hands one back under "row". A new one is made only when none
    // comes back, under the same identifier so it can be dequeued later.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "row");
    cell->setBackgroundColor(ui::Color::white());
    cell->textLabel()->setText("Living room plan " + std::to_string(path.row()));
    cell->detailTextLabel()->setText("4 rooms, 86.40 m\xC2\xB2");
    cell->imageView()->setImage(ui::Image::named("CB_edit"));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
};

// A screen as busy as the menus get: a tool bar of rounded buttons, a list of
// plans, a card with a shadow, controls and labels.
struct Screen {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  std::shared_ptr<ui::Label> status;

  // Sized and painted once at the end of the constructor, so no timed loop includes the very first
  // paint of the screen.
  ui::Painter painter;

  Screen() {
    // Resets the shared application and installs the text measurer before any view exists, so the
    // labels, buttons and field below are made against a fresh application with text measurement
    // in place; the destructor undoes both.
    ui::Application::shared().reset();
    platform::text::installTextMeasurer();
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 64));
    bar->setBackgroundColor({0.15f, 0.17f, 0.2f, 0.9f});
    window->addSubview(bar);
    // Eight buttons 116 wide, 126 apart from x = 12: the last starts at 12 + 7 * 126 = 894 and
    // ends at 1010, inside the 1024-wide bar.
    for (int i = 0; i < 8; ++i) {
      auto b = std::make_shared<ui::Button>(ui::Rect(12 + i * 126, 10, 116, 44));
      b->setBackgroundColor({0.2f, 0.5f, 0.9f, 1});
      b->layer().cornerRadius = 10;
      b->setTitle("Action " + std::to_string(i), ui::ControlStateNormal);
      bar->addSubview(b);
    }
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 64, 380, 704));
    table->setDataSource(rows);
    table->setRowHeight(56);
    table->reloadData();
    window->addSubview(table);
    auto card = std::make_shared<ui::View>(ui::Rect(420, 100, 560, 420));
    card->setBackgroundColor(ui::Color::grey(0.97f));
    card->layer().cornerRadius = 14;
    card->layer().shadowOpacity = 0.4f;
    card->layer().shadowRadius = 6;
    card->layer().shadowOffset = {0, 4};
    window->addSubview(card);
    // Ten label and slider pairs 36 points apart from y = 20: the last pair starts at 344, inside
    // the 420-high card. The sliders run from 0 to 0.9.
    for (int i = 0; i < 10; ++i) {
      auto l = std::make_shared<ui::Label>(ui::Rect(24, 20 + i * 36, 300, 30));
      l->setText("Wall height " + std::to_string(240 + i) + " cm, width 12 cm");
      card->addSubview(l);
      auto s = std::make_shared<ui::Slider>(ui::Rect(330, 20 + i * 36, 200, 31));
      s->setValue(i / 10.0);
      card->addSubview(s);
    }
    auto field = std::make_shared<ui::TextField>(ui::Rect(420, 540, 300, 36));
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setText("Ground floor");
    window->addSubview(field);
    auto sw = std::make_shared<ui::Switch>(ui::Rect(740, 542, 51, 31));
    sw->setOn(true);
    window->addSubview(sw);
    auto pages = std::make_shared<ui::PageControl>(ui::Rect(420, 600, 200, 20));
    pages->setNumberOfPages(5);
    window->addSubview(pages);
    status = std::make_shared<ui::Label>(ui::Rect(420, 700, 560, 40));
    status->setTextAlignment(ui::TextAlignment::Center);
    status->setText("Saved");
    window->addSubview(status);
    painter.setSize(1024, 768);
    painter.paint();
  }
  // Resets the shared application and clears the measurer, so the next benchmark's Screen starts
  // from nothing this one left.
  ~Screen() {
    ui::Application::shared().reset();
    ui::setTextMeasurer(nullptr);
  }
};

// invalidate() before each paint makes every iteration a full repaint rather than a paint with
// nothing to do. The views counter is what the last paint reports having drawn.
void BM_PainterFullRedraw(benchmark::State& state) {
  Screen screen;
  ui::Painter& painter = screen.painter;
  for (auto _ : state) {
    painter.invalidate();
    benchmark::DoNotOptimize(painter.paint());
  }
  state.counters["views"] = painter.lastViewsDrawn();
}
BENCHMARK(BM_PainterFullRedraw)->Unit(benchmark::kMillisecond);

// Nothing is touched between paints, so this times paint() on a screen that is already up to date.
void BM_PainterNothingChanged(benchmark::State& state) {
  Screen screen;
  ui::Painter& painter = screen.painter;
  for (auto _ : state) benchmark::DoNotOptimize(painter.paint());
}
BENCHMARK(BM_PainterNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_PainterOneLabelChanged(benchmark::State& state) {
  Screen screen;
  ui::Painter& painter = screen.painter;
  int n = 0;
  for (auto _ : state) {
    // A new string on each pass ("Saved 1", "Saved 2", ...), so the status label really changes
    // before every paint.
    screen.status->setText("Saved " + std::to_string(++n));
    benchmark::DoNotOptimize(painter.paint());
  }
}
BENCHMARK(BM_PainterOneLabelChanged)->Unit(benchmark::kMicrosecond);

// The whole overlay uploaded and laid over the 3D view, as after a full
// redraw; the GL work is waited for.
void BM_CompositeFullOverlay(benchmark::State& state) {
  // The main bundle is made before the GL context, the renderer and the compositor are built.
  platform::Bundle::main();
  std::string error;
  // As the application's window: no depth, no multisampling.
  platform::gl::ContextOptions options;
  options.samples = 0;
  options.depth_bits = 0;
  // Returns at once when no context can be had.
  auto context = benchgl::context(state, options);
  if (!context) return;
  // The 3D scene's own offscreen target, at the screen's size. It is released by hand at the end.
  auto scene = platform::gl::OffscreenDrawable::create(1024, 768, 16, 4, 0, &error);
  app::SceneContext scene_context(*context, scene);
  {
    VistraViewController controller(scene_context);
    controller.viewDidLoad();
    app::Compositor compositor(*controller.renderer(), context->drawable(), scene);
    Screen screen;
    // Resized to the painter's 1024 x 768, so the overlay and its target match.
    if (!compositor.isUsable() || !compositor.resize(1024, 768))
      state.SkipWithError("the compositor's shader or targets could not be made");
    else
      for (auto _ : state) {
        compositor.upload(screen.painter, {0, 768});
        compositor.present();
        // Waits for the GL work, so its cost lands in this iteration and not in a later one.
        glFinish();
      }
  }
  scene->release();
}
BENCHMARK(BM_CompositeFullOverlay)->Unit(benchmark::kMillisecond);

}  // namespace
