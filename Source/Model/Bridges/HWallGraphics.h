#pragma once
// A wall's link to its scene node: creates the node under the scene root,
// forwards the wall's geometry to it and deletes it with the wall.
#include <memory>
#include <vector>

#include "Model/Bridges/PlanNodes.h"
#include "Model/Bridges/SceneRoots.h"

class Selection;

class HWallGraphics {
 public:
  HWallGraphics(ISceneRoot* root, Selection& wall);
  ~HWallGraphics();
  HWallGraphics(const HWallGraphics&) = delete;
  HWallGraphics& operator=(const HWallGraphics&) = delete;

  void set_geometry(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& left_face,
                    const vault::Segment2& right_face, const std::vector<vault::Segment2>& front_cap,
                    const std::vector<vault::Segment2>& back_cap, float width);
  void set_axis_line(const glm::vec2& a, const glm::vec2& b);
  void set_height(float height);
  void attach_front_point(Selection& point);
  void attach_back_point(Selection& point);
  void set_materials(const MaterialList& materials);
  MaterialList materials() const;
  // No node, no materials: the list stays empty.
  std::uint64_t materials_revision() const { return m_node ? m_node->materials_revision() : 0; }

  // Null when no node factory was installed.
  IWallNode* node() const { return m_node.get(); }
  // The outline last forwarded: front cap, left face, back cap, right face.
  const std::vector<vault::Segment2>& outline() const { return m_outline; }

 private:
  std::unique_ptr<IWallNode> m_node;
  std::vector<vault::Segment2> m_outline;
};

std::unique_ptr<HWallGraphics> create_wall_graphics(SceneRootSlot& root, Selection& wall);
