#pragma once
// The handle scale's size while a drag runs. The snapping reach follows it,
// so each operator sets the reach its kind of drag wants at begin and gives
// the default back when the drag is over.
namespace drag_reach {

inline constexpr float k_default = 0.08f;

void set(float size);
void reset();
float current();

}  // namespace drag_reach
