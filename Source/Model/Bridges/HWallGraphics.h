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
  // Whether the node was last given exactly this geometry and height (a
  // height of 0 or less is never forwarded, so it is not compared).
  bool shows(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& left_face,
             const vault::Segment2& right_face, const std::vector<vault::Segment2>& front_cap,
             const std::vector<vault::Segment2>& back_cap, float width, float height) const;

 private:
  std::unique_ptr<IWallNode> m_node;
  std::vector<vault::Segment2> m_outline;
  // What set_geometry last forwarded, with the height set before it.
  struct Shown {
    bool valid = false;
    glm::vec2 front{0.0f}, back{0.0f};
    std::size_t front_cap = 0;  // segments of the outline in the front cap
    float width = 0.0f;
    float height = 0.0f;
  };
  Shown m_shown;
  float m_height = 0.0f;
};

std::unique_ptr<HWallGraphics> create_wall_graphics(SceneRootSlot& root, Selection& wall);
