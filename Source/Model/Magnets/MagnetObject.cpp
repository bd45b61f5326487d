#include "Model/Magnets/MagnetObject.h"

#include <algorithm>
#include <atomic>

#include "Model/Magnets/MagnetScene.h"

namespace vault {

namespace {
std::uint64_t next_magnet_serial() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}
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

MagnetSegment::MagnetSegment(MagnetDispatcher* dispatcher) : MagnetObject(dispatcher) {
  if (m_dispatcher) m_dispatcher->add_segment(this);
}

MagnetSegment::~MagnetSegment() {
  if (m_dispatcher) m_dispatcher->remove_segment(this);
}

}  // namespace vault
