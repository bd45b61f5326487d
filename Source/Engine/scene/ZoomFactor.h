#pragma once
// How far the camera is zoomed out, as the handle scale sees it. Plan-mode
// picking widens its tap square by it. The scene's handle scale service
// installs itself as the source; the engine only reads the value.
namespace vistra::scene {

class IZoomFactorSource {
 public:
  virtual ~IZoomFactorSource() = default;
  virtual float zoom_factor() const = 0;
};

// Not owned; null uninstalls.
void set_zoom_factor_source(const IZoomFactorSource* source);
const IZoomFactorSource* zoom_factor_source();

// The installed source's value; 0 (the value at the aerial reference
// distance) while none is installed.
float zoom_factor();

// The zoom factor at a camera distance: 0.1 up to 0.1, else
// (distance - 3.2) / (50 - 3.2), which is negative below 3.2.
float zoom_factor_at_distance(float distance);

}  // namespace vistra::scene
