/*
 * Links a room to a scene node made by the installed factory and attached under the root. Outline
 * setters keep their own copies before forwarding, so they can be read back even without a node.
 */
#include "Model/Bridges/HRoomGraphics.h"

HRoomGraphics::HRoomGraphics(ISceneRoot* root, Selection& room) {
  if (IPlanNodeFactory* factory = PlanNodeFactorySlot::current()) {
    const NodeBeingMade making;
    m_node = factory->make_room_node(room);
  }
  if (root && m_node) root->add_child(*m_node);
}

HRoomGraphics::~HRoomGraphics() = default;

void HRoomGraphics::set_floor_outline(const std::vector<glm::vec2>& outline,
                                      const glm::vec2& anchor, int winding) {
  // The winding is forwarded but not kept; only the outline and anchor can be read back.
  m_floor_outline = outline;
  m_anchor = anchor;
  if (m_node) m_node->set_floor_outline(outline, anchor, winding);
}

void HRoomGraphics::set_border_outline(const std::vector<glm::vec2>& outline) {
  m_border_outline = outline;
  if (m_node) m_node->set_border_outline(outline);
}

void HRoomGraphics::set_materials(const MaterialList& materials) {
  if (m_node) m_node->set_materials(materials);
}

MaterialList HRoomGraphics::materials() const { return m_node ? m_node->materials() : MaterialList{}; }

std::unique_ptr<HRoomGraphics> create_room_graphics(SceneRootSlot& root, Selection& room) {
  return std::make_unique<HRoomGraphics>(root.root, room);
}
