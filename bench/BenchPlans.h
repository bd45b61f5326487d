#pragma once
// Plans the model benchmarks share: grids of 3 m rooms drawn wall by wall as
// a user would, plans of rooms of random sizes, furnishing them, and the
// timing of saving one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Bridges/PlanNodes.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Identity/Selection.h"
#include "Model/Plan/LandSurveyor.h"

namespace benchplans {

constexpr float kCell = 3.0f;

// The walls of an n x n grid.
inline int grid_walls(int n) { return 2 * n * (n + 1); }

// The walls of an n x n grid in the order they are drawn, draw(a, b) for
// each: row by row; every cell closes when its top wall is drawn.
template <class Draw>
void grid_in_order(int n, Draw&& draw) {
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const float x = kCell * static_cast<float>(i), y = kCell * static_cast<float>(j);
      if (j == 0) draw(glm::vec2(x, y), glm::vec2(x + kCell, y));
      if (i == 0) draw(glm::vec2(x, y), glm::vec2(x, y + kCell));
      draw(glm::vec2(x + kCell, y), glm::vec2(x + kCell, y + kCell));
      draw(glm::vec2(x, y + kCell), glm::vec2(x + kCell, y + kCell));
    }
  }
}

inline void draw_grid(vault::LandSurveyor& plan, int n) {
  bool resolved = false;
  grid_in_order(n, [&](const glm::vec2& a, const glm::vec2& b) { plan.add_walls(a, b, resolved); });
}

// Draws a fresh n x n grid once per iteration; the teardown is not timed.
inline void time_grid_drawing(benchmark::State& state, int n) {
  for (auto _ : state) {
    auto plan = std::make_unique<vault::LandSurveyor>();
    draw_grid(*plan, n);
    benchmark::DoNotOptimize(plan->room_count());
    state.PauseTiming();
    if (plan->room_count() != static_cast<unsigned>(n * n)) state.SkipWithError("wrong room count");
    plan.reset();
    state.ResumeTiming();
  }
}

// A small generator of its own, so that a seed gives the same plan with any
// standard library.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : m_state(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  std::uint32_t next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(m_state >> 33);
  }
  // Whole steps of `step` from lo to hi, both included.
  float steps(float lo, float hi, float step) {
    const auto count = static_cast<std::uint32_t>((hi - lo) / step + 0.5f) + 1;
    return lo + step * static_cast<float>(next() % count);
  }
  // True in percent cases out of 100.
  bool chance(std::uint32_t percent) { return next() % 100 < percent; }

 private:
  std::uint64_t m_state;
};

// Rows of rooms of random widths (2.5 to 5 m) and heights (2.5 to 4.5 m),
// in the order they are drawn, row by row, draw(a, b) for each wall: the
// walls between two rooms of a row end on the middle of walls of the row
// below, which are cut as they go in, and one room in seven is halved by a
// slanting wall. About 3 walls a room.
template <class Draw>
void random_plan_in_order(int rows, int per_row, Draw&& draw, std::uint64_t seed = 7) {
  Lcg random(seed);
  const float width = 3.75f * static_cast<float>(per_row);
  float y = 0.0f;
  for (int j = 0; j < rows; ++j) {
    const float top = y + random.steps(2.5f, 4.5f, 0.25f);
    std::vector<float> xs{0.0f};
    while (xs.back() < width) {
      const float next = xs.back() + random.steps(2.5f, 5.0f, 0.25f);
      xs.push_back(width - next < 2.5f ? width : next);
    }
    draw(glm::vec2(0.0f, y), glm::vec2(0.0f, top));
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const float x = xs[i], right = xs[i + 1];
      if (j == 0) draw(glm::vec2(x, y), glm::vec2(right, y));
      draw(glm::vec2(right, y), glm::vec2(right, top));
      draw(glm::vec2(x, top), glm::vec2(right, top));
      if (random.chance(14)) draw(glm::vec2(x, y), glm::vec2(right, top));
    }
    y = top;
  }
}

inline void draw_random_plan(vault::LandSurveyor& plan, int rows, int per_row) {
  bool resolved = false;
  random_plan_in_order(rows, per_row, [&](const glm::vec2& a, const glm::vec2& b) {
    plan.add_walls(a, b, resolved);
  });
}

