/*
 * Keeps the plan's points in a creation-ordered set that, once file_by_position is called, also
 * buckets each point into a one-metre grid cell keyed by its floored coordinates, so position
 * lookups and box queries visit a few cells rather than every point. Points keep that filing
 * current themselves: the constructor inserts, the destructor erases, and place reports the old
 * position through moved. HPoint moves a point, rebuilds the walls meeting at it, and holds the
 * junction rules that trim facing wall faces to their crossings or record a step on the wider
 * wall's end cap.
 */
#include "Model/Plan/HPoint.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

// Conversions to and from double precision, so intersect_lines gets doubles and its crossing comes
// back as floats.
glm::dvec2 to_d(const glm::vec2& v) { return {v.x, v.y}; }
glm::vec2 to_f(const glm::dvec2& v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

// A zero-length input gives the zero vector instead of a division by zero, so a wall with
// coincident ends yields no direction rather than NaNs.
glm::vec2 unit(const glm::vec2& v) {
  const float l = glm::length(v);
  return l > 0.0f ? v / l : glm::vec2(0.0f);
}

// Is q on the face line a->b and between its ends on the face's main axis?
bool lies_on_face(const glm::vec2& a, const glm::vec2& b, const glm::vec2& q) {
  const glm::vec2 d = b - a;
  // The range is tested on whichever axis the face runs along more, so a near-vertical face is not
  // judged by its almost constant x.
  if (!nearly_zero(cross(d, q - a))) return false;
  if (std::abs(d.x) >= std::abs(d.y)) return q.x >= std::min(a.x, b.x) && q.x <= std::max(a.x, b.x);
  return q.y >= std::min(a.y, b.y) && q.y <= std::max(a.y, b.y);
}

// Positions are filed in cells this wide (metres): a plan's points stand
// about as far apart, a match is looked for in the cells within 2e-4.
constexpr double kCellSize = 1.0;
// The reach is twice the 1e-4 match tolerance, so every point that can match a query lies in a
// cell touched by a square of this half-width around it.
constexpr double kMatchReach = 2e-4;

}  // namespace

// ---- PointRegistry ----

PointRegistry::Cell PointRegistry::cell_of(double x, double y) {
  // Indices are clamped to the int32 range so the cast is defined; a finite value never gives
  // -2147483648, so its bit pattern 0x80000000 keeps non-finite coordinates apart from every real
  // cell.
  auto index = [](double v) -> std::uint32_t {
    // Every position that is not a finite one shares a cell; it never
    // matches anything anyway.
    if (!std::isfinite(v)) return 0x80000000u;
    const double c = std::floor(v / kCellSize);
    const double clamped = std::clamp(c, -2147483647.0, 2147483647.0);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
  };
  // x fills the high 32 bits and y the low ones; going through uint32 keeps a negative y from
  // sign-extending over the x bits. For (2.5, -0.3) the indices are 2 and -1, giving
  // 0x00000002FFFFFFFF.
  return (static_cast<Cell>(index(x)) << 32) | index(y);
}

void PointRegistry::file_by_position() {
  // Filing is switched on once and never off; points already held are filed at their current
  // positions, and later inserts file themselves.
  if (m_filed) return;
  m_filed = true;
  for (HPoint* point : m_set) file(point, point->position());
}

void PointRegistry::file(HPoint* point, const glm::vec2& at) {
  m_cells[cell_of(at.x, at.y)].push_back(point);
}

void PointRegistry::unfile(HPoint* point, const glm::vec2& at) {
  // Removes by swapping the entry with the cell's last and popping, so order within a cell is not
  // kept, and drops a cell that becomes empty so the map holds only occupied cells.
  auto remove_from = [this, point](std::unordered_map<Cell, std::vector<HPoint*>>::iterator it) {
    auto& points = it->second;
    const auto found = std::find(points.begin(), points.end(), point);
    if (found == points.end()) return false;
    *found = points.back();
    points.pop_back();
    if (points.empty()) m_cells.erase(it);
    return true;
  };
  const auto it = m_cells.find(cell_of(at.x, at.y));
  if (it != m_cells.end() && remove_from(it)) return;
  // Not where it should be: look everywhere rather than keep a dead entry.
  for (auto cell = m_cells.begin(); cell != m_cells.end(); ++cell)
    if (remove_from(cell)) return;
}

