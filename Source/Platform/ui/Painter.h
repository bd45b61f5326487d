#pragma once
// Draws the interface: the shown windows of the application, back to front,
// with cairo into an RGBA overlay that the application lays over the 3D view.
// Each paint compares every view's look with the one it drew last time and
// redraws only the screen areas that changed (a view that moved, changed,
// appeared or went away); nothing at all when nothing changed.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/image/Image.h"
#include "Platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

// A band of overlay rows, top first, in pixels.
struct RowSpan {
  int first = 0;
  int count = 0;
  bool empty() const { return count <= 0; }
};

class Painter {
 public:
  Painter();
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // The overlay's size in pixels and how many pixels a point covers; the
  // next paint redraws everything.
  void setSize(int width, int height, double scale = 1);
  int width() const { return m_width; }
  int height() const { return m_height; }
  double scale() const { return m_scale; }

  // Lays out and draws the application's shown windows. The rows that
  // changed; empty when the overlay is as it was.
  RowSpan paint();
  // The same for a given list of windows, back to front.
  RowSpan paint(const std::vector<std::shared_ptr<Window>>& windows);
  // Everything is redrawn by the next paint.
  void invalidate() { m_full = true; }

  // Premultiplied pixels, one 32-bit word per pixel (0xAARRGGBB in native
  // byte order, that is B, G, R, A bytes here), rows top first.
  const std::uint8_t* data() const;
  int stride() const;
  // A straight-alpha RGBA copy, top row first (for PNG files and tests).
  platform::Image image() const;

  // What the last paint did, for tests and benchmarks: the changed areas in
  // pixels and the number of views drawn.
  const std::vector<Rect>& lastDirtyRects() const { return m_dirty; }
  int lastViewsDrawn() const { return m_views_drawn; }

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_width = 0;
  int m_height = 0;
  double m_scale = 1;
  bool m_full = true;
  std::vector<Rect> m_dirty;
  int m_views_drawn = 0;
};

}  // namespace ui
