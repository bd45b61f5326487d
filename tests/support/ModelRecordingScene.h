/*
 * Fakes the scene nodes that the plan model creates. RecordingNodeFactory hands out wall, room and
 * furniture nodes, which append each interface call's name to `calls` and keep the values last
 * passed. RecordingSceneRoot gathers the recording nodes added to it as children. Each node
 * observes its selection from construction and, on destruction, stops observing and leaves its
 * parent's child set, so the selection and the root must outlive the node. Furniture nodes derive
 * their box and footprint from the record's size text once load_model parses it.
 */
#pragma once
// A stand-in for the plan scene that records every call the graphics bridges
// make, so plan-model tests can look at what reached the scene. Header only:
// it is compiled into the suites that link the plan model.
#include <cmath>
#include <cstdio>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Model/Bridges/HandleScale.h"
#include "Model/Bridges/PlanNodes.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Model/Identity/Selection.h"
#include "Model/Plan/HFurnishing.h"

namespace testsupport {

class RecordingSceneRoot;

// What every recording node shares: its parent, its call log and the state it
// last saw on the selection it observes.
class RecordingNode : public Selection::IObserver {
 public:
  // Registers with the owner at once, so state notifications are counted from construction on.
  RecordingNode(Selection& owner, std::string kind) : m_owner(&owner), m_kind(std::move(kind)) {
    owner.add_observer(this);
  }
  ~RecordingNode() override;

  // Every notification is counted, including repeats of the same state; last_state stays -1 until
  // the first one.
  void on_selection_state(int state) override {
    last_state = state;
    ++state_calls;
  }

  const std::string& kind() const { return m_kind; }
  Selection* owner() const { return m_owner; }
  RecordingSceneRoot* parent = nullptr;
  std::vector<std::string> calls;
  int last_state = -1;
  int state_calls = 0;

 private:
  Selection* m_owner;
  std::string m_kind;
};

class RecordingSceneRoot : public ISceneRoot {
 public:
  explicit RecordingSceneRoot(std::string name) : name(std::move(name)) {}
  // Nodes that are not recording nodes are ignored. Being a set, adding the same node twice keeps
  // one entry.
  void add_child(IPlanNode& child) override {
    auto* node = dynamic_cast<RecordingNode*>(&child);
    if (!node) return;
    node->parent = this;
    children.insert(node);
  }
  std::string name;
  std::set<RecordingNode*> children;
};

// Defined after RecordingSceneRoot because it touches that class's child set. Erasing here keeps
// the root from holding a dangling pointer.
inline RecordingNode::~RecordingNode() {
  if (parent) parent->children.erase(this);
  m_owner->remove_observer(this);
}

class RecordingWallNode : public IWallNode, public RecordingNode {
 public:
  struct Geometry {
    glm::vec2 front{0.0f}, back{0.0f};
    vault::Segment2 left, right;
    std::vector<vault::Segment2> front_cap, back_cap;
    float width = 0.0f;
  };

  explicit RecordingWallNode(Selection& wall) : RecordingNode(wall, "wall") {}
  // Unhooks the point watches, so any attached point selections must still be alive when the node
  // is destroyed.
  ~RecordingWallNode() override {
    if (front_point) front_point->remove_observer(&m_front_watch);
    if (back_point) back_point->remove_observer(&m_back_watch);
  }