std::pair<PointRegistry::const_iterator, bool> PointRegistry::insert(HPoint* point) {
  auto result = m_set.insert(point);
  // Only a point not already in the set is filed, so inserting twice never leaves two entries in a
  // cell.
  if (result.second && m_filed) file(point, point->position());
  return result;
}

std::size_t PointRegistry::erase(HPoint* point) {
  const std::size_t erased = m_set.erase(point);
  // The point is unfiled at its current position; if it moved without calling moved, unfile falls
  // back to scanning every cell.
  if (erased && m_filed) unfile(point, point->position());
  return erased;
}

void PointRegistry::clear() {
  // m_filed stays set, so points inserted after a clear are filed again.
  m_set.clear();
  m_cells.clear();
}

void PointRegistry::moved(HPoint* point, const glm::vec2& from) {
  if (!m_filed || !m_set.count(point)) return;
  // A move inside the same cell needs no refiling.
  if (cell_of(from.x, from.y) == cell_of(point->position().x, point->position().y)) return;
  unfile(point, from);
  file(point, point->position());
}

template <class Better>
HPoint* PointRegistry::best_match(const glm::vec2& position, Better better) const {
  // Without filing every point is tested; with it, only the cells under the corners of the
  // ±kMatchReach square are searched, which covers the square because the reach is far smaller
  // than a cell.
  HPoint* best = nullptr;
  auto consider = [&](HPoint* point) {
    if (positions_match(point->position(), position) && (!best || better(point, best))) best = point;
  };
  if (!m_filed) {
    for (HPoint* point : m_set) consider(point);
    return best;
  }
  const double x = position.x, y = position.y;
  const Cell corners[4] = {cell_of(x - kMatchReach, y - kMatchReach),
                           cell_of(x + kMatchReach, y - kMatchReach),
                           cell_of(x - kMatchReach, y + kMatchReach),
                           cell_of(x + kMatchReach, y + kMatchReach)};
  for (int i = 0; i < 4; ++i) {
    // Corners in a cell already searched are skipped, so a query well inside one cell searches it
    // once and no point is considered twice.
    if (std::find(corners, corners + i, corners[i]) != corners + i) continue;
    const auto it = m_cells.find(corners[i]);
    if (it == m_cells.end()) continue;
    for (HPoint* point : it->second) consider(point);
  }
  return best;
}

HPoint* PointRegistry::first_match(const glm::vec2& position) const {
  // Among matching points the lowest serial wins; last_match takes the highest.
  return best_match(position, [](const HPoint* a, const HPoint* b) { return a->serial() < b->serial(); });
}

HPoint* PointRegistry::last_match(const glm::vec2& position) const {
  return best_match(position, [](const HPoint* a, const HPoint* b) { return a->serial() > b->serial(); });
}

