/*
 * Checks Selection's observer list. Each set_state call reaches each registered observer once.
 * Observers may remove themselves or others from inside the callback, and those still registered
 * hear of the destruction.
 */
#include "Model/Identity/Selection.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

class Plain : public Selection {
 public:
  void print_debug() override {}
  void dump(std::ostream&) override {}
};

class Watcher : public Selection::IObserver {
 public:
  void on_selection_state(int state) override { seen.push_back(state); }
  std::vector<int> seen;
};

class Leaver : public Selection::IObserver {
 public:
  Leaver(Selection& s, Selection::IObserver* other) : s(s), other(other) {}
  // Removes itself and the other observer from inside the callback.
  void on_selection_state(int) override {
    s.remove_observer(this);
    s.remove_observer(other);
  }
  Selection& s;
  Selection::IObserver* other;
};

}  // namespace

TEST(Selection, EveryCallNotifiesEachObserverOnce) {
  Plain object;
  Watcher a;
  // a is added twice and a null is added; seen shows one call per set_state, and the repeated 1
  // still notifies.
  object.add_observer(&a);
  object.add_observer(&a);
  object.add_observer(nullptr);
  EXPECT_EQ(object.state(), 0);
  object.set_state(1);
  object.set_state(1);
  object.set_state(4);
  EXPECT_EQ(a.seen, (std::vector<int>{1, 1, 4}));
  object.remove_observer(&a);
  object.set_state(0);
  EXPECT_EQ(a.seen.size(), 3u);
}

TEST(Selection, ObserversMayLeaveWhileNotified) {
  Plain object;
  Watcher late;
  Leaver leaver(object, &late);
  object.add_observer(&leaver);
  object.add_observer(&late);
  object.set_state(2);
  object.set_state(3);
  // Both removals happen in the first callback, so the second set_state reaches nobody.
  EXPECT_TRUE(object.observers().empty());
  // The watcher hears at most the first call, depending on the set's order.
  EXPECT_LE(late.seen.size(), 1u);
}

TEST(Selection, ObserversStillRegisteredHearOfTheDestruction) {
  struct Forgetter : Selection::IObserver {
    void on_selection_state(int) override {}
    void on_selection_destroyed(Selection& object) override {
      gone = &object;
      object.remove_observer(this);
    }
    Selection* gone = nullptr;
  };
  Forgetter stays, leaves;
  Selection* address = nullptr;
  {
    Plain object;
    address = &object;
    object.add_observer(&stays);
    object.add_observer(&leaves);
    // leaves is gone before destruction, so its gone stays null.
    object.remove_observer(&leaves);
  }
  EXPECT_EQ(stays.gone, address);
  EXPECT_EQ(leaves.gone, nullptr);
}