  void set_geometry(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& left,
                    const vault::Segment2& right, const std::vector<vault::Segment2>& front_cap,
                    const std::vector<vault::Segment2>& back_cap, float width) override {
    calls.push_back("set_geometry");
    // Full geometry and a temporary line exclude each other: each setter clears the other, so at
    // most one is set.
    geometry = Geometry{front, back, left, right, front_cap, back_cap, width};
    line.reset();
  }
  void set_temporary_geometry(const glm::vec2& a, const glm::vec2& b) override {
    calls.push_back("set_temporary_geometry");
    line = vault::Segment2{a, b};
    geometry.reset();
  }
  void set_height(float h) override {
    calls.push_back("set_height");
    height = h;
  }
  void attach_front_point(Selection& point) override {
    calls.push_back("attach_front_point");
    rebind(front_point, m_front_watch, point);
  }
  void attach_back_point(Selection& point) override {
    calls.push_back("attach_back_point");
    rebind(back_point, m_back_watch, point);
  }
  void set_materials(const MaterialList& list) override {
    calls.push_back("set_materials");
    material_list = list;
    // Stamps the change with fresh_materials_revision(), which materials_revision() then reports
    // until the next set_materials.
    materials_changed = fresh_materials_revision();
  }
  MaterialList materials() const override { return material_list; }
  std::uint64_t materials_revision() const override { return materials_changed; }

  std::optional<Geometry> geometry;
  std::optional<vault::Segment2> line;
  float height = 0.0f;
  Selection* front_point = nullptr;
  Selection* back_point = nullptr;
  MaterialList material_list;
  std::uint64_t materials_changed = fresh_materials_revision();

 private:
  struct PointWatch : Selection::IObserver {
    // Does nothing on notification; it exists only to hold a registration on the attached point.
    void on_selection_state(int) override {}
  };
  // Detaches from the previous point before attaching to the new one, so each watch stays
  // registered on one point at most.
  static void rebind(Selection*& slot, PointWatch& watch, Selection& point) {
    if (slot) slot->remove_observer(&watch);
    slot = &point;
    point.add_observer(&watch);
  }
  PointWatch m_front_watch;
  PointWatch m_back_watch;
};

class RecordingRoomNode : public IRoomNode, public RecordingNode {
 public:
  explicit RecordingRoomNode(Selection& room) : RecordingNode(room, "room") {}

  void set_floor_outline(const std::vector<glm::vec2>& outline, const glm::vec2& a,
                         int w) override {
    calls.push_back("set_floor_outline");
    floor = outline;
    anchor = a;
    winding = w;
  }
  void set_border_outline(const std::vector<glm::vec2>& outline) override {
    calls.push_back("set_border_outline");
    border = outline;
  }
  void set_materials(const MaterialList& list) override {
    calls.push_back("set_materials");
    material_list = list;
    materials_changed = fresh_materials_revision();
  }
  MaterialList materials() const override { return material_list; }
  std::uint64_t materials_revision() const override { return materials_changed; }

  std::vector<glm::vec2> floor, border;
  glm::vec2 anchor{0.0f};
  // Stays -1 until set_floor_outline is called.
  int winding = -1;
  MaterialList material_list;
  std::uint64_t materials_changed = fresh_materials_revision();
};

// The model box comes from the record's "W x H x D" size text in
// centimetres once the model is "loaded": x across the width, y the depth, z
// the height, centred on the origin in the plan, standing on z = 0.
class RecordingFurnitureNode : public IFurnitureNode, public RecordingNode {
 public:
  RecordingFurnitureNode(Selection& furnishing, const Object3DMetaData* record)
      : RecordingNode(furnishing, "furniture"), record(record) {}

