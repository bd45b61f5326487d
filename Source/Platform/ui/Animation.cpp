// View animations on the main run loop's clock.
#include <algorithm>

#include "Platform/foundation/RunLoop.h"
#include "Platform/ui/View.h"

namespace ui {

namespace {

// The completion always gets true, on the main run loop once the time has passed; a negative time
// runs it as soon as the loop allows.
void finishLater(double seconds, std::function<void(bool)> completion) {
  if (!completion) return;
  platform::RunLoop::main().performAfter(std::max(0.0, seconds),
                                         [completion = std::move(completion)] { completion(true); });
}

}  // namespace

// Same as the full form with no delay and no options.
void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
  animate(duration, 0, AnimationNone, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, unsigned, std::function<void()> animations,
                   std::function<void(bool)> completion) {
  // The changes apply at once with no interpolation; only the completion waits for delay plus
  // duration.
  if (animations) animations();
  finishLater(delay + duration, std::move(completion));
}

void View::transition(View&, double duration, unsigned, std::function<void()> animations,
                      std::function<void(bool)> completion) {
  if (animations) animations();
  // As with animate, the changes are immediate and the completion follows after the duration.
  finishLater(duration, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& actions) {
  // The actions run directly, since changes are never animated here.
  if (actions) actions();
}

}  // namespace ui
