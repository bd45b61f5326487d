/*
 * Holds the installed zoom factor source in a function-local static, and maps a camera distance
 * linearly to 0 at 3.2 and 1 at 50.
 */
#include "Engine/scene/ZoomFactor.h"

namespace vistra::scene {
namespace {

constexpr float k_min_zoom_distance = 3.2f;
constexpr float k_max_zoom_distance = 50.0f;
constexpr float k_lower_bound = 0.1f;

const IZoomFactorSource*& slot() {
  static const IZoomFactorSource* current = nullptr;
  return current;
}

}  // namespace

void set_zoom_factor_source(const IZoomFactorSource* source) { slot() = source; }

const IZoomFactorSource* zoom_factor_source() { return slot(); }

float zoom_factor() {
  const IZoomFactorSource* current = slot();
  return current ? current->zoom_factor() : 0.0f;
}

float zoom_factor_at_distance(float distance) {
  // Example: distance 26.6 gives (26.6 - 3.2) / 46.8 = 0.5; distance 60 gives about 1.21, with no
  // upper clamp.
  if (distance <= k_lower_bound) return k_lower_bound;
  return (distance - k_min_zoom_distance) / (k_max_zoom_distance - k_min_zoom_distance);
}

}  // namespace vistra::scene