// A node that keeps what is painted on it, as the scene's nodes do.
template <class Node>
class KeepsMaterials : public Node {
 public:
  void set_materials(const MaterialList& list) override {
    m_materials = list;
    m_revision = fresh_materials_revision();
  }
  MaterialList materials() const override { return m_materials; }
  std::uint64_t materials_revision() const override { return m_revision; }

 private:
  MaterialList m_materials;
  std::uint64_t m_revision = fresh_materials_revision();
};

// Scene nodes that keep what the plan model asks of them and no more: the
// furniture's model box comes from the record's size text ("W x H x D" in
// centimetres), and materials are counted as the real nodes count them.

class BenchWallNode : public KeepsMaterials<IWallNode> {
 public:
  void set_geometry(const glm::vec2&, const glm::vec2&, const vault::Segment2&,
                    const vault::Segment2&, const std::vector<vault::Segment2>&,
                    const std::vector<vault::Segment2>&, float) override {}
  void set_temporary_geometry(const glm::vec2&, const glm::vec2&) override {}
  void set_height(float) override {}
  void attach_front_point(Selection&) override {}
  void attach_back_point(Selection&) override {}
};

class BenchRoomNode : public KeepsMaterials<IRoomNode> {
 public:
  void set_floor_outline(const std::vector<glm::vec2>&, const glm::vec2&, int) override {}
  void set_border_outline(const std::vector<glm::vec2>&) override {}
};

class BenchFurnitureNode : public IFurnitureNode {
 public:
  BenchFurnitureNode(const Object3DMetaData* record, bool counts_materials)
      : m_record(record), m_counts(counts_materials) {}
  void load_model() override {
    float w = 0, h = 0, d = 0;
    if (!m_record || std::sscanf(m_record->size_text.c_str(), "%fx%fx%f", &w, &h, &d) != 3) return;
    m_box.min = glm::vec3(-w / 200.0f, -d / 200.0f, 0.0f);
    m_box.max = glm::vec3(w / 200.0f, d / 200.0f, h / 100.0f);
    m_loaded = true;
  }
  void set_position(const glm::vec3& p) override { m_position = p; }
  void set_angle(float degrees) override { m_angle = degrees; }
  void set_scale(const glm::vec3& s) override { m_scale = s; }
  void set_orientation(bool) override {}
  void set_reversed(bool) override {}
  void set_hidden(bool hidden) override { m_hidden = hidden; }
  bool is_hidden() const override { return m_hidden; }
  std::vector<glm::vec3> footprint_corners() const override {
    if (!m_loaded) return {};
    // Turned by quarter turns only, as the benchmarks place them.
    const bool across = static_cast<int>(m_angle / 90.0f) % 2 != 0;
    const glm::vec2 half = glm::vec2(m_box.max) * glm::vec2(m_scale);
    const glm::vec2 h = across ? glm::vec2(half.y, half.x) : half;
    const glm::vec2 c(m_position);
    return {{c.x - h.x, c.y - h.y, m_position.z},
            {c.x + h.x, c.y - h.y, m_position.z},
            {c.x + h.x, c.y + h.y, m_position.z},
            {c.x - h.x, c.y + h.y, m_position.z}};
  }
  PlanBox plan_bounds() const override {
    const auto corners = footprint_corners();
    if (corners.empty()) return {};
    return {corners[0], corners[2] + glm::vec3(0, 0, m_box.max.z * m_scale.z)};
  }
  PlanBox model_bounds() const override { return m_loaded ? m_box : PlanBox{}; }
  void set_metadata(const Object3DMetaData* record) override { m_record = record; }
  void set_materials(const MaterialList& list) override {
    m_materials = list;
    m_revision = fresh_materials_revision();
  }
  MaterialList materials() const override { return m_materials; }
  std::uint64_t materials_revision() const override { return m_counts ? m_revision : 0; }

 private:
  const Object3DMetaData* m_record;
  bool m_counts;
  PlanBox m_box;
  bool m_loaded = false;
  glm::vec3 m_position{0.0f};
  float m_angle = 0.0f;
  glm::vec3 m_scale{1.0f};
  bool m_hidden = false;
  MaterialList m_materials;
  std::uint64_t m_revision = fresh_materials_revision();
};

