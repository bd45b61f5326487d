/*
 * Builds scene nodes that can be picked, for each plan object the presenter picks. The factory
 * makes them, and the scene root hangs them under the engine scene. Each node is both a recording
 * plan node and a scene node, so a dynamic_cast from the plan-node side reaches the scene side.
 * Every override first forwards to its recording base and then rebuilds the selection pickable's
 * box from the new shape, so picking always matches the last call the plan made.
 */
#pragma once
// Stand-ins for the plan scene's wall, room and furniture nodes that the
// presenter can pick: each is a scene node under the engine's scene with a
// selection pickable whose box follows what the plan pushes (footprints in
// world coordinates, x and -y of the plan). A selected wall also shows its two
// end points as pickables. They record the plan's calls like the model's
// recording nodes.
#include <glm/common.hpp>
#include <memory>
#include <vector>

#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "support/ModelRecordingScene.h"

namespace editortest {

using vistra::pipeline::AABox;

// The plan box (x, y, height) of some points as a world box.
inline AABox world_box(const std::vector<glm::vec3>& plan_points) {
  // With no points the box stays as default-constructed.
  AABox box;
  // Plan (x, y, height) becomes world (x, height, -y), so plan point (4, 1, 2.5) is world (4, 2.5,
  // -1).
  for (const glm::vec3& p : plan_points) box.extend({p.x, p.z, -p.y});
  return box;
}

// Pick target for one wall end point. Its selection stays null until place() is called.
class PickablePoint : public vistra::scene::SceneNode {
 public:
  PickablePoint() : SceneNode("HPointNode", 5), m_pickable(nullptr, vistra::scene::k_pick_point) {}
  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }
  void place(Selection* point, const glm::vec2& at, float height) {
    m_pickable.m_selection = point;
    // Subtracting 0.1f from a vec2 shifts both components, giving a 0.2 m square around the point
    // from the floor to just above the wall. For at (4, 0) and height 2.5 this is world x
    // 3.9..4.1, y 0..2.51, z -0.1..0.1.
    m_pickable.m_box = world_box({{at - 0.1f, 0.0f}, {at + 0.1f, height + 0.01f}});
  }
  vistra::scene::SelectionPickable m_pickable;
};

class PickableWallNode : public testsupport::RecordingWallNode, public vistra::scene::SceneNode {
 public:
  // The pickable holds the wall's selection for as long as the node lives.
  explicit PickableWallNode(Selection& wall)
      : RecordingWallNode(wall),
        SceneNode("HWallNode", 29),
        m_pickable(&wall, vistra::scene::k_pick_wall) {}
  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }

  void set_geometry(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& left,
                    const vault::Segment2& right, const std::vector<vault::Segment2>& front_cap,
                    const std::vector<vault::Segment2>& back_cap, float width) override {
    // The box spans the left side at floor level and the right side at `height`, so it covers the
    // wall's whole footprint and its full height.
    RecordingWallNode::set_geometry(front, back, left, right, front_cap, back_cap, width);
    m_pickable.m_box =
        world_box({{left.a, 0.0f}, {left.b, 0.0f}, {right.a, height}, {right.b, height}});
    place_points();
  }
  void set_temporary_geometry(const glm::vec2& a, const glm::vec2& b) override {
    RecordingWallNode::set_temporary_geometry(a, b);
    // A drawn-but-unfinished wall gets a flat floor-level box padded 0.15 m all round. For a = (0,
    // 0) and b = (4, 0) that is plan x -0.15..4.15 and y -0.15..0.15.
    m_pickable.m_box = world_box({{glm::min(a, b) - 0.15f, 0.0f}, {glm::max(a, b) + 0.15f, 0.0f}});
    place_points();
  }
  // Only the selected and wall-edit states show the end points as pickable children. Any other
  // state takes them out of the scene again.
  void on_selection_state(int state) override {
    RecordingWallNode::on_selection_state(state);
    for (PickablePoint* p : {&m_front, &m_back}) {
      if (state == Selection::kSelected || state == Selection::kWallEdit)
        add_child(p);
      else
        remove_child(p);
    }
  }

  vistra::scene::SelectionPickable m_pickable;

 private:
  // Without recorded geometry the points are left where they were.
  void place_points() {
    if (geometry) {
      m_front.place(front_point, geometry->front, height);
      m_back.place(back_point, geometry->back, height);
    }
  }
  // Children of this node while the wall is selected or in wall edit.
  PickablePoint m_front, m_back;
};

