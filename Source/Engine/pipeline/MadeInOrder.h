#pragma once
// A number per object in the order objects were made: an order of draws that
// is the same from run to run, where the objects' addresses are not. A copy
// is a new object with a number of its own; assigning keeps the target's, and
// the number never makes two objects look different.
#include <atomic>
#include <cstdint>

namespace vistra::pipeline {

class MadeInOrder {
 public:
  MadeInOrder() : m_number(next()) {}
  MadeInOrder(const MadeInOrder&) : m_number(next()) {}
  MadeInOrder& operator=(const MadeInOrder&) { return *this; }
  bool operator==(const MadeInOrder&) const { return true; }

  std::uint32_t number() const { return m_number; }

 private:
  static std::uint32_t next() {
    static std::atomic<std::uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
  }
  std::uint32_t m_number;
};

}  // namespace vistra::pipeline
