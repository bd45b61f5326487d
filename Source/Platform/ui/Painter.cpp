/*
 * Paints the windows' view trees into one cairo ARGB32 surface and redraws only what changed. Each
 * paint first records every visible view: a hash of what its drawing reads, mixed with what it
 * inherits from its ancestors, and its clipped on-screen extent. When a view's hash or extent
 * differs, or the view vanished, its old and new extents are marked changed. Those areas become
 * pixel rectangles, merged into one past kMaxDirtyRects. They are cleared and redrawn, and
 * subtrees whose extent misses them are skipped.
 */
#include "Platform/ui/Painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Platform/text/TextLayout.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/Graphics.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/ScrollView.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/Window.h"

namespace ui {

namespace {

// Past this many separate changed areas one rectangle around them all is
// cheaper to clip and redraw.
constexpr std::size_t kMaxDirtyRects = 12;

const Color kTint{0, 0.48f, 1, 1};           // caret, slider track, check marks
const Color kSwitchOn{0.30f, 0.85f, 0.39f, 1};
const Color kSeparator = Color::grey(0.78f);
const Color kCellSelection = Color::grey(0.85f);

// A running FNV-1a hash of everything a view's drawing depends on.
class Hasher {
 public:
  std::uint64_t value() const { return m_h; }
  // Each byte is XORed in and then multiplied, in FNV-1a order.
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      m_h ^= b[i];
      m_h *= 1099511628211ull;
    }
  }
  Hasher& operator<<(double v) {
    // -0 compares equal to 0, so this stores +0 and both produce the same bytes.
    if (v == 0) v = 0;  // -0 and 0 draw the same
    bytes(&v, sizeof v);
    return *this;
  }
  Hasher& operator<<(std::uint64_t v) {
    bytes(&v, sizeof v);
    return *this;
  }
  // Ints are sign-extended to 64 bits, so -1 and large unsigned values share one path but keep
  // their sign.
  Hasher& operator<<(int v) { return *this << static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); }
  Hasher& operator<<(unsigned v) { return *this << static_cast<std::uint64_t>(v); }
  // Booleans go through the 64-bit path as 1 or 2.
  Hasher& operator<<(bool v) { return *this << static_cast<std::uint64_t>(v ? 1 : 2); }
  Hasher& operator<<(std::string_view s) {
    *this << static_cast<std::uint64_t>(s.size());
    bytes(s.data(), s.size());
    return *this;
  }
  Hasher& operator<<(const std::string& s) { return *this << std::string_view(s); }
  Hasher& operator<<(const char* s) { return *this << std::string_view(s); }
  Hasher& operator<<(const Color& c) { return *this << double(c.r) << double(c.g) << double(c.b) << double(c.a) << c.pattern; }
  Hasher& operator<<(Point p) { return *this << p.x << p.y; }
  Hasher& operator<<(Size s) { return *this << s.width << s.height; }
  Hasher& operator<<(const Rect& r) { return *this << r.origin << r.size; }
  Hasher& operator<<(const EdgeInsets& e) { return *this << e.top << e.left << e.bottom << e.right; }
  Hasher& operator<<(const Font& f) { return *this << f.name << f.size; }
  Hasher& operator<<(const Image& i) {
    // The pixels take part by the address of their buffer, not by their contents.
    return *this << i.name() << i.path() << reinterpret_cast<std::uint64_t>(i.pixels().get()) << i.resizable()
                 << i.capInsets();
  }
  template <class E>
    requires std::is_enum_v<E>
  Hasher& operator<<(E e) {
    // Enums hash by their underlying value.
    return *this << static_cast<std::uint64_t>(e);
  }

 private:
  std::uint64_t m_h = 1469598103934665603ull;
};

