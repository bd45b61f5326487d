#include "Model/Identity/Selection.h"

#include <vector>

Selection::~Selection() {
  // Whoever still holds the object through an observer link lets go now.
  const std::vector<IObserver*> targets(m_observers.begin(), m_observers.end());
  for (IObserver* observer : targets) {
    if (m_observers.count(observer)) observer->on_selection_destroyed(*this);
  }
}

void Selection::add_observer(IObserver* observer) {
  if (observer) m_observers.insert(observer);
}

void Selection::remove_observer(IObserver* observer) { m_observers.erase(observer); }

void Selection::set_state(int state) {
  m_state = state;
  // An observer may unregister itself (or another) while it is told.
  const std::vector<IObserver*> targets(m_observers.begin(), m_observers.end());
  for (IObserver* observer : targets) {
    if (m_observers.count(observer)) observer->on_selection_state(state);
  }
}
