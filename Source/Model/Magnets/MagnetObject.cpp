/*
 * Gives each magnet a creation serial and keeps its dispatcher informed: construction registers
 * it, destruction unregisters it, and a setter reports a move only when the stored value really
 * changes. Every dispatcher call is skipped while the dispatcher pointer is null.
 */
#include "Model/Magnets/MagnetObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Model/Magnets/MagnetScene.h"

namespace vault {

namespace {
// Serials start at 1 and grow across all magnets of the process; the atomic increment keeps them
// distinct even across threads.
std::uint64_t next_magnet_serial() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

// Bit for bit, so that a -0 written over a 0 is kept.
bool same(const glm::vec2& a, const glm::vec2& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

MagnetObject::MagnetObject(MagnetDispatcher* dispatcher)
    : m_dispatcher(dispatcher), m_serial(next_magnet_serial()) {}

MagnetObject::~MagnetObject() = default;

bool MagnetObject::shares_layer(const std::set<int>& active) const {
  return std::any_of(m_layers.begin(), m_layers.end(),
                     [&](int layer) { return active.count(layer) != 0; });
}

MagnetPoint::MagnetPoint(MagnetDispatcher* dispatcher) : MagnetObject(dispatcher) {
  if (m_dispatcher) m_dispatcher->add_point(this);
}

MagnetPoint::~MagnetPoint() {
  if (m_dispatcher) m_dispatcher->remove_point(this);
}

void MagnetPoint::set_position(const glm::vec2& position) {
  if (same(position, m_position)) return;
  m_position = position;
  if (m_dispatcher) m_dispatcher->moved(this);
}

MagnetSegment::MagnetSegment(MagnetDispatcher* dispatcher) : MagnetObject(dispatcher) {
  if (m_dispatcher) m_dispatcher->add_segment(this);
}

MagnetSegment::~MagnetSegment() {
  if (m_dispatcher) m_dispatcher->remove_segment(this);
}

void MagnetSegment::set(const glm::vec2& end_a, const glm::vec2& end_b) {
  // Either end differing counts as a move; both ends are stored before the single notification.
  if (same(end_a, m_a) && same(end_b, m_b)) return;
  m_a = end_a;
  m_b = end_b;
  if (m_dispatcher) m_dispatcher->moved(this);
}

}  // namespace vault
