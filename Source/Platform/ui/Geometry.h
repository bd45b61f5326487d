#pragma once
// Plain values of the interface layer: points, sizes, rectangles, insets,
// colours and index paths. Coordinates are points with y downwards.
#include <algorithm>
#include <cmath>
#include <compare>
#include <string>

namespace ui {

struct Point {
  double x = 0;
  double y = 0;

  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
  friend Point operator/(Point a, double s) { return {a.x / s, a.y / s}; }
  friend bool operator==(Point a, Point b) = default;
  double length() const { return std::hypot(x, y); }
};

inline double distance(Point a, Point b) { return (a - b).length(); }

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(Size a, Size b) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

  double x() const { return origin.x; }
  double y() const { return origin.y; }
  double width() const { return size.width; }
  double height() const { return size.height; }
  // Edges of the standardised rectangle (negative sizes count backwards).
  double minX() const { return std::min(origin.x, origin.x + size.width); }
  double maxX() const { return std::max(origin.x, origin.x + size.width); }
  double minY() const { return std::min(origin.y, origin.y + size.height); }
  double maxY() const { return std::max(origin.y, origin.y + size.height); }
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  Point center() const { return {midX(), midY()}; }
  bool isEmpty() const { return size.width == 0 || size.height == 0; }

  // Half-open, like the platform: the far edges are outside.
  bool contains(Point p) const {
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
  }
  bool intersects(const Rect& r) const {
    return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() &&
           minY() < r.maxY() && r.minY() < maxY();
  }
  Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
  // Grows (positive) or shrinks (negative) every side.
  Rect insetBy(double dx, double dy) const {
    return {minX() + dx, minY() + dy, std::abs(size.width) - 2 * dx, std::abs(size.height) - 2 * dy};
  }
  Rect inset(const EdgeInsets& e) const {
    return {minX() + e.left, minY() + e.top, std::abs(size.width) - e.left - e.right,
            std::abs(size.height) - e.top - e.bottom};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;
  // Name of a bundle image tiled as the colour ("pattern colour"); empty for plain colours.
  std::string pattern;

  Color() = default;
  Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}

  static Color black() { return {0, 0, 0, 1}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
  static Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static Color grey(float white, float alpha = 1) { return {white, white, white, alpha}; }
  static Color patternImage(std::string name) {
    Color c(0, 0, 0, 1);
    c.pattern = std::move(name);
    return c;
  }
  Color withAlpha(float alpha) const {
    Color c = *this;
    c.a = alpha;
    return c;
  }
  friend bool operator==(const Color&, const Color&) = default;
};

// A row of a table or an item of a collection in a section.
struct IndexPath {
  int section = 0;
  int item = 0;

  static IndexPath forRow(int row, int section = 0) { return {section, row}; }
  static IndexPath forItem(int item, int section = 0) { return {section, item}; }
  int row() const { return item; }
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace ui
