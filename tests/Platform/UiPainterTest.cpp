// The painter: a tree of views drawn with cairo into the overlay, probed a
// pixel at a time, and redrawn only where something changed.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Platform/image/Image.h"
#include "Platform/text/TextMeasurer.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Graphics.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/Painter.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/TextField.h"
#include "UiFixture.h"
#include "support/Noncharacters.h"

using namespace ui;

namespace {

struct Rgba {
  int r, g, b, a;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// A 4 x 4 image of one colour, made by the program.
Image solidImage(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto pixels = std::make_shared<platform::Image>();
  pixels->width = pixels->height = 4;
  for (int i = 0; i < 16; ++i) pixels->pixels.insert(pixels->pixels.end(), {r, g, b, 255});
  return Image::withPixels(pixels);
}

class Rows : public TableViewDataSource {
 public:
  int tableView_numberOfRowsInSection(TableView&, int) override { return 30; }
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, IndexPath path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    cell->setBackgroundColor(Color::white());
    cell->textLabel()->setText("Row " + std::to_string(path.row()));
    return cell;
  }
};

// A 16 x 2 image: red on the left half, blue on the right.
Image halvesImage() {
  auto pixels = std::make_shared<platform::Image>();
  pixels->width = 16;
  pixels->height = 2;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x)
      pixels->pixels.insert(pixels->pixels.end(), {std::uint8_t(x < 8 ? 255 : 0), 0, std::uint8_t(x < 8 ? 0 : 255), 255});
  return Image::withPixels(pixels);
}

// Adds the view to the parent and hands it back.
template <class V>
std::shared_ptr<V> put(View& parent, std::shared_ptr<V> v) {
  parent.addSubview(v);
  return v;
}

class PainterTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::text::installTextMeasurer();
    painter.setSize(1024, 768);
  }
  void TearDown() override {
    ui::setTextMeasurer(nullptr);
    UiTest::TearDown();
  }

  // Paints and keeps what the overlay holds for the probes.
  RowSpan paint() {
    const RowSpan rows = painter.paint();
    image = painter.image();
    return rows;
  }
  Rgba at(int x, int y) const {
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Pixels of a rectangle that are not clear.
  int inked(Rect r) const {
    int n = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
      for (int x = int(r.minX()); x < int(r.maxX()); ++x)
        if (image.pixels[(static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)) * 4 + 3] > 0) ++n;
    return n;
  }
  static bool near(Rgba c, Rgba want, int tolerance = 6) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance && std::abs(c.a - want.a) <= tolerance;
  }

  template <class V>
  std::shared_ptr<V> add(std::shared_ptr<V> v, View* parent = nullptr) {
    (parent ? parent : window.get())->addSubview(v);
    return v;
  }

  Painter painter;
  platform::Image image;
};