// Installed while it lives: the plan objects made meanwhile get bench nodes.
// With counts_materials false the furniture nodes number no materials
// changes.
class BenchNodes : public IPlanNodeFactory {
 public:
  explicit BenchNodes(bool counts_materials = true) : m_counts(counts_materials) {
    PlanNodeFactorySlot::set(this);
  }
  ~BenchNodes() override { PlanNodeFactorySlot::set(nullptr); }
  BenchNodes(const BenchNodes&) = delete;
  BenchNodes& operator=(const BenchNodes&) = delete;
  std::unique_ptr<IWallNode> make_wall_node(Selection&) override {
    return std::make_unique<BenchWallNode>();
  }
  std::unique_ptr<IRoomNode> make_room_node(Selection&) override {
    return std::make_unique<BenchRoomNode>();
  }
  std::unique_ptr<IFurnitureNode> make_furniture_node(vault::HFurnishing&,
                                                      const Object3DMetaData* record) override {
    return std::make_unique<BenchFurnitureNode>(record, m_counts);
  }

 private:
  bool m_counts;
};

// A few catalogue records: two pieces of furniture, a door and a window.
inline void fill_catalogue(Object3DCollector& catalogue) {
  auto add = [&catalogue](std::uint64_t id, const char* name, const char* size,
                          std::uint32_t category, bool opening, float from_ground) {
    auto record = std::make_unique<Object3DMetaData>();
    record->id = id;
    record->name = name;
    record->size_text = size;
    record->category = category;
    record->is_opening = opening;
    record->height_from_ground = from_ground;
    record->object_file = std::string(name) + ".obj";
    catalogue.add_record(std::move(record));
  };
  add(1, "Table", "120x75x80", 0, false, 0.0f);
  add(2, "Bed", "160x50x200", 1, false, 0.0f);
  add(3, "Door", "90x210x10", 4, true, 0.0f);
  add(4, "Window", "120x100x10", 5, true, 1.0f);
}

// Furniture in 84 rooms out of 100 (at the middle of the room's box), a
// door or a window in the middle of 34 walls out of 100 long enough for
// it: on a 10,000-wall grid some 4,100 pieces and 3,400 openings.
inline void furnish(vault::LandSurveyor& plan, const Object3DCollector& catalogue,
                    std::uint64_t seed = 11) {
  Lcg random(seed);
  const Object3DMetaData* table = catalogue.find_by_id(1);
  const Object3DMetaData* bed = catalogue.find_by_id(2);
  const Object3DMetaData* door = catalogue.find_by_id(3);
  const Object3DMetaData* window = catalogue.find_by_id(4);
  std::vector<glm::vec3> places;
  for (const auto& room : plan.rooms()) {
    const vault::Bounds box = room->index_bounds();
    if (random.chance(84)) places.emplace_back((box.min + box.max) * 0.5f, 0.0f);
  }
  for (std::size_t i = 0; i < places.size(); ++i)
    plan.create_furnishing(i % 3 == 0 ? bed : table, places[i], i % 2 == 0 ? 0.0f : 90.0f, "");
  std::vector<vault::HWall*> walls;
  for (const auto& wall : plan.walls()) walls.push_back(wall.get());
  for (vault::HWall* wall : walls) {
    if (wall->length() < 1.5f || !random.chance(34)) continue;
    plan.create_opening(random.chance(60) ? door : window, wall->midpoint(), wall, "",
                        glm::vec3(1.0f));
  }
}

// Saves the plan into a new message once per iteration.
inline void time_saves(benchmark::State& state, const vault::LandSurveyor& plan) {
  for (auto _ : state) {
    protocol::Plan message;
    plan.save(message);
    benchmark::DoNotOptimize(message.hwalls_size());
  }
}

// The plan's saved bytes, as a package would hold them.
inline std::string saved_bytes(const vault::LandSurveyor& plan) {
  protocol::Plan message;
  plan.save(message);
  return message.SerializePartialAsString();
}

// FNV-1a, enough to tell two byte strings apart in a report.
inline std::string digest(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace benchplans