// An empty rectangle acts as nothing, so folding from a default Rect yields the union of the
// others.
Rect unite(const Rect& a, const Rect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect intersect(const Rect& a, const Rect& b) {
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  // Rectangles that do not overlap, or only touch, give an empty rectangle.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool clips(const View& v) { return v.clipsToBounds() || v.layer().masksToBounds; }

bool castsShadow(const View& v) {
  const Layer& l = v.layer();
  // A view that clips casts no shadow, and neither does one whose shadow opacity or colour alpha
  // is zero.
  return l.shadowOpacity > 0 && l.shadowColor.a > 0 && !clips(v);
}

// How a control dims or darkens as a whole.
enum class Tint { None, Darken, Fade, Dim };

Tint tintOf(const View& v) {
  if (const auto* b = dynamic_cast<const Button*>(&v)) {
    if (!b->isEnabled()) {
      // A disabled look of its own wins over the automatic dimming.
      const bool own = !(b->imageForState(ControlStateDisabled) == b->imageForState(ControlStateNormal)) ||
                       !(b->backgroundImageForState(ControlStateDisabled) ==
                         b->backgroundImageForState(ControlStateNormal));
      return own ? Tint::None : Tint::Dim;
    }
    if (b->isHighlighted()) {
      // Highlighted buttons other than Custom fade as a whole; draw multiplies their alpha by 0.3.
      if (b->buttonType() != ButtonType::Custom) return Tint::Fade;
      const bool own =
          !(b->imageForState(ControlStateHighlighted) == b->imageForState(ControlStateNormal)) ||
          !(b->backgroundImageForState(ControlStateHighlighted) == b->backgroundImageForState(ControlStateNormal));
      // A Custom button with its own highlighted image draws as it is. Otherwise it is darkened by
      // 30% black painted only over its own pixels.
      return own ? Tint::None : Tint::Darken;
    }
    return Tint::None;
  }
  if (const auto* c = dynamic_cast<const Control*>(&v)) {
    // Among other disabled controls, only sliders, switches and page controls dim, to 0.45 alpha
    // in draw.
    if (!c->isEnabled() && (dynamic_cast<const Slider*>(c) || dynamic_cast<const Switch*>(c) ||
                            dynamic_cast<const PageControl*>(c)))
      return Tint::Dim;
  }
  return Tint::None;
}

// What the standard views show, for the change test -----------------------

void hashLabel(const Label& l, Hasher& h) {
  // effectiveFontSize is hashed as well, because the shrunk size comes from measuring and not only
  // from the fields above.
  h << l.text() << l.font() << l.textColor() << l.textAlignment() << l.numberOfLines() << l.adjustsFontSizeToFitWidth()
    << l.minimumScaleFactor() << l.shadowColor().has_value() << l.shadowColor().value_or(Color()) << l.shadowOffset()
    << l.isEnabled() << l.effectiveFontSize();
}

// Each branch hashes the state that the matching draw function below reads. A new input to a draw
// function must be added here too, or changes to it will not be redrawn. Only the first matching
// type is hashed.
void hashContent(const View& v, Hasher& h) {
  if (const auto* l = dynamic_cast<const Label*>(&v)) {
    hashLabel(*l, h);
  } else if (const auto* i = dynamic_cast<const ImageView*>(&v)) {
    h << i->currentImage();
  } else if (const auto* b = dynamic_cast<const Button*>(&v)) {
    h << b->buttonType() << b->state() << b->currentBackgroundImage();
  } else if (const auto* s = dynamic_cast<const Slider*>(&v)) {
    // The state is taken as unsigned once, so the per-state images hashed here are the ones
    // drawSlider picks.
    const unsigned st = s->state();
    h << s->value() << s->minimumValue() << s->maximumValue() << st << s->thumbImageForState(st)
      << s->minimumTrackImageForState(st) << s->maximumTrackImageForState(st);
  } else if (const auto* sw = dynamic_cast<const Switch*>(&v)) {
    const Switch::Look& look = sw->look();
    h << sw->isOn() << sw->state() << look.track << look.overlay << look.trackMask << look.thumb << look.thumbHighlighted
      << look.thumbInset << look.thumbOffset;
  } else if (const auto* p = dynamic_cast<const PageControl*>(&v)) {
    h << p->numberOfPages() << p->currentPage() << p->hidesForSinglePage() << p->pageIndicatorTintColor()
      << p->currentPageIndicatorTintColor();
  } else if (const auto* f = dynamic_cast<const TextField*>(&v)) {
    h << f->text() << f->placeholder() << f->placeholderColor() << f->font() << f->textColor() << f->textAlignment() << f->borderStyle()
      << f->background() << f->clearButtonVisible() << f->isEditing() << f->isFirstResponder()
      << f->traits().secureTextEntry << f->textRectForBounds(f->bounds()) << f->state() << f->selectedRange().location
      << f->selectedRange().length << f->caretOffset();
  } else if (const auto* t = dynamic_cast<const TextView*>(&v)) {
    h << t->text() << t->font() << t->textColor() << t->contentInset() << t->isEditing() << t->isFirstResponder()
      << t->selectedRange().location << t->selectedRange().length << t->caretOffset();
  } else if (const auto* c = dynamic_cast<const TableViewCell*>(&v)) {
    // Whether the superview is a TableView is hashed because drawCell draws the separator only
    // then.
    h << c->isSelected() << c->isHighlighted() << c->selectionStyle() << (c->selectedBackgroundView() != nullptr)
      << c->accessoryType() << (dynamic_cast<const TableView*>(c->superview()) != nullptr);
  }
}

// Hashes the view's own look. Its screen position and order are added by record, and its children
// are recorded separately.
void hashView(const View& v, Hasher& h) {
  const Layer& l = v.layer();
  h << v.bounds().size << v.alpha() << v.backgroundColor() << v.clipsToBounds() << v.contentMode()
    << v.displayVersion() << l.cornerRadius << l.borderWidth << l.borderColor << l.shadowColor
    << double(l.shadowOpacity) << l.shadowRadius << l.shadowOffset << l.masksToBounds << l.maskRect.has_value()
    << l.maskRect.value_or(Rect()) << l.maskCornerRadii << tintOf(v);
  // A mask view is not in the recorded tree, so its geometry and colours are hashed into the view
  // it masks; its subviews are hashed only one level deep.
  if (const auto& mask = v.maskView()) {
    h << mask->frame() << mask->alpha() << mask->isHidden() << mask->backgroundColor() << mask->layer().cornerRadius;
    for (const auto& sub : mask->subviews()) h << sub->frame() << sub->backgroundColor() << sub->alpha();
  }
  hashContent(v, h);
}

// How far a view's drawing reaches beyond its frame, in its own points.
Rect drawnRect(const View& v) {
  Rect r({0, 0}, v.bounds().size);
  if (castsShadow(v)) {
    const Layer& l = v.layer();
    const double spread = l.shadowRadius + 1;
    r = unite(r, r.offsetBy(l.shadowOffset.width, l.shadowOffset.height).insetBy(-spread, -spread));
  }
  // An unclipped, non-resizable image may reach past the bounds under modes such as Center, so the
  // rectangle the content mode gives it is added.
  if (const auto* i = dynamic_cast<const ImageView*>(&v); i && !clips(v) && !i->currentImage().resizable()) {
    const Size size = GraphicsContext::imagePixelSize(i->currentImage());
    if (size.width > 0) r = unite(r, imageRect(size, r, v.contentMode()));
  }
  // A slider's thumb may stand out above and below its track.
  if (const auto* s = dynamic_cast<const Slider*>(&v)) r = unite(r, s->thumbRect().offsetBy(-v.bounds().x(), -v.bounds().y()));
  if (const auto* l = dynamic_cast<const Label*>(&v); l && l->shadowColor()) {
    // The label's shadow copy of its text can spill by the shadow offset.
    r = unite(r, r.offsetBy(l->shadowOffset().width, l->shadowOffset().height));
  }
  // Antialiased edges and strokes centred on the frame.
  return r.insetBy(-2, -2);
}

// Drawing of the standard views -------------------------------------------

void roundedPath(cairo_t* cr, Rect r, double radius) {
  // The radius is capped at half the shorter side. Zero or less gives a plain rectangle.
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  if (radius <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  // Four quarter arcs, clockwise from the top-right corner, join into one closed rounded outline.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void drawLabel(GraphicsContext& g, const Label& l) {
  if (l.text().empty()) return;
  const Rect b({0, 0}, l.bounds().size);
  const Font font = l.font().withSize(l.effectiveFontSize());
  Color color = l.textColor();
  // A disabled label draws its text at half the colour's alpha.
  if (!l.isEnabled()) color.a *= 0.5f;
  // The shadow copy is drawn first and offset, so the real text lies over it.
  if (auto shadow = l.shadowColor()) {
    g.drawText(l.text(), b.offsetBy(l.shadowOffset().width, l.shadowOffset().height), font, *shadow,
               l.textAlignment(), l.numberOfLines());
  }
  g.drawText(l.text(), b, font, color, l.textAlignment(), l.numberOfLines());
}

// A circle with a letter: the info and add buttons of the platform.
void drawBadgeButton(GraphicsContext& g, const Button& b) {
  const Rect bounds({0, 0}, b.bounds().size);
  // The circle is 22 points across, or smaller when the bounds are, and centred.
  const double d = std::min({22.0, bounds.width(), bounds.height()});
  const Rect circle{bounds.midX() - d / 2, bounds.midY() - d / 2, d, d};
  // InfoLight is white; the other badge types use the tint.
  const Color colour = b.buttonType() == ButtonType::InfoLight ? Color::white() : kTint;
  g.setStrokeColor(colour);
  g.setLineWidth(1.5);
  g.strokeEllipse(circle.insetBy(1, 1));
  if (b.buttonType() == ButtonType::ContactAdd) {
    g.setLineWidth(2);
    g.strokeLine({circle.midX() - d / 4, circle.midY()}, {circle.midX() + d / 4, circle.midY()});
    g.strokeLine({circle.midX(), circle.midY() - d / 4}, {circle.midX(), circle.midY() + d / 4});
    return;
  }
  g.setFillColor(colour);
  g.fillEllipse({circle.midX() - 1.25, circle.y() + d * 0.22, 2.5, 2.5});
  g.fillRect({circle.midX() - 1, circle.y() + d * 0.40, 2, d * 0.38});
}

void drawButton(GraphicsContext& g, const Button& b) {
  const Rect bounds({0, 0}, b.bounds().size);
  // The background image is stretched over the whole bounds, before any badge.
  if (const Image bg = b.currentBackgroundImage(); !bg.empty()) g.drawImage(bg, bounds, ContentMode::ScaleToFill);
  switch (b.buttonType()) {
    case ButtonType::DetailDisclosure:
    case ButtonType::InfoLight:
    case ButtonType::InfoDark:
    case ButtonType::ContactAdd:
      // A badge is drawn only when the button has no image of its own. Custom and System buttons
      // draw nothing more here.
      if (b.currentImage().empty()) drawBadgeButton(g, b);
      break;
    case ButtonType::Custom:
    case ButtonType::System: break;
  }
}

void drawSlider(GraphicsContext& g, const Slider& s) {
  const Rect b({0, 0}, s.bounds().size);
  const unsigned st = s.state();
  const Rect thumb = s.thumbRect();
  const double cx = thumb.midX();
  const Image min_track = s.minimumTrackImageForState(st), max_track = s.maximumTrackImageForState(st);
  auto track = [&](const Image& image, double x0, double x1, const Color& fallback) {
    if (x1 <= x0) return;
    if (!image.empty()) {
      // A track image keeps its own height, at least 1, and is centred vertically.
      const double h = std::max(1.0, GraphicsContext::imagePixelSize(image).height);
      g.drawImage(image, {x0, b.midY() - h / 2, x1 - x0, h}, ContentMode::ScaleToFill);
      return;
    }
    g.setFillColor(fallback);
    g.fillRoundedRect({x0, b.midY() - 1, x1 - x0, 2}, 1);
  };
  // The tracks stop half a thumb minus 2 points from each end, so they meet the thumb's round
  // edge. A 28-wide thumb gives an inset of 12.
  const double inset = thumb.width() / 2 - 2;
  track(min_track, std::min(inset, cx), cx, kTint);
  track(max_track, cx, std::max(cx, b.width() - inset), Color::grey(0.72f));
  if (const Image image = s.thumbImageForState(st); !image.empty()) {
    g.drawImage(image, thumb, ContentMode::ScaleToFill);
    return;
  }
  // The default thumb is a faint shadow 1.5 points lower, a white disc and a thin grey outline.
  g.setFillColor(Color::black().withAlpha(0.15f));
  g.fillEllipse(thumb.offsetBy(0, 1.5));
  g.setFillColor(Color::white());
  g.fillEllipse(thumb.insetBy(0.5, 0.5));
  g.setStrokeColor(Color::grey(0.8f));
  g.setLineWidth(0.5);
  g.strokeEllipse(thumb.insetBy(0.5, 0.5));
}

void drawSwitch(GraphicsContext& g, const Switch& s) {
  const Rect b({0, 0}, s.bounds().size);
  const Switch::Look& look = s.look();
  const double r = b.height() / 2;
  // The track at the switch's height; one wider than the switch slides so
  // that its middle lies under the thumb's centre.
  auto trackRect = [&](double thumb_centre) {
    const Size px = GraphicsContext::imagePixelSize(look.track);
    // Example: a track image 80×30 on a switch 51×31 scales to about 82.7 wide. Being wider than
    // the switch, it is centred on the thumb's centre.
    const double w = px.height > 0 ? px.width * b.height() / px.height : b.width();
    if (w <= b.width()) return b;
    return Rect{thumb_centre - w / 2, 0, w, b.height()};
  };
  // A track image without a thumb image is clipped to the pill. Control then falls through to the
  // standard knob at the end.
  if (!look.track.empty() && look.thumb.empty()) {
    // Under the standard knob: its left part shows when on, its right part
    // when off, so the state and the track's labels show.
    const Rect track = trackRect(s.isOn() ? b.width() - r : r);
    g.save();
    g.clipToRoundedRect(b, r);
    g.drawImage(look.track, track, ContentMode::ScaleToFill);
    g.restore();
  } else if (!look.track.empty() || !look.thumb.empty()) {
    cairo_t* cr = g.cairo();
    const Image& thumb = s.isHighlighted() && !look.thumbHighlighted.empty() ? look.thumbHighlighted : look.thumb;
    Rect knob;
    if (!thumb.empty()) {
      // A square thumb within the offsets; its own size when they leave none.
      double side = b.height() - 2 * look.thumbOffset;
      if (side <= 0) side = GraphicsContext::imagePixelSize(thumb).height;
      const double inset = look.thumbInset;
      // The thumb sits thumbInset from the left edge when off and from the right edge when on.
      knob = {s.isOn() ? b.width() - inset - side : inset, b.midY() - side / 2, side, side};
    } else {
      knob = {s.isOn() ? b.width() - b.height() : 0, 0, b.height(), b.height()};
    }
    const Rect track = trackRect(knob.midX());
    cairo_push_group(cr);
    if (!look.track.empty()) g.drawImage(look.track, track, ContentMode::ScaleToFill);
    if (!look.overlay.empty()) g.drawImage(look.overlay, track, ContentMode::ScaleToFill);
    cairo_pop_group_to_source(cr);
    // The mask's shape, as large as the switch; a pill without one.
    if (cairo_surface_t* mask = look.trackMask.empty() ? nullptr : detail::imageSurface(look.trackMask)) {
      cairo_save(cr);
      // The mask image is scaled to exactly the switch's size, whatever its pixel size.
      cairo_scale(cr, b.width() / cairo_image_surface_get_width(mask), b.height() / cairo_image_surface_get_height(mask));
      cairo_mask_surface(cr, mask, 0, 0);
      cairo_restore(cr);
    } else {
      g.save();
      g.clipToRoundedRect(b, r);
      cairo_paint(cr);
      g.restore();
    }
    if (!thumb.empty()) g.drawImage(thumb, knob, ContentMode::ScaleToFill);
    return;
  } else if (s.isOn()) {
    g.setFillColor(kSwitchOn);
    g.fillRoundedRect(b, r);
  } else {
    g.setFillColor(Color::white());
    g.fillRoundedRect(b, r);
    g.setStrokeColor(Color::grey(0.88f));
    g.setLineWidth(1.5);
    g.strokeRoundedRect(b.insetBy(0.75, 0.75), r - 0.75);
  }
  // The standard knob is a circle 2 points inside the track, at the right when on. A height of 31
  // gives a 27-point knob.
  const double d = b.height() - 4;
  const Rect knob{s.isOn() ? b.width() - d - 2 : 2, 2, d, d};
  g.setFillColor(Color::black().withAlpha(0.15f));
  g.fillEllipse(knob.offsetBy(0, 1.5));
  g.setFillColor(Color::white());
  g.fillEllipse(knob);
}

void drawPageControl(GraphicsContext& g, const PageControl& p) {
  const int n = p.numberOfPages();
  // No pages, or a single page set to hide, draws nothing.
  if (n <= 0 || (n == 1 && p.hidesForSinglePage())) return;
  const Rect b({0, 0}, p.bounds().size);
  constexpr double dot = 7, pitch = 16;
  // The dots are centred as a row. Three pages at pitch 16 put the centres at midX-16, midX and
  // midX+16.
  const double start = b.midX() - (pitch * (n - 1)) / 2;
  for (int i = 0; i < n; ++i) {
    g.setFillColor(i == p.currentPage() ? p.currentPageIndicatorTintColor() : p.pageIndicatorTintColor());
    g.fillEllipse({start + pitch * i - dot / 2, b.midY() - dot / 2, dot, dot});
  }
}

void drawCaret(GraphicsContext& g, double x, double y, const Font& font) {
  g.setFillColor(kTint);
  // The caret is 2 points wide at a whole-point x and one line of the font tall.
  g.fillRect({std::round(x), y, 2, textMeasurer().lineHeight(font)});
}

// The tint, light enough for the text to read through it.
void drawSelection(GraphicsContext& g, double x0, double x1, double y, const Font& font) {
  g.setFillColor(kTint.withAlpha(0.25f));
  // Selections are at least 2 points wide, so a zero-width span still shows.
  g.fillRect({x0, y, std::max(x1 - x0, 2.0), textMeasurer().lineHeight(font)});
}

void drawTextField(GraphicsContext& g, const TextField& f) {
  const Rect b({0, 0}, f.bounds().size);
  // A background image replaces the border style entirely.
  if (!f.background().empty()) {
    g.drawImage(f.background(), b, ContentMode::ScaleToFill);
  } else {
    switch (f.borderStyle()) {
      case TextBorderStyle::RoundedRect:
        g.setFillColor(Color::white());
        g.fillRoundedRect(b, 5);
        g.setStrokeColor(Color::grey(0.8f));
        g.setLineWidth(1);
        g.strokeRoundedRect(b.insetBy(0.5, 0.5), 5);
        break;
      case TextBorderStyle::Line:
        g.setStrokeColor(Color::black());
        g.setLineWidth(1);
        g.strokeRect(b.insetBy(0.5, 0.5));
        break;
      case TextBorderStyle::Bezel:
        g.setStrokeColor(Color::grey(0.5f));
        g.setLineWidth(1);
        g.strokeRect(b.insetBy(0.5, 0.5));
        break;
      case TextBorderStyle::None: break;
    }
  }
  const Rect text = f.drawnTextRect();
  // The caret and the scrolled, selectable drawing happen only while the field is both editing and
  // first responder.
  const bool caret = f.isEditing() && f.isFirstResponder();
  const double line = textMeasurer().lineHeight(f.font());
  // The single line is centred vertically in the text rectangle.
  const double top = text.midY() - line / 2;
  if (f.text().empty()) {
    if (!f.placeholder().empty())
      g.drawText(f.placeholder(), text, f.font(), f.placeholderColor(), f.textAlignment());
    if (caret) {
      double x = text.x();
      // With no text the caret sits at the alignment's edge. At the right it sits 2 points in, so
      // its width stays inside.
      if (f.textAlignment() == TextAlignment::Center) x = text.midX();
      else if (f.textAlignment() == TextAlignment::Right) x = text.maxX() - 2;
      drawCaret(g, x, top, f.font());
    }
  } else if (caret) {
    // Scrolled so that the caret stays in sight, with the selection behind.
    const std::string_view all = f.text();
    const TextRange selected = f.selectedRange();
    // editingTextX gives the scrolled x where the line starts; the selection spans and caret
    // advances are offsets from it.
    const double x = f.editingTextX();
    g.save();
    // The clip is the text rectangle, 2 points taller above and below.
    g.clipToRect(text.insetBy(0, -2));
    if (selected.length) {
      for (const auto& [from, to] : f.selectionSpans()) drawSelection(g, x + from, x + to, top, f.font());
    }
    g.drawLine(f.shownText(all), {x, top}, f.font(), f.textColor());
    g.restore();
    // The caret is clamped into the text rectangle, so it stays visible even when its advance runs
    // past either side.
    drawCaret(g, std::clamp(x + f.caretAdvance(f.caretOffset()), text.x(), std::max(text.x(), text.maxX() - 2)), top,
              f.font());
  } else {
    g.drawText(f.shownText(f.text()), text, f.font(), f.textColor(), f.textAlignment());
  }
  if (f.clearButtonVisible()) {
    // The clear button is a grey disc with a white cross inset 32% from its edges.
    const Rect c = f.clearButtonRect();
    g.setFillColor(Color::grey(0.7f));
    g.fillEllipse(c);
    g.setStrokeColor(Color::white());
    g.setLineWidth(1.5);
    const Rect x = c.insetBy(c.width() * 0.32, c.height() * 0.32);
    g.strokeLine({x.minX(), x.minY()}, {x.maxX(), x.maxY()});
    g.strokeLine({x.maxX(), x.minY()}, {x.minX(), x.maxY()});
  }
}

void drawTextView(GraphicsContext& g, const TextView& t) {
  const Rect b = t.textContainerRect();
  const double line = textMeasurer().lineHeight(t.font());
  const std::vector<TextLineSpan> lines = t.lineSpans();
  const bool editing = t.isEditing() && t.isFirstResponder();
  const std::string_view all = t.text();
  const TextRange selected = editing ? t.selectedRange() : TextRange{};
  auto xAt = [&](const TextLineSpan& span, std::size_t offset) {
    // Offsets outside the line are clamped to its ends before measuring.
    offset = std::clamp(offset, span.start, span.end);
    return b.x() + textMeasurer().caretX(all.substr(span.start, span.end - span.start), offset - span.start, t.font());
  };
  double y = b.y();
  // Lines are drawn from the first one shown, one line height apart, until y passes the
  // container's bottom.
  for (std::size_t i = t.firstShownLine(lines); i < lines.size(); ++i, y += line) {
    if (y > b.maxY()) break;
    const TextLineSpan& span = lines[i];
    const std::size_t from = selected.location, to = selected.location + selected.length;
    // A selected line break shows as a sliver after its line.
    if (selected.length && from <= span.end && to > span.start && !(from == span.end && to == span.end)) {
      const std::string_view shown = all.substr(span.start, span.end - span.start);
      const std::size_t a = std::clamp(from, span.start, span.end) - span.start;
      const std::size_t z = std::clamp(to, span.start, span.end) - span.start;
      // Left-to-right text needs one span between two caret positions. Right-to-left text may
      // split into several visual spans, which the measurer gives.
      if (!platform::text::hasRightToLeft(shown)) {
        drawSelection(g, xAt(span, from), xAt(span, to) + (to > span.end ? 4 : 0), y, t.font());
      } else {
        for (const auto& [x0, x1] : textMeasurer().spansOf(shown, a, z, t.font()))
          drawSelection(g, b.x() + x0, b.x() + x1, y, t.font());
        if (to > span.end) drawSelection(g, xAt(span, span.end), xAt(span, span.end) + 4, y, t.font());
      }
    }
    g.drawLine(all.substr(span.start, span.end - span.start), {b.x(), y}, t.font(), t.textColor());
    // The caret is drawn only on the line that holds the caret offset.
    if (editing && lineOfOffset(lines, t.caretOffset()) == i) drawCaret(g, xAt(span, t.caretOffset()), y, t.font());
  }
}

void drawCell(GraphicsContext& g, const TableViewCell& c) {
  const Rect b({0, 0}, c.bounds().size);
  // The grey fill is used only when selection is styled and the cell has no selected background
  // view of its own.
  if ((c.isSelected() || c.isHighlighted()) && c.selectionStyle() != TableViewCellSelectionStyle::None &&
      !c.selectedBackgroundView()) {
    g.setFillColor(kCellSelection);
    g.fillRect(b);
  }
  // Accessories are drawn centred in the rightmost 44 points.
  const Rect accessory{b.maxX() - 44, 0, 44, b.height()};
  switch (c.accessoryType()) {
    case TableViewCellAccessoryType::DisclosureIndicator:
      g.setStrokeColor(kSeparator);
      g.setLineWidth(2);
      g.strokePolyline({{accessory.midX() - 3, accessory.midY() - 6.5},
                        {accessory.midX() + 3, accessory.midY()},
                        {accessory.midX() - 3, accessory.midY() + 6.5}},
                       false);
      break;
    case TableViewCellAccessoryType::Checkmark:
      g.setStrokeColor(kTint);
      g.setLineWidth(2);
      g.strokePolyline({{accessory.midX() - 6, accessory.midY()},
                        {accessory.midX() - 2, accessory.midY() + 4},
                        {accessory.midX() + 6, accessory.midY() - 5}},
                       false);
      break;
    default: break;
  }
  // Only cells directly inside a TableView get the half-point separator, from x 15 to the right
  // edge.
  if (dynamic_cast<const TableView*>(c.superview())) {
    g.setFillColor(kSeparator);
    g.fillRect({15, b.maxY() - 0.5, b.width() - 15, 0.5});
  }
}

// At most one built-in drawer runs, the first type that matches, in the view's local space.
// drawRect then runs translated by the bounds origin, so it and `visible` use bounds coordinates.
void drawContent(GraphicsContext& g, View& v, Rect visible) {
  if (const auto* l = dynamic_cast<const Label*>(&v)) drawLabel(g, *l);
  else if (const auto* i = dynamic_cast<const ImageView*>(&v))
    g.drawImage(i->currentImage(), Rect({0, 0}, v.bounds().size), v.contentMode());
  else if (const auto* b = dynamic_cast<const Button*>(&v)) drawButton(g, *b);
  else if (const auto* s = dynamic_cast<const Slider*>(&v)) drawSlider(g, *s);
  else if (const auto* sw = dynamic_cast<const Switch*>(&v)) drawSwitch(g, *sw);
  else if (const auto* p = dynamic_cast<const PageControl*>(&v)) drawPageControl(g, *p);
  else if (const auto* f = dynamic_cast<const TextField*>(&v)) drawTextField(g, *f);
  else if (const auto* t = dynamic_cast<const TextView*>(&v)) drawTextView(g, *t);
  else if (const auto* c = dynamic_cast<const TableViewCell*>(&v)) drawCell(g, *c);
  g.save();
  cairo_translate(g.cairo(), -v.bounds().x(), -v.bounds().y());
  v.drawRect(g, visible);
  g.restore();
}

// One pass of a box blur of `radius` pixels over the rows (or, with
// `vertical`, the columns) of an 8-bit alpha image.
void boxBlur(std::uint8_t* data, int width, int height, int stride, int radius, bool vertical) {
  // Example: radius 1 gives a window of 3, and row [0,255,0] becomes [85,85,85]. Values past
  // either end count as zero.
  const int lines = vertical ? width : height, length = vertical ? height : width;
  const std::ptrdiff_t step = vertical ? stride : 1, next = vertical ? 1 : stride;
  // Each line is copied first, because writes in place would otherwise feed into the sliding sum.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(length));
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    std::uint8_t* p = data + l * next;
    for (int i = 0; i < length; ++i) line[i] = p[i * step];
    int sum = 0;
    // The sum starts over the window centred on index 0. Each step then drops the value leaving on
    // the left and adds the one entering on the right.
    for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0;
    for (int i = 0; i < length; ++i) {
      p[i * step] = static_cast<std::uint8_t>((sum + window / 2) / window);
      const int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[out];
      if (in < length) sum += line[in];
    }
  }
}

// The soft shadow of what a group holds: its alpha, blurred at a reduced
// resolution (cairo has no blur), offset and tinted. Drawn within the clip.
void paintShadow(cairo_t* cr, cairo_pattern_t* shape, const Layer& layer) {
  // The shadow's strength is the layer's shadow opacity times the colour's alpha, kept within 0 to
  // 1.
  const double opacity = std::clamp(double(layer.shadowOpacity) * layer.shadowColor.a, 0.0, 1.0);
  if (opacity <= 0) return;
  cairo_matrix_t user;
  cairo_get_matrix(cr, &user);
  double radius = std::max(0.0, layer.shadowRadius), unused = 0;
  // The radius and offset are turned into device pixels, so the blur matches the output scale.
  cairo_user_to_device_distance(cr, &radius, &unused);
  double dx = layer.shadowOffset.width, dy = layer.shadowOffset.height;
  cairo_user_to_device_distance(cr, &dx, &dy);
  radius = std::abs(radius);

  // Where the shadow may fall, in device pixels.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  cairo_restore(cr);
  // The region is moved back by the offset, so shapes drawn outside the clip that cast their
  // shadow into it are included.
  x0 = std::floor(x0 - dx);
  y0 = std::floor(y0 - dy);
  if (x1 <= x0 || y1 <= y0) return;
  // The downscale factor k runs from 1 to 4 with the radius. Radius 12 pixels gives k 4 and a blur
  // of 2 per pass. The padding of 5 leaves room for the spread.
  const int k = std::clamp(static_cast<int>(radius / 3), 1, 4);
  const int blur = static_cast<int>(std::lround(radius / k / 2));
  const int pad = 2 * blur + 1;
  const int w = static_cast<int>(std::ceil((x1 - x0 + std::abs(dx)) / k)) + 2 * pad;
  const int h = static_cast<int>(std::ceil((y1 - y0 + std::abs(dy)) / k)) + 2 * pad;
  // Images that are empty or larger than 16384 on a side draw no shadow.
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;

  // The group's alpha, reduced: the user space of `cr` carried to the small image.
  cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* ac = cairo_create(alpha);
  cairo_matrix_t to_small, m;
  cairo_matrix_init_translate(&to_small, pad - x0 / k, pad - y0 / k);
  cairo_matrix_scale(&to_small, 1.0 / k, 1.0 / k);
  // The matrix applies the user-to-device transform, then device to small image. A point at device
  // x0 lands at x = pad.
  cairo_matrix_multiply(&m, &user, &to_small);
  cairo_set_matrix(ac, &m);
  cairo_set_source(ac, shape);
  cairo_paint(ac);
  cairo_destroy(ac);
  cairo_surface_flush(alpha);
  if (blur > 0) {
    std::uint8_t* data = cairo_image_surface_get_data(alpha);
    const int stride = cairo_image_surface_get_stride(alpha);
    // Two horizontal and vertical passes of the box blur soften its square edges.
    for (int pass = 0; pass < 2; ++pass) {
      boxBlur(data, w, h, stride, blur, false);
      boxBlur(data, w, h, stride, blur, true);
    }
  }
  // cairo must be told that the pixels were written directly before it reads the surface again.
  cairo_surface_mark_dirty(alpha);

  cairo_save(cr);
  cairo_identity_matrix(cr);
  // Back in device space, the small image is enlarged by k, placed where it was cut from and
  // shifted by the shadow offset.
  cairo_translate(cr, x0 - pad * k + dx, y0 - pad * k + dy);
  cairo_scale(cr, k, k);
  const Color& c = layer.shadowColor;
  cairo_set_source_rgba(cr, c.r, c.g, c.b, opacity);
  cairo_mask_surface(cr, alpha, 0, 0);
  cairo_restore(cr);
  cairo_surface_destroy(alpha);
}

}  // namespace

// ---------------------------------------------------------------------------

struct Painter::Impl {
  // One entry per recorded view, keyed by its address. look is its hash, and generation is the
  // paint that last recorded it.
  struct Entry {
    std::weak_ptr<const View> view;
    std::uint64_t look = 0;
    Rect extent;   // own drawing on screen, in points, clipped
    Rect subtree;  // with the descendants'
    std::uint64_t generation = 0;
  };

  // What a view gets from its ancestors.
  struct Inherited {
    // context is a hash of the ancestors' alpha, tint, shadow, clip and mask. When it changes,
    // every descendant's look changes with it.
    Point origin;  // screen point of the superview's bounds origin
    Rect clip;
    std::uint64_t context = 0;
  };

  cairo_surface_t* surface = nullptr;
  std::unordered_map<const View*, Entry> entries;
  std::uint64_t generation = 0;
  std::vector<Rect> changed;  // points
  // The union of the changed areas, in points. draw uses it to cull.
  Rect dirty_bounds;          // points, while drawing
  double scale = 1;           // pixels per point, while drawing
  int drawn = 0;

  ~Impl() {
    if (surface) cairo_surface_destroy(surface);
  }

  void dirty(const Rect& r) {
    if (!r.isEmpty()) changed.push_back(r);
  }

  // Records a view and its subtree; returns the subtree's extent.
  Rect record(const View& v, const Inherited& in, std::size_t order) {
    // Hidden or nearly transparent views take their whole subtree with them. Their old entries
    // expire in the sweep, which marks the old areas changed.
    if (v.isHidden() || v.alpha() < 0.01) return {};
    const Rect frame{in.origin + v.frame().origin, v.frame().size};
    Hasher h;
    // The context and sibling order are hashed together with the screen frame. Moving a view,
    // reordering siblings or changing an ancestor then redraws it.
    h << in.context << static_cast<std::uint64_t>(order) << frame;
    hashView(v, h);
    const Rect extent = intersect(drawnRect(v).offsetBy(frame.x(), frame.y()), in.clip);

    Entry& e = entries[&v];
    // The address alone could belong to a new view created where a destroyed one lived; the weak
    // pointer tells them apart.
    const bool same_view = !e.view.expired() && e.view.lock().get() == &v;
    if (!same_view || e.look != h.value() || !(e.extent == extent)) {
      // Both the old and the new areas are marked. A fresh entry's empty extent is dropped by
      // dirty.
      dirty(e.extent);
      dirty(extent);
      e.view = v.weak_from_this();
      e.look = h.value();
      e.extent = extent;
    }
    e.generation = generation;

    Inherited child;
    // Children are placed by the frame origin minus the bounds origin, so a shifted bounds origin
    // moves all of them.
    child.origin = frame.origin - v.bounds().origin;
    child.clip = in.clip;
    Hasher ch;
    ch << in.context << v.alpha() << tintOf(v) << castsShadow(v);
    if (clips(v)) {
      child.clip = intersect(child.clip, frame);
      ch << frame << v.layer().cornerRadius;
    }
    if (auto mask = v.layer().maskRect) {
      child.clip = intersect(child.clip, mask->offsetBy(frame.x(), frame.y()));
      ch << *mask << v.layer().maskCornerRadii;
    }
    // A mask view shapes its subviews without being in the tree, so its hash reaches them through
    // the context.
    if (v.maskView()) ch << h.value();
    child.context = ch.value();
    Rect subtree = extent;
    const auto& subviews = v.subviews();
    for (std::size_t i = 0; i < subviews.size(); ++i) subtree = unite(subtree, record(*subviews[i], child, i));
    // The entry may have moved while the children were added.
    entries[&v].subtree = subtree;
    return subtree;
  }

  // Clips to a rectangle in screen points, whatever the current transform.
  void clipToScreenRect(cairo_t* cr, const Rect& r) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    // The rectangle is rounded outward to whole pixels after scaling, under the identity matrix.
    const double x0 = std::floor(r.minX() * scale), y0 = std::floor(r.minY() * scale);
    const double x1 = std::ceil(r.maxX() * scale), y1 = std::ceil(r.maxY() * scale);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
  }

  // `cull`: skip what lies outside the changed areas (mask views, which are
  // not in the tree, are drawn whole).
  void draw(cairo_t* cr, View& v, bool cull = true) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    if (cull) {
      auto it = entries.find(&v);
      // A view that was never recorded, or whose subtree misses the changed bounds, is skipped
      // with all its descendants. The clip set in paint limits pixels to the exact rectangles.
      if (it == entries.end() || !it->second.subtree.intersects(dirty_bounds)) return;
    }
    ++drawn;
    const Size size = v.bounds().size;
    const Rect local({0, 0}, size);
    const Layer& layer = v.layer();
    const Tint tint = tintOf(v);
    const bool shadow = castsShadow(v);
    double alpha = v.alpha();
    // Example: a disabled slider at alpha 1 draws at 0.45, and a highlighted System button at 0.3.
    if (tint == Tint::Dim) alpha *= 0.45;
    if (tint == Tint::Fade) alpha *= 0.3;
    // A group is needed when the subtree must be faded as one layer, darkened only over its own
    // pixels, or given a shadow.
    const bool group = alpha < 1 || tint == Tint::Darken || shadow;

    cairo_save(cr);
    cairo_translate(cr, v.frame().x(), v.frame().y());
    // The mask rectangle clips everything that follows, groups and shadow included.
    if (auto mask = layer.maskRect) {
      roundedPath(cr, *mask, layer.maskCornerRadii.width);
      cairo_clip(cr);
    }
    // A group is as large as the clip: keep it to what the subtree covers.
    if (group || v.maskView()) {
      // The group is kept to the subtree's recorded extent on screen, so it is no larger than the
      // drawing.
      if (auto it = entries.find(&v); it != entries.end()) clipToScreenRect(cr, it->second.subtree);
    }
    if (group) cairo_push_group(cr);
    if (v.maskView()) cairo_push_group(cr);

    GraphicsContext g(cr);
    cairo_save(cr);
    // This clip lies inside the save that also covers the children, so clipping trims subviews as
    // well.
    if (clips(v)) {
      roundedPath(cr, local, layer.cornerRadius);
      cairo_clip(cr);
    }
    const Color& bg = v.backgroundColor();
    if (bg.a > 0 || !bg.pattern.empty()) {
      g.setFillColor(bg);
      g.fillRoundedRect(local, layer.cornerRadius);
    }
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    // The visible area is the clip's extents within the bounds, converted to bounds coordinates
    // for drawRect.
    drawContent(g, v, intersect(Rect{cx0, cy0, cx1 - cx0, cy1 - cy0}, local).offsetBy(v.bounds().x(), v.bounds().y()));
    cairo_save(cr);
    cairo_translate(cr, -v.bounds().x(), -v.bounds().y());
    // The list is iterated as a copy, so drawing that changes the subviews does not disturb the
    // loop.
    for (const auto& child : std::vector<std::shared_ptr<View>>(v.subviews())) draw(cr, *child, cull);
    cairo_restore(cr);
    cairo_restore(cr);
    // The border goes on after the clip is restored, over the children and centred inside the
    // edge.
    if (layer.borderWidth > 0 && layer.borderColor.a > 0) {
      const double w = layer.borderWidth;
      g.setStrokeColor(layer.borderColor);
      g.setLineWidth(w);
      g.strokeRoundedRect(local.insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius - w / 2));
    }

    if (const auto& mask = v.maskView()) {
      // The mask view is drawn whole in its own group. Its alpha then cuts the view's content.
      cairo_pattern_t* content = cairo_pop_group(cr);
      cairo_push_group(cr);
      draw(cr, *mask, false);
      cairo_pattern_t* alpha_mask = cairo_pop_group(cr);
      cairo_set_source(cr, content);
      cairo_mask(cr, alpha_mask);
      cairo_pattern_destroy(alpha_mask);
      cairo_pattern_destroy(content);
    }
    if (group) {
      if (tint == Tint::Darken) {
        // ATOP paints the darkening only where the group already has pixels.
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      }
      cairo_pattern_t* content = cairo_pop_group(cr);
      if (shadow) {
        // The shadow and content are gathered in one more group, so alpha fades them together.
        cairo_push_group(cr);
        paintShadow(cr, content, layer);
        cairo_set_source(cr, content);
        cairo_paint(cr);
        cairo_pattern_destroy(content);
        content = cairo_pop_group(cr);
      }
      cairo_set_source(cr, content);
      cairo_paint_with_alpha(cr, alpha);
      cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
  }
};

