#include "Model/Plan/HRoom.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <ostream>

#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

HRoom::HRoom(std::vector<HWall*> loop, LandSurveyor& surveyor)
    : HObject(surveyor.id_factory(), "ROOM", std::string()),
      m_loop(std::move(loop)),
      m_surveyor(&surveyor) {
  m_graphics = create_room_graphics(current_scene_root(), *this);
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) m_loop[i]->add_room(this);
  m_winding = compute_winding();
  update_shape();
}

HRoom::~HRoom() {
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) m_loop[i]->remove_room(this);
}

void HRoom::dump(std::ostream& out) {
  out << "-HRoom id: " << id() << " \n"
      << "Hwall connection: ";
  for (const HWall* wall : m_loop) out << wall->id() << " ";
  out << "\n";
}

int HRoom::compute_winding() const {
  int sum = 0;
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) {
    const HWall* a = m_loop[i];
    const HWall* b = m_loop[i + 1];
    const HPoint* joint = a->common_point(*b);
    if (!joint) continue;
    const glm::vec2 da = a->direction_from(*joint);
    const glm::vec2 db = b->direction_from(*joint);
    if (glm::length(da) == 0.0f || glm::length(db) == 0.0f) continue;
    const glm::vec2 u = glm::normalize(da);
    const glm::vec2 v = glm::normalize(db);
    const float c = cross(u, v);
    if (std::abs(c) <= kEpsilon * std::max(1.0f, std::abs(c))) continue;
    sum += c > 0.0f ? 1 : -1;
  }
  return sum >= 1 ? 1 : 0;
}

std::vector<glm::vec2> HRoom::outline() const {
  std::vector<glm::vec2> points;
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) {
    const HPoint* joint = m_loop[i]->common_point(*m_loop[i + 1]);
    if (!joint) return {};
    points.push_back(joint->position());
  }
  if (!points.empty()) points.push_back(points.front());
  return points;
}

glm::vec2 HRoom::centroid() const {
  const std::vector<glm::vec2> ring = outline();
  if (ring.empty()) return glm::vec2(0.0f);
  glm::vec2 anchor;
  if (!outline_centroid(ring, anchor)) anchor = ring.front();
  glm::vec2 lo = ring.front(), hi = ring.front();
  for (const auto& p : ring) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  if (anchor.x < lo.x || anchor.x > hi.x || anchor.y < lo.y || anchor.y > hi.y)
    anchor = (lo + hi) * 0.5f;
  return anchor;
}

float HRoom::area() const {
  if (m_inner_outline.size() < 2) return 0.0f;
  float sum = 0.0f;
  for (std::size_t i = 1; i < m_inner_outline.size(); ++i) {
    const glm::vec2& p = m_inner_outline[i - 1];
    const glm::vec2& q = m_inner_outline[i];
    sum += p.x * q.y - q.x * p.y;
  }
  return std::abs(sum) / 2.0f;
}

void HRoom::update_shape() {
  m_floor_outline = outline();
  m_graphics->set_floor_outline(m_floor_outline, centroid(), m_winding);
  update_inner_outline();
}

void HRoom::update_inner_outline() {
  // The walk along the room-side faces comes with room maintenance; until
  // then the border is what was last computed.
  m_graphics->set_border_outline(m_inner_outline);
}

std::vector<HWall*> HRoom::loop_neighbours(const HWall* wall) const {
  const auto it = std::find(m_loop.begin(), m_loop.end(), wall);
  if (it == m_loop.end() || m_loop.size() < 2) return {};
  const std::size_t i = static_cast<std::size_t>(it - m_loop.begin());
  HWall* before = i == 0 ? m_loop[m_loop.size() - 2] : m_loop[i - 1];
  HWall* after = m_loop[i + 1 < m_loop.size() ? i + 1 : 1];
  return {before, after};
}

void HRoom::close_loop() {
  if (m_loop.empty()) return;
  m_loop.back() = m_loop.front();
}

void HRoom::remove_wall(HWall* wall) {
  const auto it = std::find(m_loop.begin(), m_loop.end(), wall);
  if (it == m_loop.end()) return;
  const bool was_first = it == m_loop.begin();
  m_loop.erase(it);
  // The closing entry repeats the first one.
  if (was_first && !m_loop.empty()) close_loop();
  if (m_loop.size() == 1 && m_loop.front() == wall) m_loop.clear();
  wall->remove_room(this);
  update_shape();
}

void HRoom::set_materials(const MaterialList& materials) { m_graphics->set_materials(materials); }

MaterialList HRoom::materials() const { return m_graphics->materials(); }

}  // namespace vault
