#pragma once
// A hold on a plan object that lets go by itself when the object is destroyed
// (merged away, removed, or rebuilt by an undo), so whoever keeps a selection
// never keeps a dangling pointer.
#include "Model/Identity/Selection.h"

class SelectionLink : public Selection::IObserver {
 public:
  SelectionLink() = default;
  explicit SelectionLink(Selection* target) { reset(target); }
  SelectionLink(const SelectionLink& other) : Selection::IObserver() { reset(other.m_target); }
  SelectionLink& operator=(const SelectionLink& other) {
    if (this != &other) reset(other.m_target);
    return *this;
  }
  ~SelectionLink() override { reset(nullptr); }

  void reset(Selection* target = nullptr) {
    if (target == m_target) return;
    if (m_target) m_target->remove_observer(this);
    m_target = target;
    if (m_target) m_target->add_observer(this);
  }
  Selection* get() const { return m_target; }
  explicit operator bool() const { return m_target != nullptr; }

  void on_selection_state(int) override {}
  void on_selection_destroyed(Selection& object) override {
    if (&object != m_target) return;
    object.remove_observer(this);
    m_target = nullptr;
  }

 private:
  Selection* m_target = nullptr;
};
