#include "Model/Plan/HPoint.h"

#include <glm/geometric.hpp>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"

namespace vault {

namespace {

glm::dvec2 to_d(const glm::vec2& v) { return {v.x, v.y}; }
glm::vec2 to_f(const glm::dvec2& v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

glm::vec2 unit(const glm::vec2& v) {
  const float l = glm::length(v);
  return l > 0.0f ? v / l : glm::vec2(0.0f);
}

// Is q on the face line a->b and between its ends on the face's main axis?
bool lies_on_face(const glm::vec2& a, const glm::vec2& b, const glm::vec2& q) {
  const glm::vec2 d = b - a;
  if (!nearly_zero(cross(d, q - a))) return false;
  if (std::abs(d.x) >= std::abs(d.y)) return q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x);
  return q.y >= std::min(a.y, b.y) && q.y <= std::max(a.y, b.y);
}

}  // namespace

std::shared_ptr<HPoint> HPoint::create(const glm::vec2& position, PointRegistry* registry,
                                       UniqueIDFactory& factory, const std::string& tag) {
  return std::make_shared<HPoint>(position, registry, factory, tag);
}

HPoint::HPoint(const glm::vec2& position, PointRegistry* registry, UniqueIDFactory& factory,
               const std::string& tag)
    : HObject(factory, tag, std::string()), m_position(position), m_registry(registry) {
  if (m_registry) m_registry->insert(this);
  m_magnet = MagnetDispatcherSlot::create_point();
  m_magnet->add_layer(tag == "TEMP_POINT" ? kLayerDragged : kLayerAxes);
  m_magnet->position = position;
}

HPoint::~HPoint() {
  if (m_registry) m_registry->erase(this);
}

void HPoint::add_magnet_layer(int layer) { m_magnet->add_layer(layer); }
void HPoint::remove_magnet_layer(int layer) { m_magnet->remove_layer(layer); }

void HPoint::dump(std::ostream& out) {
  out << std::fixed << std::setprecision(7);
  out << "HPoint debug info " << id() << ", x=" << m_position.x << " y=" << m_position.y << "\n"
      << " connection: ";
  for (HWall* wall : m_walls) out << wall->id() << " ";
  out << "\n";
}

void HPoint::print_debug() { dump(std::cerr); }

std::string HPoint::to_string() {
  std::ostringstream out;
  dump(out);
  return out.str();
}

void HPoint::place(const glm::vec2& position) {
  m_position = position;
  sync_magnet();
}

void HPoint::sync_magnet() { m_magnet->position = m_position; }

void HPoint::set_position(const glm::vec2& position) {
  place(position);
  for (HWall* wall : m_walls) wall->compute_faces();
  WallSet touched = m_walls;
  for (HWall* wall : m_walls) {
    const WallSet adjacent = wall->adjacent_walls();
    touched.insert(adjacent.begin(), adjacent.end());
  }
  for (HWall* wall : touched) wall->update_ends();
  for (HWall* wall : touched) wall->publish();
}

bool HPoint::add_wall(HWall* wall) {
  if (!wall) return false;
  m_walls.insert(wall);
  return true;
}

bool HPoint::remove_wall(HWall* wall) {
  if (!wall) return false;
  m_walls.erase(wall);
  refresh_walls();
  return true;
}

bool HPoint::has_visible_walls(std::size_t n) const {
  std::size_t count = 0;
  for (const HWall* wall : m_walls)
    if (wall->is_visible() && ++count >= n) return true;
  return n == 0;
}

void HPoint::refresh_walls() {
  const WallSet walls = m_walls;
  for (HWall* wall : walls) wall->compute_faces();
  for (HWall* wall : walls) wall->update_geometry();
}

void HPoint::refresh_other_walls(HWall* skip) {
  WallSet walls = m_walls;
  walls.erase(skip);
  for (HWall* wall : walls) wall->compute_faces();
  for (HWall* wall : walls) wall->update_geometry();
}

void HPoint::refresh_hidden_walls() {
  const WallSet walls = m_walls;
  for (HWall* wall : walls)
    if (!wall->is_visible()) wall->update_geometry();
}

std::optional<HPoint::Neighbours> HPoint::neighbour_walls(HWall& wall) const {
  const glm::vec2 u = unit(wall.direction_from(*this));
  HWall* ccw = nullptr;
  HWall* cw = nullptr;
  int ccw_side = 0, cw_side = 0;
  float ccw_k = 0.0f, cw_k = 0.0f;
  for (HWall* candidate : m_walls) {
    if (candidate == &wall || !candidate->is_visible()) continue;
    const glm::vec2 v = unit(candidate->direction_from(*this));
    const int side = cross(u, v) >= 0.0f ? 1 : -1;
    const float k = glm::dot(u, v);
    if (!ccw) {
      ccw = cw = candidate;
      ccw_side = cw_side = side;
      ccw_k = cw_k = k;
      continue;
    }
    if (side > ccw_side || (side == ccw_side && ((side == 1 && k > ccw_k) || (side == -1 && k < ccw_k)))) {
      ccw = candidate;
      ccw_side = side;
      ccw_k = k;
    }
    if (side < cw_side || (side == cw_side && ((side == 1 && k < cw_k) || (side == -1 && k > cw_k)))) {
      cw = candidate;
      cw_side = side;
      cw_k = k;
    }
  }
  if (!ccw) return std::nullopt;
  Neighbours n;
  n.ccw = ccw;
  n.ccw_face = ccw->face_refs_from(*this).second;
  n.cw = cw;
  n.cw_face = cw->face_refs_from(*this).first;
  return n;
}

void HPoint::join_wall(HWall& wall, bool publish) {
  const auto neighbours = neighbour_walls(wall);
  if (!neighbours) return;
  HWall* n1 = neighbours->ccw;
  HWall* n2 = neighbours->cw;
  const FaceRef n1_face = neighbours->ccw_face;
  const FaceRef n2_face = neighbours->cw_face;
  const auto [w_left, w_right] = wall.face_refs_from(*this);

  // Take the old steps off the neighbours.
  n1->end_cap_at(*this).remove_overhang(n1->face_index_of(*n1_face.start));
  n2->end_cap_at(*this).remove_overhang(n2->face_index_of(*n2_face.start));

  const auto w_fresh = wall.faces_from(*this);
  const Segment2 n1_fresh = n1->faces_from(*this).second;
  const Segment2 n2_fresh = n2->faces_from(*this).first;

  auto settle = [&](const Segment2& w_line, FaceRef w_face, const Segment2& n_line, FaceRef n_face,
                    HWall* neighbour) {
    glm::dvec2 crossing(0.0);
    const int code =
        intersect_lines(to_d(w_line.a), to_d(w_line.b), to_d(n_line.a), to_d(n_line.b), crossing);
    const glm::vec2 at = to_f(crossing);
    switch (code) {
      case 0:
        *n_face.start = n_line.a;
        dispatch_overhang(*this, *w_face.start, n_line.a, &wall, neighbour);
        break;
      case 1:
        *w_face.start = at;
        *n_face.start = at;
        break;
      case 2: {
        const glm::vec2 s = *w_face.start;
        const glm::vec2 e = *w_face.end;
        if (glm::dot(at - e, s - e) >= 0.0f) {
          *w_face.start = at;
          *n_face.start = at;
        } else {
          *n_face.start = n_line.a;
        }
        break;
      }
      default:
        break;
    }
  };
  settle(w_fresh.first, w_left, n1_fresh, n1_face, n1);
  settle(w_fresh.second, w_right, n2_fresh, n2_face, n2);

  if (publish) {
    wall.publish();
    n1->publish();
    if (n2 != n1) n2->publish();
  }
}

void dispatch_overhang(HPoint& point, const glm::vec2& a, const glm::vec2& b, HWall* wall,
                       HWall* neighbour) {
  if (!wall || !neighbour) {
    std::cerr << "ERROR: dispatch_overhang function has null pointer parameters" << std::endl;
    return;
  }
  const bool wall_wider = wall->width() > neighbour->width();
  HWall* wider = wall_wider ? wall : neighbour;
  const Segment2 step = wall_wider ? Segment2{a, b} : Segment2{b, a};
  const int k = wider->face_index_of(step.a);
  wider->end_cap_at(point).add_overhang(step, k);
}

void HPoint::trim_hidden_wall(HWall& wall) {
  const auto neighbours = neighbour_walls(wall);
  if (!neighbours) return;
  // Named references rather than a structured binding: the lambda below
  // uses them, which Clang 14 does not allow of a binding.
  const auto faces = wall.face_refs_from(*this);
  const FaceRef& left = faces.first;
  const FaceRef& right = faces.second;
  const glm::vec2 here = m_position;
  const glm::vec2 far_end = *left.end;
  const float drawn = glm::length(far_end - *left.start);

  auto try_face = [&](const FaceRef& face) {
    glm::dvec2 crossing(0.0);
    const int code = intersect_lines(to_d(here), to_d(far_end), to_d(*face.start),
                                     to_d(*face.end), crossing);
    if (code != 1 && code != 2) return false;
    const glm::vec2 at = to_f(crossing);
    if (!lies_on_face(*face.start, *face.end, at)) return false;
    if (glm::length(far_end - at) >= drawn) return false;
    *left.start = at;
    *right.start = at;
    return true;
  };
  if (try_face(neighbours->ccw_face)) return;
  try_face(neighbours->cw_face);
}

bool HPoint::reaches_outside_room(const HRoom* room, const std::vector<glm::vec2>& outline) const {
  for (const HWall* wall : m_walls) {
    if (wall->has_other_room(room)) return true;
    if (wall->rooms().empty() && !outline_contains(outline, wall->midpoint(), true)) return true;
  }
  return false;
}

}  // namespace vault