class PickableRoomNode : public testsupport::RecordingRoomNode, public vistra::scene::SceneNode {
 public:
  explicit PickableRoomNode(Selection& room)
      : RecordingRoomNode(room),
        SceneNode("HRoomNode", 13),
        m_pickable(&room, vistra::scene::k_pick_room) {}
  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }
  void set_floor_outline(const std::vector<glm::vec2>& outline, const glm::vec2& a,
                         int w) override {
    RecordingRoomNode::set_floor_outline(outline, a, w);
    std::vector<glm::vec3> corners;
    // Every outline corner sits at floor height, so the room's box is flat. An empty outline
    // leaves the default box.
    for (const glm::vec2& p : outline) corners.emplace_back(p, 0.0f);
    m_pickable.m_box = world_box(corners);
  }
  vistra::scene::SelectionPickable m_pickable;
};

class PickableFurnitureNode : public testsupport::RecordingFurnitureNode,
                              public vistra::scene::SceneNode {
 public:
  PickableFurnitureNode(vault::HFurnishing& furnishing, const Object3DMetaData* record)
      : RecordingFurnitureNode(furnishing, record),
        SceneNode("HFurnitureNode", 29),
        m_pickable(&furnishing, vistra::scene::k_pick_furnishing) {}
  // A hidden furnishing offers no pickable, so taps and drags pass through it.
  vistra::scene::IPickable* get_pickable() override { return hidden ? nullptr : &m_pickable; }
  // Loading, moving, turning and scaling each rebuild the box from the recorded bounds.
  void load_model() override {
    RecordingFurnitureNode::load_model();
    refresh();
  }
  void set_position(const glm::vec3& p) override {
    RecordingFurnitureNode::set_position(p);
    refresh();
  }
  void set_angle(float degrees) override {
    RecordingFurnitureNode::set_angle(degrees);
    refresh();
  }
  void set_scale(const glm::vec3& s) override {
    RecordingFurnitureNode::set_scale(s);
    refresh();
  }
  vistra::scene::SelectionPickable m_pickable;

 private:
  // The placed plan bounds' two corners are enough, because world_box takes the box around both.
  void refresh() {
    const PlanBox placed = plan_bounds();
    m_pickable.m_box = world_box({placed.min, placed.max});
  }
};

// Installed in the plan's node-factory slot, so every wall, room and furniture node the plan makes
// is one of the pickable kinds above.
class PickableNodeFactory : public IPlanNodeFactory {
 public:
  std::unique_ptr<IWallNode> make_wall_node(Selection& wall) override {
    return std::make_unique<PickableWallNode>(wall);
  }
  std::unique_ptr<IRoomNode> make_room_node(Selection& room) override {
    return std::make_unique<PickableRoomNode>(room);
  }
  std::unique_ptr<IFurnitureNode> make_furniture_node(vault::HFurnishing& furnishing,
                                                      const Object3DMetaData* record) override {
    return std::make_unique<PickableFurnitureNode>(furnishing, record);
  }
};

// The engine's scene as the bridges' root.
class PickableSceneRoot : public ISceneRoot {
 public:
  explicit PickableSceneRoot(vistra::scene::SceneNode& scene) : m_scene(&scene) {}
  // Children that are not scene nodes are ignored without any notice.
  void add_child(IPlanNode& child) override {
    if (auto* node = dynamic_cast<vistra::scene::SceneNode*>(&child)) m_scene->add_child(node);
  }

 private:
  // Not owned; the scene must outlive this root.
  vistra::scene::SceneNode* m_scene;
};

}  // namespace editortest