  // The size text is parsed in centimetres; width and depth are halved and height starts at 0.
  // E.g. "80x200x60" gives x within ±0.4, y within ±0.3 and z from 0 to 2. On a failed parse,
  // loaded stays false and the box is left unchanged, but the load still counts.
  void load_model() override {
    calls.push_back("load_model");
    ++loads;
    float w = 0, h = 0, d = 0;
    if (record && std::sscanf(record->size_text.c_str(), "%fx%fx%f", &w, &h, &d) == 3) {
      box.min = glm::vec3(-w / 200.0f, -d / 200.0f, 0.0f);
      box.max = glm::vec3(w / 200.0f, d / 200.0f, h / 100.0f);
      loaded = true;
    }
  }
  void set_position(const glm::vec3& p) override {
    calls.push_back("set_position");
    position = p;
  }
  void set_angle(float degrees) override {
    calls.push_back("set_angle");
    angle = degrees;
  }
  void set_scale(const glm::vec3& s) override {
    calls.push_back("set_scale");
    scale = s;
  }
  void set_orientation(bool o) override {
    calls.push_back("set_orientation");
    orientation = o;
  }
  void set_reversed(bool r) override {
    calls.push_back("set_reversed");
    reversed = r;
  }
  void set_hidden(bool h) override {
    calls.push_back("set_hidden");
    hidden = h;
  }
  bool is_hidden() const override { return hidden; }
  std::vector<glm::vec3> footprint_corners() const override {
    // An unloaded node has no footprint, so plan_bounds then returns an empty box.
    if (!loaded) return {};
    const float rad = glm::radians(angle);
    const float c = std::cos(rad), s = std::sin(rad);
    // Each corner is scaled, mirrored (x when reversed, y when orientation is set) and then
    // rotated about position. E.g. at 90° the corner (0.4, -0.3) lands at position + (0.3, 0.4).
    const glm::vec2 mirror(reversed ? -1.0f : 1.0f, orientation ? -1.0f : 1.0f);
    const glm::vec2 local[4] = {{box.min.x, box.min.y},
                                {box.max.x, box.min.y},
                                {box.max.x, box.max.y},
                                {box.min.x, box.max.y}};
    std::vector<glm::vec3> corners;
    for (const auto& corner : local) {
      const glm::vec2 q = corner * glm::vec2(scale.x, scale.y) * mirror;
      // All four corners share the base height position.z + box.min.z * scale.z.
      corners.emplace_back(position.x + c * q.x - s * q.y, position.y + s * q.x + c * q.y,
                           position.z + box.min.z * scale.z);
    }
    return corners;
  }
  PlanBox plan_bounds() const override {
    const auto corners = footprint_corners();
    if (corners.empty()) return PlanBox{};
    PlanBox placed{corners[0], corners[0]};
    for (const auto& c : corners) {
      placed.min = glm::min(placed.min, c);
      placed.max = glm::max(placed.max, c);
    }
    // The corners all lie at the base, so the top is rebuilt from the model's scaled height.
    placed.max.z = placed.min.z + (box.max.z - box.min.z) * scale.z;
    return placed;
  }
  // The unplaced, unscaled box, or an empty box before a successful load.
  PlanBox model_bounds() const override { return loaded ? box : PlanBox{}; }
  void set_metadata(const Object3DMetaData* r) override {
    calls.push_back("set_metadata");
    record = r;
  }
  // Unlike wall and room nodes, furniture keeps no materials revision.
  void set_materials(const MaterialList& list) override {
    calls.push_back("set_materials");
    material_list = list;
  }
  MaterialList materials() const override { return material_list; }

  const Object3DMetaData* record;
  bool loaded = false;
  int loads = 0;
  PlanBox box;
  glm::vec3 position{0.0f};
  float angle = 0.0f;
  glm::vec3 scale{1.0f};
  bool orientation = false;
  bool reversed = false;
  bool hidden = false;
  MaterialList material_list;
};

class RecordingNodeFactory : public IPlanNodeFactory {
 public:
  // The counters count creations only; destroyed nodes are not subtracted.
  std::unique_ptr<IWallNode> make_wall_node(Selection& wall) override {
    ++walls_made;
    return std::make_unique<RecordingWallNode>(wall);
  }
  std::unique_ptr<IRoomNode> make_room_node(Selection& room) override {
    ++rooms_made;
    return std::make_unique<RecordingRoomNode>(room);
  }
  std::unique_ptr<IFurnitureNode> make_furniture_node(vault::HFurnishing& furnishing,
                                                      const Object3DMetaData* record) override {
    ++furniture_made;
    return std::make_unique<RecordingFurnitureNode>(furnishing, record);
  }
  int walls_made = 0;
  int rooms_made = 0;
  int furniture_made = 0;
};

class FixedHandleScale : public IHandleScaleSource {
 public:
  float scaled_size() const override { return reach; }
  // The reach the snapping service reads; a test may change it at any time.
  float reach = 0.08f;
};

}  // namespace testsupport
