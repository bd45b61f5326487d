#pragma once
#include <cstdint>

namespace vistra::pipeline {

// How a pass's target is cleared. Depth always clears to 1.0.
struct ClearState {
  enum Flags : std::uint8_t { k_clear_colour = 1, k_clear_depth = 2 };

  std::uint8_t m_colour[4] = {255, 0, 255, 255};  // R, G, B, A
  std::uint8_t m_flags = 0;
  std::uint8_t m_colour_write = 1;
};

}  // namespace vistra::pipeline