void PointRegistry::near(const Bounds& box, std::vector<HPoint*>& out) const {
  const auto index = [](double v) {
    return std::isfinite(v) ? std::clamp(std::floor(v / kCellSize), -2147483647.0, 2147483647.0)
                            : std::nan("");
  };
  // For a box from (0,0) to (2.5,0.5) the indices run x -1..2 and y -1..0, so 8 cells; with fewer
  // than 8 points held, all of them are returned instead.
  const double x0 = index(double(box.min.x) - kMatchReach), x1 = index(double(box.max.x) + kMatchReach);
  const double y0 = index(double(box.min.y) - kMatchReach), y1 = index(double(box.max.y) + kMatchReach);
  // A non-finite box edge makes this NaN, and the negated comparison below then takes the
  // return-everything branch.
  const double cells = (x1 - x0 + 1.0) * (y1 - y0 + 1.0);
  // Unfiled, a box reaching far or not finite, or fewer points than cells to
  // look at: every point.
  if (!m_filed || !(cells <= static_cast<double>(m_set.size()))) {
    out.insert(out.end(), m_set.begin(), m_set.end());
    return;
  }
  for (double x = x0; x <= x1; ++x)
    for (double y = y0; y <= y1; ++y) {
      // Loop values are whole cell indices, so with a one-metre cell this coordinate floors back
      // to the same index.
      const auto it = m_cells.find(cell_of(x * kCellSize, y * kCellSize));
      if (it != m_cells.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    }
  // Points whose position is not finite share one cell, never looked at
  // above; they match nothing anyway.
}

// Counts entries filed in a cell their point no longer lies in or whose point left the set, plus
// the gap between filed entries and set size, which catches points never filed; zero means the
// filing matches the set.
std::size_t PointRegistry::misfiled() const {
  if (!m_filed) return 0;
  std::size_t filed = 0, wrong = 0;
  for (const auto& [cell, points] : m_cells) {
    filed += points.size();
    for (const HPoint* point : points)
      if (cell != cell_of(point->position().x, point->position().y) || !m_set.count(const_cast<HPoint*>(point)))
        ++wrong;
  }
  return wrong + (filed > m_set.size() ? filed - m_set.size() : m_set.size() - filed);
}

// ---- HPoint ----

std::shared_ptr<HPoint> HPoint::create(const glm::vec2& position, PointRegistry* registry,
                                       UniqueIDFactory& factory, const std::string& tag) {
  return std::make_shared<HPoint>(position, registry, factory, tag);
}

HPoint::HPoint(const glm::vec2& position, PointRegistry* registry, UniqueIDFactory& factory,
               const std::string& tag)
    : HObject(factory, tag, std::string()), m_position(position), m_registry(registry) {
  // The point joins its registry here and leaves it in the destructor; a null registry skips both.
  if (m_registry) m_registry->insert(this);
  m_magnet = MagnetDispatcherSlot::create_point();
  // A point tagged TEMP_POINT goes on the dragged magnet layer, any other on the axes layer.
  m_magnet->add_layer(tag == "TEMP_POINT" ? kLayerDragged : kLayerAxes);
  m_magnet->set_position(position);
}

HPoint::~HPoint() {
  if (m_registry) m_registry->erase(this);
}

void HPoint::on_revised() {
  // The walls ending here write the point.
  for (HWall* wall : m_walls) wall->surveyor().wall_changed(*wall);
}

void HPoint::add_magnet_layer(int layer) { m_magnet->add_layer(layer); }
void HPoint::remove_magnet_layer(int layer) { m_magnet->remove_layer(layer); }

void HPoint::dump(std::ostream& out) {
  // std::fixed and the precision stay set on the given stream after the call.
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
  // The old position lets the registry find the cell the point was filed in before the move.
  const glm::vec2 from = m_position;
  m_position = position;
  revised();
  if (m_registry) m_registry->moved(this, from);
  sync_magnet();
  // Walls are reported moved only after the position, filing and magnet are all updated.
  for (HWall* wall : m_walls) wall->surveyor().wall_moved(*wall);
}

void HPoint::sync_magnet() { m_magnet->set_position(m_position); }

void HPoint::set_position(const glm::vec2& position) {
  // Every face of the walls here is recomputed before any end is updated, so update_ends on each
  // touched wall sees the new faces.
  place(position);
  for (HWall* wall : m_walls) wall->compute_faces();
  // touched holds the point's walls plus every wall adjacent to them; the set drops walls reached
  // twice.
  WallSet touched = m_walls;
  for (HWall* wall : m_walls) {
    const WallSet adjacent = wall->adjacent_walls();
    touched.insert(adjacent.begin(), adjacent.end());
  }
  for (HWall* wall : touched) wall->update_ends();
  for (HWall* wall : touched) {
    // The point's own walls are published in full, the neighbours only as changed.
    if (m_walls.count(wall)) wall->publish();
    else wall->publish_changed();
  }
}

bool HPoint::add_wall(HWall* wall) {
  // A null wall is refused; adding a wall already held changes nothing.
  if (!wall) return false;
  m_walls.insert(wall);
  return true;
}

void HPoint::forget_wall(HWall* wall) { m_walls.erase(wall); }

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
  // Iterates a copy so the loops stay valid if rebuilding a wall changes this point's walls; all
  // faces are computed before any geometry is rebuilt.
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
  // u is the wall's direction leaving the point; each other visible wall gets a side, +1 when
  // counterclockwise of u (cross >= 0, so a wall straight behind counts +1), and k, the cosine of
  // its angle to u.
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
    // The first candidate seeds both answers, so a single other visible wall is both ccw and cw.
    if (!ccw) {
      ccw = cw = candidate;
      ccw_side = cw_side = side;
      ccw_k = cw_k = k;
      continue;
    }
    // Smallest counterclockwise turn: side +1 beats -1; on +1 the larger cosine wins, on -1 the
    // smaller. With u = (1,0), walls toward (0,1) and (0,-1) give ccw = (0,1) and cw = (0,-1).
    if (side > ccw_side || (side == ccw_side && ((side == 1 && k > ccw_k) || (side == -1 && k < ccw_k)))) {
      ccw = candidate;
      ccw_side = side;
      ccw_k = k;
    }
    // Mirror rule for the smallest clockwise turn: side -1 first, larger cosine wins there,
    // smaller on +1.
    if (side < cw_side || (side == cw_side && ((side == 1 && k < cw_k) || (side == -1 && k > cw_k)))) {
      cw = candidate;
      cw_side = side;
      cw_k = k;
    }
  }
  if (!ccw) return std::nullopt;
  Neighbours n;
  n.ccw = ccw;
  // From the point, the ccw neighbour's right face and the cw neighbour's left face look across
  // the gap toward the wall.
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

  // Pairs the wall's left face with the ccw neighbour and its right face with the cw neighbour;
  // the lines come from faces_from, while writes go through the FaceRef pointers into the walls'
  // own face ends.
  auto settle = [&](const Segment2& w_line, FaceRef w_face, const Segment2& n_line, FaceRef n_face,
                    HWall* neighbour) {
    glm::dvec2 crossing(0.0);
    const int code =
        intersect_lines(to_d(w_line.a), to_d(w_line.b), to_d(n_line.a), to_d(n_line.b), crossing);
    const glm::vec2 at = to_f(crossing);
    switch (code) {
      // Code 0: the neighbour's face restarts at its fresh line start and the gap between the two
      // starts is stored as an overhang step.
      case 0:
        *n_face.start = n_line.a;
        dispatch_overhang(*this, *w_face.start, n_line.a, &wall, neighbour);
        break;
      // Code 1: both faces start at the crossing.
      case 1:
        *w_face.start = at;
        *n_face.start = at;
        break;
      case 2: {
        const glm::vec2 s = *w_face.start;
        const glm::vec2 e = *w_face.end;
        // Code 2: the crossing is kept only if it lies on the start side of the wall face's far
        // end e (dot of at-e with s-e not negative); otherwise only the neighbour is reset to its
        // fresh start.
        if (glm::dot(at - e, s - e) >= 0.0f) {
          *w_face.start = at;
          *n_face.start = at;
        } else {
          *n_face.start = n_line.a;
        }
        break;
      }
      // Any other code leaves both faces as they are.
      default:
        break;
    }
  };
  settle(w_fresh.first, w_left, n1_fresh, n1_face, n1);
  settle(w_fresh.second, w_right, n2_fresh, n2_face, n2);

  if (publish) {
    wall.publish();
    n1->publish_changed();
    // A wall that is both neighbours is published once.
    if (n2 != n1) n2->publish_changed();
  }
}

