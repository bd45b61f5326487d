#pragma once
// The selection state every plan object carries, observed by its scene nodes.
// Codes: 0 none, 1 selected, 2 invalid, 3 wall edit, 4 scale.
#include <iosfwd>
#include <set>

class Selection {
 public:
  class IObserver {
   public:
    virtual ~IObserver() = default;
    virtual void on_selection_state(int state) = 0;
    // The object is being destroyed: forget it. Told while the Selection
    // part still stands; the object's own parts may already be gone.
    virtual void on_selection_destroyed(Selection& /*object*/) {}
  };

  enum State { kNone = 0, kSelected = 1, kInvalid = 2, kWallEdit = 3, kScale = 4 };

  Selection() = default;
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  virtual ~Selection();

  virtual void print_debug() = 0;
  virtual void dump(std::ostream& out) = 0;

  void add_observer(IObserver* observer);
  void remove_observer(IObserver* observer);
  // Notifies every observer, also when the code does not change.
  void set_state(int state);
  int state() const { return m_state; }
  const std::set<IObserver*>& observers() const { return m_observers; }

 private:
  int m_state = 0;
  std::set<IObserver*> m_observers;
};
