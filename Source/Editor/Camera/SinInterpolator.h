#pragma once
// Easing curves for camera moves: a progress t in [0, 1] becomes the share of
// the way covered.
#include <cmath>

namespace vistra::pipeline {

class IInterpolator {
 public:
  virtual ~IInterpolator() = default;
  virtual float interpolate(const float& t) = 0;
};

// Starts fast and settles slowly.
class SinInterpolator : public IInterpolator {
 public:
  float interpolate(const float& t) override { return std::sin(t * 1.5707964f); }
};

}  // namespace vistra::pipeline
