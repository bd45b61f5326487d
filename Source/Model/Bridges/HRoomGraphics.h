/*
 * Declares the room bridge: it owns the room's scene node, if a factory made one, and holds copies
 * of the last floor outline, anchor and border outline. Copying is deleted because the node has a
 * single owner.
 */
#pragma once
// A room's link to its scene node.
#include <memory>
#include <vector>

#include "Model/Bridges/PlanNodes.h"
#include "Model/Bridges/SceneRoots.h"

class Selection;

class HRoomGraphics {
 public:
  HRoomGraphics(ISceneRoot* root, Selection& room);
  ~HRoomGraphics();
  HRoomGraphics(const HRoomGraphics&) = delete;
  HRoomGraphics& operator=(const HRoomGraphics&) = delete;

  void set_floor_outline(const std::vector<glm::vec2>& outline, const glm::vec2& anchor,
                         int winding);
  void set_border_outline(const std::vector<glm::vec2>& outline);
  void set_materials(const MaterialList& materials);
  MaterialList materials() const;
  // No node, no materials: the list stays empty.
  std::uint64_t materials_revision() const { return m_node ? m_node->materials_revision() : 0; }

  IRoomNode* node() const { return m_node.get(); }
  const std::vector<glm::vec2>& floor_outline() const { return m_floor_outline; }
  const std::vector<glm::vec2>& border_outline() const { return m_border_outline; }
  const glm::vec2& anchor() const { return m_anchor; }

 private:
  // Null when no factory was installed at construction.
  std::unique_ptr<IRoomNode> m_node;
  std::vector<glm::vec2> m_floor_outline;
  std::vector<glm::vec2> m_border_outline;
  // Stays at the origin until the first set_floor_outline.
  glm::vec2 m_anchor{0.0f};
};

std::unique_ptr<HRoomGraphics> create_room_graphics(SceneRootSlot& root, Selection& room);
