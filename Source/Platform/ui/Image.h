#pragma once
// An interface image: a bundle image by name (only its size is read here, the
// pixels are loaded by whoever draws it) or pixels made by the program
// (thumbnails). An image may be empty: a missing bundle file gives one.
#include <memory>
#include <string>
#include <string_view>

#include "Platform/image/Image.h"
#include "Platform/ui/Geometry.h"

namespace ui {

class Image {
 public:
  Image() = default;

  // Looks "<name>.<type>" up at the root of the main bundle.
  // Only PNG files give a size without decoding; other types keep size 0.
  static Image named(std::string_view name, std::string_view type = "png");
  static Image withPixels(std::shared_ptr<const platform::Image> pixels);

  bool empty() const { return m_path.empty() && !m_pixels; }
  const std::string& name() const { return m_name; }
  const std::string& path() const { return m_path; }
  Size size() const { return m_size; }
  const std::shared_ptr<const platform::Image>& pixels() const { return m_pixels; }

  // Stretchable copy: the cap insets keep their size, the middle stretches.
  Image resizableImageWithCapInsets(EdgeInsets caps) const;
  bool resizable() const { return m_resizable; }
  EdgeInsets capInsets() const { return m_caps; }

  friend bool operator==(const Image& a, const Image& b) {
    return a.m_name == b.m_name && a.m_path == b.m_path && a.m_pixels == b.m_pixels &&
           a.m_resizable == b.m_resizable && a.m_caps == b.m_caps;
  }

 private:
  std::string m_name;
  std::string m_path;
  Size m_size;
  std::shared_ptr<const platform::Image> m_pixels;
  bool m_resizable = false;
  EdgeInsets m_caps;
};

// Width and height from the header of PNG bytes, or nothing when they are
// not a PNG. Exposed for tests.
bool pngSize(std::string_view bytes, Size& size);

}  // namespace ui