Painter::Painter() : m_impl(std::make_unique<Impl>()) {}

Painter::~Painter() = default;

void Painter::setSize(int width, int height, double scale) {
  // Negative sizes become 0 and a scale of 0 or less becomes 1. The surface is created at least
  // 1×1.
  width = std::max(0, width);
  height = std::max(0, height);
  if (scale <= 0) scale = 1;
  // An unchanged size keeps the surface and the recorded entries.
  if (width == m_width && height == m_height && scale == m_scale && m_impl->surface) return;
  if (m_impl->surface) cairo_surface_destroy(m_impl->surface);
  m_impl->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
  m_width = width;
  m_height = height;
  m_scale = scale;
  m_impl->entries.clear();
  // The next paint redraws the whole screen, because the new surface starts blank and the entries
  // were cleared.
  m_full = true;
}

const std::uint8_t* Painter::data() const {
  if (!m_impl->surface) return nullptr;
  // Flushing makes cairo's pending drawing land in memory before the bytes are read.
  cairo_surface_flush(m_impl->surface);
  return cairo_image_surface_get_data(m_impl->surface);
}

int Painter::stride() const { return m_impl->surface ? cairo_image_surface_get_stride(m_impl->surface) : 0; }

platform::Image Painter::image() const {
  platform::Image out;
  const std::uint8_t* pixels = data();
  if (!pixels || m_width <= 0 || m_height <= 0) return out;
  out.width = m_width;
  out.height = m_height;
  out.pixels.resize(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4);
  const int s = stride();
  for (int y = 0; y < m_height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * s);
    std::uint8_t* d = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) * 4;
    for (int x = 0; x < m_width; ++x, d += 4) {
      const std::uint32_t p = row[x];
      const std::uint32_t a = p >> 24;
      // cairo stores premultiplied colour, so each channel is divided by alpha with rounding.
      // a=128 with stored 64 gives 128; a=0 gives 0.
      auto un = [a](std::uint32_t c) { return a ? static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)) : 0; };
      d[0] = un((p >> 16) & 0xff);
      d[1] = un((p >> 8) & 0xff);
      d[2] = un(p & 0xff);
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
  return out;
}

