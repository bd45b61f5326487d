#pragma once
// What the graphics bridges need of the plan scene. The scene implements these
// interfaces with its real nodes (HWallNode, HRoomNode, HFurnitureNode) and
// installs a node factory; the plan model never sees more of the scene.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Model/Plan/Geometry.h"

class Selection;
struct Object3DMetaData;
namespace vault {
class HFurnishing;
}

// (material name, diffuse texture file) per entry, as a saved plan carries it.
using MaterialList = std::vector<std::pair<std::string, std::string>>;

// The parts a wall node names in its material list, as a saved plan names
// them: the two faces as seen walking from the front end to the back end, the
// top, and the segments closing each end (the prefix followed by the
// segment's number as one raw byte).
namespace wall_parts {
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kRight = "Right";
inline constexpr const char* kTop = "Top";
inline constexpr const char* kFrontEdge = "FrontEdge_";
inline constexpr const char* kBackEdge = "BackEdge_";
// What every part shows until it is painted. A node lists it for each part
// it has made, and a saved plan carries it so: in a list it is no paint.
inline constexpr const char* kUnpainted = "color_67.jpg";
inline bool painted(const std::string& file) { return !file.empty() && file != kUnpainted; }
}  // namespace wall_parts

// Untransformed model box in plan coordinates (z vertical).
struct PlanBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

// A number no earlier call returned. Nodes number the changes of their
// materials with it; a node that keeps no count answers a fresh one, so that
// its materials are always read afresh.
inline std::atomic<std::uint64_t> g_materials_revisions{0};
// The numbers taken other than by a node being made (whose first number
// changes nothing of the materials other nodes had).
inline std::atomic<std::uint64_t> g_materials_changes{0};
inline thread_local int g_nodes_being_made = 0;
inline std::uint64_t fresh_materials_revision() {
  if (g_nodes_being_made == 0) ++g_materials_changes;
  return ++g_materials_revisions;
}
// While it stays, no node that was there counted a change of its materials
// (nor answered a fresh number for want of a count).
inline std::uint64_t last_materials_change() { return g_materials_changes.load(); }
// Held by a bridge while the factory makes its node.
class NodeBeingMade {
 public:
  NodeBeingMade() { ++g_nodes_being_made; }
  ~NodeBeingMade() { --g_nodes_being_made; }
  NodeBeingMade(const NodeBeingMade&) = delete;
  NodeBeingMade& operator=(const NodeBeingMade&) = delete;
};

// A node the bridges hang under a scene root. Deleting it takes it out of its
// parent.
class IPlanNode {
 public:
  virtual ~IPlanNode() = default;
};

class IWallNode : public IPlanNode {
 public:
  virtual void set_geometry(const glm::vec2& front, const glm::vec2& back,
                            const vault::Segment2& left_face, const vault::Segment2& right_face,
                            const std::vector<vault::Segment2>& front_cap,
                            const std::vector<vault::Segment2>& back_cap, float width) = 0;
  // The thin line of a hidden wall or of the wall being drawn.
  virtual void set_temporary_geometry(const glm::vec2& a, const glm::vec2& b) = 0;
  virtual void set_height(float height) = 0;
  virtual void attach_front_point(Selection& point) = 0;
  virtual void attach_back_point(Selection& point) = 0;
  virtual void set_materials(const MaterialList& materials) = 0;
  virtual MaterialList materials() const = 0;
  // Changes whenever what materials() returns may have changed: the same
  // number, the same list.
  virtual std::uint64_t materials_revision() const { return fresh_materials_revision(); }
};

class IRoomNode : public IPlanNode {
 public:
  virtual void set_floor_outline(const std::vector<glm::vec2>& outline, const glm::vec2& anchor,
                                 int winding) = 0;
  virtual void set_border_outline(const std::vector<glm::vec2>& outline) = 0;
  virtual void set_materials(const MaterialList& materials) = 0;
  virtual MaterialList materials() const = 0;
  // Changes whenever what materials() returns may have changed: the same
  // number, the same list.
  virtual std::uint64_t materials_revision() const { return fresh_materials_revision(); }
};

class IFurnitureNode : public IPlanNode {
 public:
  virtual void load_model() = 0;
  virtual void set_position(const glm::vec3& position) = 0;  // plan x, plan y, height
  virtual void set_angle(float degrees) = 0;
  virtual void set_scale(const glm::vec3& scale) = 0;  // plan axes, z vertical
  virtual void set_orientation(bool orientation) = 0;
  virtual void set_reversed(bool reversed) = 0;
  virtual void set_hidden(bool hidden) = 0;
  virtual bool is_hidden() const = 0;
  // The four bottom corners of the transformed model box (x, y, height), in a
  // fixed order; empty while no model is loaded.
  virtual std::vector<glm::vec3> footprint_corners() const = 0;
  // The placed box (world bounds) in plan coordinates.
  virtual PlanBox plan_bounds() const = 0;
  // A zero box while no model is loaded.
  virtual PlanBox model_bounds() const = 0;
  virtual void set_metadata(const Object3DMetaData* record) = 0;
  virtual void set_materials(const MaterialList& materials) = 0;
  virtual MaterialList materials() const = 0;
  // Changes whenever what materials() returns may have changed; 0 for a
  // node that keeps no count. Its materials change only through the plan
  // object then, which knows when.
  virtual std::uint64_t materials_revision() const { return 0; }
};

// A scene's root node as the bridges see it.
class ISceneRoot {
 public:
  virtual ~ISceneRoot() = default;
  virtual void add_child(IPlanNode& child) = 0;
};

// Makes the scene's nodes for plan objects; the scene installs one.
class IPlanNodeFactory {
 public:
  virtual ~IPlanNodeFactory() = default;
  // Each node registers as an observer of the selection it is given.
  virtual std::unique_ptr<IWallNode> make_wall_node(Selection& wall) = 0;
  virtual std::unique_ptr<IRoomNode> make_room_node(Selection& room) = 0;
  virtual std::unique_ptr<IFurnitureNode> make_furniture_node(vault::HFurnishing& furnishing,
                                                              const Object3DMetaData* record) = 0;
};
