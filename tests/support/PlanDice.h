#pragma once
// Seeded choices for the randomised plan tests: numbers, spots and the plan
// objects to edit next, the same for every run of a seed.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"

namespace testsupport {

class PlanDice {
 public:
  explicit PlanDice(std::uint32_t seed) : m_random(seed) {}

  // 0 to n - 1.
  int pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
  // In thousandths of the way from low to high.
  float between(float low, float high) {
    return low + (high - low) * static_cast<float>(pick(1001)) / 1000.0f;
  }
  template <class T>
  T* any(const std::vector<T*>& all) {
    return all.empty() ? nullptr
                       : all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
  }

 private:
  std::mt19937 m_random;
};

inline std::vector<vault::HWall*> walls_of(const vault::LandSurveyor& engine) {
  std::vector<vault::HWall*> all;
  for (const auto& w : engine.walls()) all.push_back(w.get());
  return all;
}

inline std::vector<vault::HRoom*> rooms_of(const vault::LandSurveyor& engine) {
  std::vector<vault::HRoom*> all;
  for (const auto& r : engine.rooms()) all.push_back(r.get());
  return all;
}

// The furnishings, then the openings.
inline std::vector<vault::HFurnishing*> pieces_of(const vault::LandSurveyor& engine) {
  std::vector<vault::HFurnishing*> all;
  for (const auto& f : engine.furnishings()) all.push_back(f.get());
  for (vault::HOpening* o : engine.openings()) all.push_back(o);
  return all;
}

}  // namespace testsupport
