/*
 * Links a wall to its scene node and remembers what it last sent, so shows can tell whether new
 * geometry differs. set_geometry records the outline and a snapshot that includes the height set
 * earlier. set_axis_line and set_height clear that snapshot. Until the next set_geometry, shows
 * then answers false.
 */
#include "Model/Bridges/HWallGraphics.h"

#include <algorithm>

HWallGraphics::HWallGraphics(ISceneRoot* root, Selection& wall) {
  if (IPlanNodeFactory* factory = PlanNodeFactorySlot::current()) {
    const NodeBeingMade making;
    m_node = factory->make_wall_node(wall);
  }
  if (root && m_node) root->add_child(*m_node);
}

HWallGraphics::~HWallGraphics() = default;

void HWallGraphics::set_geometry(const glm::vec2& front, const glm::vec2& back,
                                 const vault::Segment2& left_face,
                                 const vault::Segment2& right_face,
                                 const std::vector<vault::Segment2>& front_cap,
                                 const std::vector<vault::Segment2>& back_cap, float width) {
  m_outline.clear();
  // The order is front cap, left face, back cap, right face; caps of 2 and 1 segments make an
  // outline of 5.
  m_outline.insert(m_outline.end(), front_cap.begin(), front_cap.end());
  m_outline.push_back(left_face);
  m_outline.insert(m_outline.end(), back_cap.begin(), back_cap.end());
  m_outline.push_back(right_face);
  // The snapshot takes m_height, so set_height must come first for the height to count in shows.
  m_shown = {true, front, back, front_cap.size(), width, m_height};
  if (m_node) m_node->set_geometry(front, back, left_face, right_face, front_cap, back_cap, width);
}

bool HWallGraphics::shows(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& left_face,
                          const vault::Segment2& right_face, const std::vector<vault::Segment2>& front_cap,
                          const std::vector<vault::Segment2>& back_cap, float width, float height) const {
  // The size check makes the walk below stay inside m_outline. A height of 0 skips the height
  // comparison.
  if (!m_shown.valid || m_shown.front != front || m_shown.back != back || m_shown.width != width ||
      (height > 0.0f && m_shown.height != height) || m_shown.front_cap != front_cap.size() ||
      m_outline.size() != front_cap.size() + back_cap.size() + 2)
    return false;
  // Walks m_outline in the same order set_geometry built it, stopping at the first difference.
  auto at = m_outline.begin();
  const auto same = [&at](const vault::Segment2& s) { return *at++ == s; };
  return std::all_of(front_cap.begin(), front_cap.end(), same) && same(left_face) &&
         std::all_of(back_cap.begin(), back_cap.end(), same) && same(right_face);
}

void HWallGraphics::set_axis_line(const glm::vec2& a, const glm::vec2& b) {
  // The outline becomes this single segment until the next set_geometry.
  m_outline.assign(1, vault::Segment2{a, b});
  m_shown.valid = false;
  if (m_node) m_node->set_temporary_geometry(a, b);
}

void HWallGraphics::set_height(float height) {
  m_height = height;
  // The node marks itself changed; it shows the geometry again only once
  // that geometry is forwarded after it.
  m_shown.valid = false;
  if (m_node) m_node->set_height(height);
}

void HWallGraphics::attach_front_point(Selection& point) {
  if (m_node) m_node->attach_front_point(point);
}

void HWallGraphics::attach_back_point(Selection& point) {
  if (m_node) m_node->attach_back_point(point);
}

void HWallGraphics::set_materials(const MaterialList& materials) {
  if (m_node) m_node->set_materials(materials);
}

MaterialList HWallGraphics::materials() const { return m_node ? m_node->materials() : MaterialList{}; }

std::unique_ptr<HWallGraphics> create_wall_graphics(SceneRootSlot& root, Selection& wall) {
  return std::make_unique<HWallGraphics>(root.root, wall);
}
