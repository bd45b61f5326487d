/*
 * Tracks an Active, Inactive and Background state and turns window events into delegate calls.
 * Each method returns early when the state already matches, so repeated events send nothing. The
 * delegate is locked afresh for each call; once it is gone the state still advances but no calls
 * are sent.
 */
#include "Platform/ui/LifeCycle.h"

namespace ui {

LifeCycle::LifeCycle(std::weak_ptr<ApplicationLifeCycleDelegate> delegate) : m_delegate(std::move(delegate)) {}

void LifeCycle::focusGained() {
  if (m_state == ApplicationState::Active) return;
  auto delegate = m_delegate.lock();
  // Focus can come straight from the background with no shown(); willEnterForeground is still sent
  // before didBecomeActive.
  if (m_state == ApplicationState::Background && delegate) delegate->applicationWillEnterForeground();
  m_state = ApplicationState::Active;
  if (delegate) delegate->applicationDidBecomeActive();
}

void LifeCycle::focusLost() {
  if (m_state != ApplicationState::Active) return;
  m_state = ApplicationState::Inactive;
  if (auto delegate = m_delegate.lock()) delegate->applicationWillResignActive();
}

void LifeCycle::hidden() {
  if (m_state == ApplicationState::Background) return;
  // Minimising an active window resigns active first, so the two calls arrive in the platform's
  // order.
  focusLost();
  m_state = ApplicationState::Background;
  if (auto delegate = m_delegate.lock()) delegate->applicationDidEnterBackground();
}

void LifeCycle::shown() {
  if (m_state != ApplicationState::Background) return;
  m_state = ApplicationState::Inactive;
  if (auto delegate = m_delegate.lock()) delegate->applicationWillEnterForeground();
}

void LifeCycle::reopened() {
  // From Active this sends resign and then become-active. From Background it sends
  // willEnterForeground and then become-active, because focusLost does nothing there.
  focusLost();
  shown();
  focusGained();
}

}  // namespace ui