TEST_F(PainterTest, TestTreeDrawsEveryLookInItsFrame) {
  // A rounded button with a title.
  auto button = add(std::make_shared<Button>(Rect(40, 40, 200, 60)));
  button->setBackgroundColor({0.1f, 0.6f, 0.2f, 1});
  button->layer().cornerRadius = 20;
  button->setTitle("Save the plan", ControlStateNormal);
  button->setTitleColor(Color::white(), ControlStateNormal);
  // A label.
  auto label = add(std::make_shared<Label>(Rect(40, 120, 300, 40)));
  label->setText("Living room 24.50 m\xC2\xB2");
  label->setTextColor({0.1f, 0.1f, 0.1f, 1});
  // An image.
  auto picture = add(std::make_shared<ImageView>(Rect(40, 180, 64, 64)));
  picture->setImage(solidImage(220, 30, 30));
  // A clipping view whose child reaches far outside it.
  auto clip = addView({400, 40, 100, 100});
  clip->setClipsToBounds(true);
  auto inner = addView({50, 50, 200, 200}, clip.get());
  inner->setBackgroundColor({0, 0, 1, 1});
  // A slider at half way.
  auto slider = add(std::make_shared<Slider>(Rect(400, 180, 200, 31)));
  slider->setValue(0.5);
  // A table with cells, scrolled by two rows.
  auto rows = std::make_shared<Rows>();
  auto table = add(std::make_shared<TableView>(Rect(650, 40, 300, 300)));
  table->setDataSource(rows);
  table->reloadData();
  table->setContentOffset({0, 88});
  // A half-transparent red view over an opaque white one.
  auto white = addView({40, 300, 200, 100});
  white->setBackgroundColor(Color::white());
  auto veil = addView({20, 20, 100, 60}, white.get());
  veil->setBackgroundColor({1, 0, 0, 1});
  veil->setAlpha(0.5);

  const RowSpan rows_drawn = paint();
  EXPECT_EQ(rows_drawn.first, 0);
  EXPECT_EQ(rows_drawn.count, 768);
  const std::string png = (std::filesystem::path(::testing::TempDir()) / "painter_test_tree.png").string();
  std::ofstream(png, std::ios::binary) << platform::encodePng(image);

  // The button: its colour inside the rounded rectangle, nothing in the corners, a white title.
  EXPECT_TRUE(near(at(60, 70), {26, 153, 51, 255})) << at(60, 70);
  EXPECT_EQ(at(41, 41).a, 0);
  EXPECT_EQ(at(238, 98).a, 0);
  const Rect title = button->titleLabel()->frame().offsetBy(40, 40);
  int white_pixels = 0;
  for (int y = int(title.minY()); y < int(title.maxY()); ++y)
    for (int x = int(title.minX()); x < int(title.maxX()); ++x) white_pixels += near(at(x, y), {255, 255, 255, 255}, 30);
  EXPECT_GT(white_pixels, 30) << "title pixels in " << title.x() << "," << title.y();
  // The label: ink inside its frame, from its left edge on, and none below it.
  EXPECT_GT(inked({40, 120, 300, 40}), 100);
  EXPECT_GT(inked({40, 120, 20, 40}), 5);
  EXPECT_EQ(inked({40, 160, 300, 15}), 0);
  // The image fills its frame.
  EXPECT_TRUE(near(at(72, 212), {220, 30, 30, 255})) << at(72, 212);
  // Clipping: the child shows inside the clipping view only.
  EXPECT_TRUE(near(at(470, 120), {0, 0, 255, 255})) << at(470, 120);
  EXPECT_EQ(at(520, 120).a, 0);
  EXPECT_EQ(at(470, 160).a, 0);
  // The slider: a white thumb in the middle, the tinted track left of it.
  EXPECT_TRUE(near(at(500, 195), {255, 255, 255, 255}, 10)) << at(500, 195);
  EXPECT_TRUE(near(at(430, 195), {0, 122, 255, 255}, 40)) << at(430, 195);
  // The table: white cells inside it, scrolled, nothing past its bottom.
  EXPECT_TRUE(near(at(940, 60), {255, 255, 255, 255})) << at(940, 60);
  EXPECT_GT(inked({665, 40, 100, 44}), 100);
  EXPECT_EQ(at(700, 345).a, 0);
  // The separator between the first two visible rows.
  EXPECT_LT(at(800, 83).r, 240);
  // The half-transparent view blended over white.
  EXPECT_TRUE(near(at(100, 350), {255, 128, 128, 255})) << at(100, 350);
}