RowSpan Painter::paint() {
  Application& app = Application::shared();
  // Layout runs before recording, so the hashed frames are current.
  app.layoutIfNeeded();
  return paint(app.windows());
}

RowSpan Painter::paint(const std::vector<std::shared_ptr<Window>>& windows) {
  Impl& impl = *m_impl;
  m_dirty.clear();
  m_views_drawn = 0;
  if (!impl.surface) setSize(m_width, m_height, m_scale);
  // The screen in points: 640×480 pixels at scale 2 is 320×240.
  const Rect screen{0, 0, m_width / m_scale, m_height / m_scale};

  ++impl.generation;
  impl.changed.clear();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    Impl::Inherited root;
    root.clip = screen;
    Hasher h;
    // Each window's context starts from its index, so reordering windows redraws them.
    h << static_cast<std::uint64_t>(i);
    root.context = h.value();
    impl.record(*windows[i], root, i);
  }
  // Entries not recorded this pass belong to views that were removed or hidden. Their old areas
  // are marked and they are dropped.
  for (auto it = impl.entries.begin(); it != impl.entries.end();) {
    if (it->second.generation != impl.generation) {
      impl.dirty(it->second.extent);
      it = impl.entries.erase(it);
    } else {
      ++it;
    }
  }
  // A full redraw replaces every changed area with the whole screen.
  if (m_full) {
    impl.changed.assign(1, screen);
    m_full = false;
  }

  // Changed areas in whole pixels, merged when they are many.
  std::vector<Rect> rects;
  Rect bounds;
  for (const Rect& r : impl.changed) {
    // Example at scale 2: x from 10.3 to 14.3 points becomes pixels 19 to 30. That is 1 pixel of
    // margin each side, kept within the surface.
    const double x0 = std::max(0.0, std::floor(r.minX() * m_scale) - 1);
    const double y0 = std::max(0.0, std::floor(r.minY() * m_scale) - 1);
    const double x1 = std::min(double(m_width), std::ceil(r.maxX() * m_scale) + 1);
    const double y1 = std::min(double(m_height), std::ceil(r.maxY() * m_scale) + 1);
    if (x1 <= x0 || y1 <= y0) continue;
    const Rect px{x0, y0, x1 - x0, y1 - y0};
    // Identical rectangles are kept once.
    if (std::find(rects.begin(), rects.end(), px) == rects.end()) rects.push_back(px);
    bounds = unite(bounds, px);
  }
  // When nothing changed, no drawing happens and an empty span is returned.
  if (rects.empty()) return {};
  // Past 12 rectangles, their bounding rectangle replaces them all.
  if (rects.size() > kMaxDirtyRects) rects.assign(1, bounds);
  m_dirty = rects;

  cairo_t* cr = cairo_create(impl.surface);
  for (const Rect& r : rects) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  // Only the clipped areas are cleared to transparent; the rest of the surface keeps its pixels.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, m_scale, m_scale);
  // The pixel bounds go back to points, so draw can cull against recorded extents.
  impl.dirty_bounds = {bounds.x() / m_scale, bounds.y() / m_scale, bounds.width() / m_scale, bounds.height() / m_scale};
  impl.drawn = 0;
  impl.scale = m_scale;
  for (const auto& w : windows) impl.draw(cr, *w);
  m_views_drawn = impl.drawn;
  cairo_destroy(cr);
  cairo_surface_flush(impl.surface);
  // The span gives the first changed row and the number of rows, covering every changed rectangle.
  return {static_cast<int>(bounds.y()), static_cast<int>(bounds.height())};
}

}  // namespace ui
