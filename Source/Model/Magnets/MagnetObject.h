#pragma once
// Snapping proxies of plan objects. A magnet registers with the dispatcher
// that was in the process-wide slot when it was made, and takes part in a
// query when one of its layers is active.
#include <cstdint>
#include <glm/vec2.hpp>
#include <set>

#include "Model/Plan/SpatialIndex.h"

class MagnetDispatcher;

namespace vault {

class MagnetObject {
 public:
  MagnetObject(const MagnetObject&) = delete;
  MagnetObject& operator=(const MagnetObject&) = delete;
  virtual ~MagnetObject();

  void add_layer(int layer) { m_layers.insert(layer); }
  void remove_layer(int layer) { m_layers.erase(layer); }
  const std::set<int>& layers() const { return m_layers; }
  bool shares_layer(const std::set<int>& active) const;

  MagnetDispatcher* dispatcher() const { return m_dispatcher; }
  // The dispatcher is going away: unregistering later must not reach it.
  void forget_dispatcher() { m_dispatcher = nullptr; }
  std::uint64_t serial() const { return m_serial; }
  // Its place in the space's index.
  IndexSlot& index_slot() const { return m_index_slot; }

 protected:
  explicit MagnetObject(MagnetDispatcher* dispatcher);

  MagnetDispatcher* m_dispatcher;

 private:
  std::set<int> m_layers;
  std::uint64_t m_serial;
  mutable IndexSlot m_index_slot;
};

class MagnetPoint final : public MagnetObject {
 public:
  explicit MagnetPoint(MagnetDispatcher* dispatcher);
  ~MagnetPoint() override;

  const glm::vec2& position() const { return m_position; }
  void set_position(const glm::vec2& position);
  Bounds index_bounds() const { return {m_position, m_position}; }

 private:
  glm::vec2 m_position{0.0f};
};

class MagnetSegment final : public MagnetObject {
 public:
  explicit MagnetSegment(MagnetDispatcher* dispatcher);
  ~MagnetSegment() override;

  void set(const glm::vec2& end_a, const glm::vec2& end_b);
  const glm::vec2& a() const { return m_a; }
  const glm::vec2& b() const { return m_b; }
  Bounds index_bounds() const { return Bounds::around(m_a, m_b); }

 private:
  glm::vec2 m_a{0.0f};
  glm::vec2 m_b{0.0f};
};

// Creation order; the magnet sets of a space are kept in it.
struct MagnetOrder {
  bool operator()(const MagnetObject* x, const MagnetObject* y) const {
    return x->serial() < y->serial();
  }
};

}  // namespace vault