void dispatch_overhang(HPoint& point, const glm::vec2& a, const glm::vec2& b, HWall* wall,
                       HWall* neighbour) {
  // A null wall is reported on stderr and nothing is stored.
  if (!wall || !neighbour) {
    std::cerr << "ERROR: dispatch_overhang function has null pointer parameters" << std::endl;
    return;
  }
  // With equal widths the neighbour counts as wider. The step starts on the wider wall's side,
  // a->b when the wall is wider, b->a otherwise, and that start picks the face index on the end
  // cap.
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
  // The trial line runs from this point to the left face's far end.
  const glm::vec2 far_end = *left.end;
  const float drawn = glm::length(far_end - *left.start);

  auto try_face = [&](const FaceRef& face) {
    glm::dvec2 crossing(0.0);
    const int code = intersect_lines(to_d(here), to_d(far_end), to_d(*face.start),
                                     to_d(*face.end), crossing);
    if (code != 1 && code != 2) return false;
    const glm::vec2 at = to_f(crossing);
    // The crossing must lie on the neighbour's face segment, not only on its line.
    if (!lies_on_face(*face.start, *face.end, at)) return false;
    // A crossing at or beyond the drawn length is refused, so a trim only shortens the faces.
    if (glm::length(far_end - at) >= drawn) return false;
    *left.start = at;
    *right.start = at;
    return true;
  };
  // The ccw face is tried first, the cw face only when that fails.
  if (try_face(neighbours->ccw_face)) return;
  try_face(neighbours->cw_face);
}

bool HPoint::reaches_outside_room(const HRoom* room, const std::vector<glm::vec2>& outline) const {
  for (const HWall* wall : m_walls) {
    // A wall shared with another room, or a room-less wall whose midpoint lies outside the
    // outline, makes the point reach beyond this room.
    if (wall->has_other_room(room)) return true;
    if (wall->rooms().empty() && !outline_contains(outline, wall->midpoint(), true)) return true;
  }
  return false;
}

}  // namespace vault
