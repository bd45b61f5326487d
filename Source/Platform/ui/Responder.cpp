/*
 * Keeps one shared first responder for all responders: becoming first makes the current one
 * resign, and a counter of changes under way holds back the hook until a hand-over is done, so it
 * hears once. Touch events a responder leaves unhandled go to its next responder.
 */
#include "Platform/ui/Responder.h"

namespace ui {

// Clears the shared first responder without calling didResignFirstResponder, and reports through
// firstResponderDestroyed instead of firstResponderChanged.
Responder::~Responder() {
  if (s_first == this) {
    s_first = nullptr;
    detail::firstResponderDestroyed();
  }
}

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // While the count is above zero, the old responder's resign sends no report, so no null first
  // responder is announced in between.
  ++s_changing;
  Responder* old = s_first;
  // On refusal the old responder stays first and nothing is reported.
  if (old && !old->resignFirstResponder()) {
    --s_changing;
    return false;
  }
  s_first = this;
  didBecomeFirstResponder();
  --s_changing;
  if (s_changing == 0) detail::firstResponderChanged(s_first);
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  s_first = nullptr;
  didResignFirstResponder();
  if (s_changing == 0) detail::firstResponderChanged(s_first);
  return true;
}

void Responder::touchesBegan(const TouchList& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchList& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchList& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchList& touches, const Event& event) {
  if (auto* next = nextResponder()) next->touchesCancelled(touches, event);
}

}  // namespace ui
