/*
 * Keeps the drag reach in one file-wide value; reset restores k_default.
 */
#include "Editor/Operators/DragReach.h"

namespace drag_reach {

namespace {
float g_size = k_default;
}

void set(float size) { g_size = size; }
void reset() { g_size = k_default; }
float current() { return g_size; }

}  // namespace drag_reach