TEST_F(PainterTest, AStretchedImageShowsNoSeamsWhereItsPiecesMeet) {
  // Placed and sized off the pixel grid, on a scaled layer as a phone's is.
  const double offsets[] = {0, 0.3, 0.5, 0.75};
  for (double scale : {1.0, 1.5}) {
    for (double off : offsets) {
      cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 120);
      cairo_t* cr = cairo_create(surface);
      cairo_scale(cr, scale, scale);
      GraphicsContext g(cr);
      const Rect rect{10 + off, 10 + off, 100.4 + off, 60.6 + off};
      ASSERT_TRUE(g.drawImage(solidImage(255, 255, 255).resizableImageWithCapInsets({1.3, 1.6, 1.2, 1.7}), rect,
                              ContentMode::ScaleToFill));
      cairo_surface_flush(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      int seams = 0;
      // Every pixel wholly inside the rectangle is opaque.
      for (int y = int(std::ceil(rect.minY() * scale)); y < int(std::floor(rect.maxY() * scale)); ++y)
        for (int x = int(std::ceil(rect.minX() * scale)); x < int(std::floor(rect.maxX() * scale)); ++x)
          seams += data[y * stride + x * 4 + 3] != 255;
      EXPECT_EQ(seams, 0) << "scale " << scale << ", offset " << off;
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  }
}

TEST_F(PainterTest, OnlyWhatChangedIsDrawnAgain) {
  auto label = add(std::make_shared<Label>(Rect(100, 100, 200, 30)));
  label->setText("Kitchen");
  auto box = addView({500, 400, 50, 50});
  box->setBackgroundColor({0, 1, 0, 1});
  auto other = addView({800, 600, 50, 50});
  other->setBackgroundColor({0, 0, 1, 1});
  paint();

  // Nothing changed: nothing drawn, no rows to upload.
  EXPECT_TRUE(paint().empty());
  EXPECT_EQ(painter.lastViewsDrawn(), 0);

  // New text: the label's area only.
  label->setText("Bathroom");
  RowSpan span = paint();
  EXPECT_LE(span.first, 100);
  EXPECT_GE(span.first + span.count, 130);
  EXPECT_LT(span.count, 40);
  ASSERT_EQ(painter.lastDirtyRects().size(), 1u);
  EXPECT_LT(painter.lastDirtyRects()[0].width(), 210);

  // A move: the old place is cleared, the new one drawn.
  box->setFrame({500, 300, 50, 50});
  span = paint();
  EXPECT_EQ(at(525, 425).a, 0);
  EXPECT_EQ(at(525, 325).g, 255);
  EXPECT_LE(span.first, 300);
  EXPECT_GE(span.first + span.count, 450);
  EXPECT_EQ(at(825, 625).b, 255) << "untouched views keep their pixels";

  // A parent's alpha reaches its children; a removed view leaves nothing.
  auto parent = addView({100, 500, 100, 100});
  auto child = addView({0, 0, 50, 50}, parent.get());
  child->setBackgroundColor({1, 0, 0, 1});
  paint();
  EXPECT_EQ(at(110, 510).a, 255);
  parent->setAlpha(0.5);
  paint();
  EXPECT_NEAR(at(110, 510).a, 128, 2);
  parent->removeFromSuperview();
  paint();
  EXPECT_EQ(at(110, 510).a, 0);

  // Hiding and showing.
  other->setHidden(true);
  paint();
  EXPECT_EQ(at(825, 625).a, 0);
  other->setHidden(false);
  paint();
  EXPECT_EQ(at(825, 625).b, 255);

  // A view that draws its own content says when it changed.
  struct Dot : View {
    using View::View;
    Color colour = Color::black();
    void drawRect(GraphicsContext& g, Rect) override {
      g.setFillColor(colour);
      g.fillEllipse(Rect({0, 0}, bounds().size));
    }
  };
  auto dot = add(std::make_shared<Dot>(Rect(300, 600, 40, 40)));
  paint();
  EXPECT_EQ(at(320, 620).r, 0);
  dot->colour = Color::white();
  EXPECT_TRUE(paint().empty());
  dot->setNeedsDisplay();
  paint();
  EXPECT_EQ(at(320, 620).r, 255);

  // A slider's thumb taller than its track keeps its whole look when what
  // lies beside it is drawn again.
  auto slider = add(std::make_shared<Slider>(Rect(600, 100, 200, 10)));
  auto thumb = std::make_shared<platform::Image>();
  thumb->width = thumb->height = 30;
  for (int i = 0; i < 900; ++i) thumb->pixels.insert(thumb->pixels.end(), {255, 0, 0, 255});
  slider->setThumbImage(Image::withPixels(thumb), ControlStateNormal);
  slider->setValue(0);
  auto below = add(std::make_shared<Label>(Rect(600, 115, 200, 20)));
  below->setText("Wall height");
  below->setTextAlignment(TextAlignment::Center);
  paint();
  EXPECT_EQ(at(615, 118).r, 255);
  below->setText("Wall width");
  paint();
  EXPECT_EQ(at(615, 118).r, 255) << "the thumb's lower part was lost";
}

// One look per row: a small tree, a probe point and the colour expected there.
TEST_F(PainterTest, LayerAndControlLooks) {
  struct Case {
    const char* name;
    std::function<void(View&)> build;
    Point probe;
    Rgba want;
  };
  // A track wider than the switch, with no thumb of its own, slides (here
  // 248 wide at the switch's height, against 120).
  auto slidingSwitch = [](bool on) {
    return [on](View& root) {
      auto s = put(root, std::make_shared<Switch>(Rect(10, 10, 120, 31)));
      Switch::Look look;
      look.track = halvesImage();
      s->setLook(look);
      s->setOn(on);
    };
  };
  // The class's look, set before the switch is made: a track 280 wide at
  // the switch's height, a thumb square within 4 points of the ends.
  auto dressedSwitch = [](bool on) {
    return [on](View& root) {
      Switch::Look& look = Switch::appearance();
      look.track = halvesImage();
      look.thumb = solidImage(0, 255, 0);
      look.thumbInset = 4;
      look.thumbOffset = 4;
      auto s = put(root, std::make_shared<Switch>(Rect(10, 10, 76, 35)));
      s->setOn(on);
    };
  };
  const std::vector<Case> cases = {
      {"border over the background",
       [](View& root) {
         auto v = put(root, std::make_shared<View>(Rect{10, 10, 100, 100}));
         v->setBackgroundColor(Color::white());
         v->layer().borderWidth = 4;
         v->layer().borderColor = {1, 0, 0, 1};
       },
       {12, 60},
       {255, 0, 0, 255}},
      {"rounded clipping cuts a child's corner",
       [](View& root) {
         auto v = put(root, std::make_shared<View>(Rect{10, 10, 100, 100}));
         v->layer().cornerRadius = 30;
         v->layer().masksToBounds = true;
         put(*v, std::make_shared<View>(Rect{0, 0, 100, 100}))->setBackgroundColor({0, 0, 1, 1});
       },
       {12, 12},
       {0, 0, 0, 0}},
      {"mask rectangle hides the rest",
       [](View& root) {
         auto v = put(root, std::make_shared<View>(Rect{10, 10, 100, 100}));
         v->setBackgroundColor({0, 0, 1, 1});
         v->layer().maskRect = Rect(0, 0, 50, 100);
       },
       {80, 50},
       {0, 0, 0, 0}},
      {"shadow below a card",
       [](View& root) {
         auto v = put(root, std::make_shared<View>(Rect{10, 10, 100, 100}));
         v->setBackgroundColor(Color::white());
         v->layer().shadowOpacity = 1;
         v->layer().shadowRadius = 2;
         v->layer().shadowOffset = {0, 6};
       },
       {60, 113},
       {0, 0, 0, 255}},
      {"switch on is green",
       [](View& root) {
         auto s = put(root, std::make_shared<Switch>(Rect(10, 10, 51, 31)));
         s->setOn(true);
       },
       {16, 25},
       {77, 217, 99, 255}},
      {"on, a sliding track shows its left part beside the knob", slidingSwitch(true), {80, 25}, {255, 0, 0, 255}},
      {"off, a sliding track shows its right part beside the knob", slidingSwitch(false), {50, 25}, {0, 0, 255, 255}},
      {"on, the dressed thumb keeps 4 points from the right end", dressedSwitch(true), {80, 27}, {0, 255, 0, 255}},
      {"on, the dressed track shows its left part", dressedSwitch(true), {30, 27}, {255, 0, 0, 255}},
      {"off, the dressed thumb keeps 4 points from the left end", dressedSwitch(false), {16, 27}, {0, 255, 0, 255}},
      {"off, the dressed track shows its right part", dressedSwitch(false), {60, 27}, {0, 0, 255, 255}},
      {"a switch made before the look was set keeps the standard one",
       [](View& root) {
         auto s = put(root, std::make_shared<Switch>(Rect(10, 10, 51, 31)));
         s->setOn(true);
         Switch::appearance().thumb = solidImage(0, 0, 255);
       },
       {16, 25},
       {77, 217, 99, 255}},
      {"highlighted custom button is darker",
       [](View& root) {
         auto b = put(root, std::make_shared<Button>(Rect(10, 10, 100, 40)));
         b->setBackgroundColor(Color::white());
         b->setHighlighted(true);
       },
       {15, 15},
       {178, 178, 178, 255}},
      {"disabled slider is dimmed",
       [](View& root) {
         auto s = put(root, std::make_shared<Slider>(Rect(10, 10, 200, 31)));
         s->setValue(0);
         s->setEnabled(false);
       },
       {24, 25},
       {255, 255, 255, 115}},
      {"current page dot is white",
       [](View& root) {
         auto p = put(root, std::make_shared<PageControl>(Rect(10, 10, 100, 20)));
         p->setNumberOfPages(3);
         p->setCurrentPage(1);
       },
       {60, 20},
       {255, 255, 255, 255}},
      {"editing field shows the caret after its text",
       [](View& root) {
         auto f = put(root, std::make_shared<TextField>(Rect(10, 10, 300, 30)));
         f->setText("ab");
         f->becomeFirstResponder();
       },
       {10, 25},
       {0, 122, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Application::shared().reset();
    window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    c.build(*window);
    painter.invalidate();
    paint();
    Point probe = c.probe;
    if (auto* f = dynamic_cast<TextField*>(window->subviews().empty() ? nullptr : window->subviews()[0].get()))
      probe.x += textMeasurer().widthOfText(f->text(), f->font()) + 1;
    EXPECT_TRUE(near(at(int(probe.x), int(probe.y)), c.want, 12)) << at(int(probe.x), int(probe.y));
  }
}

TEST_F(PainterTest, TheCaretIsDrawnWhereItIsAndASelectionBehindTheText) {
  const Rgba tint{0, 122, 255, 255};
  const Rgba selection{0, 122, 255, 64};
  auto field = add(std::make_shared<TextField>(Rect(10, 10, 300, 30)));
  field->setText("abcd");
  field->becomeFirstResponder();
  field->moveCaret(CaretMove::Left, false);
  field->moveCaret(CaretMove::Left, false);
  paint();
  const double ab = textMeasurer().widthOfText("ab", field->font());
  const double abcd = textMeasurer().widthOfText("abcd", field->font());
  EXPECT_TRUE(near(at(int(10 + ab + 1), 25), tint, 12)) << at(int(10 + ab + 1), 25);
  EXPECT_EQ(at(int(10 + abcd + 2), 25).a, 0) << "no caret left at the end";
  field->selectAll();
  paint();
  EXPECT_TRUE(near(at(int(10 + abcd - 2), 33), selection, 12)) << at(int(10 + abcd - 2), 33);
  EXPECT_FALSE(near(at(int(10 + ab + 1), 25), tint, 12)) << "a selection shows no caret of its own inside";

  // A text view: the caret on the second line after its second character.
  field->resignFirstResponder();
  auto view = add(std::make_shared<TextView>(Rect(10, 100, 300, 100)));
  view->setText("ab\ncd");
  view->becomeFirstResponder();
  view->moveCaret(CaretMove::Up, false);
  paint();
  const double line = textMeasurer().lineHeight(view->font());
  const int x = int(10 + 5 + textMeasurer().widthOfText("ab", view->font()) + 1);
  EXPECT_TRUE(near(at(x, int(108 + line / 2)), tint, 12)) << at(x, int(108 + line / 2));
  EXPECT_EQ(at(x, int(108 + line * 1.5)).a, 0) << "nor at the end of the second line";
}

// A name holding a noncharacter (a plan from outside) shows U+FFFD in its
// place, as the stored bytes cannot be drawn; what the panel draws after it
// is drawn too, and the context that drew it can still draw.
TEST_F(PainterTest, ANoncharacterInANameShowsAsReplacementAndSpoilsNothingDrawnAfter) {
  const Rect nameFrame{40, 40, 400, 40}, laterFrame{40, 100, 400, 40}, boxFrame{40, 160, 100, 40};
  // The name on a card with a shadow, drawn through a group as the panel's is.
  auto card = addView({0, 0, 500, 90});
  card->layer().shadowOpacity = 0.5;
  card->layer().shadowRadius = 4;
  auto name = add(std::make_shared<Label>(nameFrame), card.get());
  // What the panel draws after it changes with each plan shown.
  auto later = add(std::make_shared<Label>(laterFrame));
  auto box = addView(boxFrame);
  int shown = 0;
  const auto show = [&](const std::string& text) {
    name->setText(text);
    later->setText("Room list " + std::to_string(++shown));
    box->setBackgroundColor({0, shown % 2 ? 0.01f : 0.0f, 1, 1});
    paint();
  };
  const auto pixelsIn = [this](Rect r) {
    std::vector<std::uint8_t> out;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y) {
      const auto row = image.pixels.begin() + (static_cast<std::ptrdiff_t>(y) * 1024 + int(r.minX())) * 4;
      out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(r.width()) * 4);
    }
    return out;
  };
  for (const auto& k : testsupport::noncharacterNames()) {
    SCOPED_TRACE(k.drawn);
    show(k.drawn);
    const std::vector<std::uint8_t> replaced = pixelsIn(nameFrame);
    show(k.stored);
    EXPECT_EQ(name->text(), k.stored) << "the text keeps its bytes";
    EXPECT_TRUE(pixelsIn(nameFrame) == replaced) << "not drawn as U+FFFD";
    EXPECT_GT(inked(nameFrame), 100);
    EXPECT_GT(inked(laterFrame), 100) << "the label after it is blank";
    EXPECT_TRUE(near(at(60, 180), {0, 0, 255, 255})) << at(60, 180);

    // The same context draws on after the name.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 80);
    cairo_t* cr = cairo_create(surface);
    GraphicsContext g(cr);
    g.drawLine(k.stored, {0, 0}, Font::helvetica(20), Color::black());
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS) << cairo_status_to_string(cairo_status(cr));
    g.drawLine("Room list", {0, 40}, Font::helvetica(20), Color::black());
    cairo_surface_flush(surface);
    int ink = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 40; y < 80; ++y)
      for (int x = 0; x < 400; ++x) ink += data[y * cairo_image_surface_get_stride(surface) + x * 4 + 3] > 0;
    EXPECT_GT(ink, 100) << "nothing drawn after the name";
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

// A context that failed (whatever made it fail) draws nothing more, and
// drawing images on it leaves nothing behind.
TEST(PainterImages, ImagesDrawnOnAFailedContextLeaveNothingBehind) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  cairo_restore(cr);  // nothing saved: the context fails for good
  ASSERT_NE(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  GraphicsContext g(cr);
  const Image plain = solidImage(200, 0, 0);
  const Image stretched = plain.resizableImageWithCapInsets({1, 1, 1, 1});
  for (int i = 0; i < 50; ++i) {
    g.drawImage(plain, {0, 0, 32, 32}, ContentMode::ScaleToFill);
    g.drawImage(stretched, {0, 0, 64, 64}, ContentMode::ScaleToFill);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blocks left unreachable";
#endif
}

TEST(PainterText, LinesWrapBreakAndEndInAnEllipsis) {
  ui::setTextMeasurer(std::make_shared<FixedWidthTextMeasurer>(0.5));  // 10 points a character at 20
  const Font font = Font::helvetica(20);
  struct Case {
    const char* text;
    double width;
    int max_lines;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"one two three", 200, 0, {"one two three"}},
      {"one two three", 80, 0, {"one two", "three"}},
      {"one two three", 80, 1, {"one two\xE2\x80\xA6"}},
      {"abcdefghijkl", 50, 0, {"abcde", "fghij", "kl"}},
      {"first\n\nthird", 200, 0, {"first", "", "third"}},
      {"one two three four", 80, 2, {"one two", "three f\xE2\x80\xA6"}},
      {"", 80, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(layoutLines(c.text, font, c.width, c.max_lines), c.lines);
  }
  EXPECT_EQ(truncateTail("Living room", font, 60), "Livin\xE2\x80\xA6");
  ui::setTextMeasurer(nullptr);
}

}  // namespace
