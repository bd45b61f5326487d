#pragma once
// What the engine asks of the plan scene's wall and furniture nodes, found
// by node name ("HWallNode", "HFurnitureNode") and then through these
// interfaces: their boxes for framing the plan, and what the template
// thumbnail and the developer list need. The plan scene implements them
// beside the plan model's own node interfaces, hence names of their own.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"

namespace vistra::scene {

class SceneNode;

class IBoundedNode {
 public:
  virtual ~IBoundedNode() = default;
  // The node's axis-aligned world box; empty while it has none.
  virtual pipeline::AABox world_bounds() const = 0;
  // The eight world corners of its oriented box (a wall) or of its placed
  // model box (a furnishing); none while it has no box.
  virtual std::vector<glm::vec3> bounding_corners() const = 0;
};

class IFramedWall : public IBoundedNode {
 public:
  // Builds the wall's mesh with this opening shown in it on the next
  // prepare; null goes back to the wall's own openings.
  virtual void show_template_opening(SceneNode* opening) = 0;
};

class IFramedFurnishing : public IBoundedNode {
 public:
  // An opening without a visible model of its own: its wall draws it.
  virtual bool is_invisible_opening() const = 0;
  // The node of the wall an opening sits on; null for furniture or an
  // opening without wall.
  virtual SceneNode* host_wall_node() const = 0;
  virtual std::string catalogue_name() const = 0;
  // World position (x, height, -y of the plan).
  virtual glm::vec3 node_position() const = 0;
};

}  // namespace vistra::scene
