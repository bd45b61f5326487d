/*
 * Models a room as a loop of walls whose last entry repeats the first, which is why most loops
 * here stop one entry short. The floor outline is the joint positions between consecutive walls;
 * the inner outline is walked along wall faces on the side chosen by the winding. Loop edits keep
 * the repeated entry through close_loop, tell walls they belong to the room, and report to the
 * surveyor through reshaped before shapes and graphics are rebuilt.
 */
#include "Model/Plan/HRoom.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <ostream>
#include <unordered_map>

#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Platform/foundation/Localization.h"

namespace vault {

namespace {

// Tolerance of the Douglas-Peucker pass over the inner outline: it only
// drops repeated and exactly collinear points.
constexpr double kSimplifyTolerance = 1e-8;

// Any end other than the front yields the front, so a point that is neither end also gives the
// front.
const HPoint* other_end(const HWall& wall, const HPoint* end) {
  return wall.front_point().get() == end ? wall.back_point().get() : wall.front_point().get();
}

bool has_end(const HWall& wall, const HPoint* point) {
  return wall.front_point().get() == point || wall.back_point().get() == point;
}

bool between(float v, float a, float b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Is q on the line s->e and between s and e along the longer axis?
bool on_edge(const glm::vec2& s, const glm::vec2& e, const glm::vec2& q) {
  const glm::vec2 d = e - s;
  if (!nearly_zero(cross(d, q - s))) return false;
  if (std::abs(d.x) >= std::abs(d.y)) return between(q.x, s.x, e.x);
  return between(q.y, s.y, e.y);
}

}  // namespace

HRoom::HRoom(std::vector<HWall*> loop, LandSurveyor& surveyor)
    : HObject(surveyor.id_factory(), "ROOM", std::string()),
      m_loop(std::move(loop)),
      m_surveyor(&surveyor) {
  if (name().empty()) set_default_name();
  m_graphics = create_room_graphics(current_scene_root(), *this);
  // Stopping one short keeps the first wall from being told of the room again through the closing
  // entry.
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) m_loop[i]->add_room(this);
  // The winding is set before update_shape, which hands it to the graphics and the inner-outline
  // walk.
  m_winding = compute_winding();
  update_shape();
}

HRoom::~HRoom() {
  // The surveyor hears of the room before its walls drop it.
  m_surveyor->room_destroyed(*this);
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) m_loop[i]->remove_room(this);
}

void HRoom::on_revised() { m_surveyor->room_changed(*this); }

void HRoom::reshaped() {
  revised();
  m_surveyor->room_reshaped(*this);
}

Bounds HRoom::index_bounds() const { return Bounds::of_points(outline()); }



void HRoom::set_default_name() {
  const std::string& identifier = id();
  // An id like ROOM_4 gives the localized ROOM followed by 5; no underscore leaves the name
  // unchanged, and a suffix not starting with digits counts as 0, giving 1.
  const std::size_t underscore = identifier.rfind('_');
  if (underscore == std::string::npos) return;
  std::uint64_t number = 0;
  const char* first = identifier.data() + underscore + 1;
  const char* last = identifier.data() + identifier.size();
  if (std::from_chars(first, last, number).ec != std::errc()) number = 0;
  const std::string tag = identifier.substr(0, underscore);
  set_name(platform::localizedString(tag, "") + " " + std::to_string(number + 1));
}

void HRoom::dump(std::ostream& out) {
  out << "-HRoom id: " << id() << " \n"
      << "Hwall connection: ";
  for (const HWall* wall : m_loop) out << wall->id() << " ";
  out << "\n";
}

int HRoom::compute_winding() const {
  int sum = 0;
  // Each joint adds the sign of the turn from one wall's direction to the next's, both leaving the
  // joint; nearly straight joints and zero-length walls add nothing.
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) {
    const HWall* a = m_loop[i];
    const HWall* b = m_loop[i + 1];
    const HPoint* joint = a->common_point(*b);
    if (!joint) continue;
    const glm::vec2 da = a->direction_from(*joint);
    const glm::vec2 db = b->direction_from(*joint);
    if (glm::length(da) == 0.0f || glm::length(db) == 0.0f) continue;
    const float c = cross(glm::normalize(da), glm::normalize(db));
    // For unit directions |c| is at most 1, so this is a plain kEpsilon threshold.
    if (std::abs(c) <= kEpsilon * std::max(1.0f, std::abs(c))) continue;
    sum += c > 0.0f ? 1 : -1;
  }
  // Only a positive sum gives 1; a balanced or negative sum, or no counted joint, gives 0.
  return sum >= 1 ? 1 : 0;
}

// ---- Shape ----

std::vector<glm::vec2> HRoom::outline() const {
  std::vector<glm::vec2> points;
  points.reserve(m_loop.size());
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) {
    const HPoint* joint = m_loop[i]->common_point(*m_loop[i + 1]);
    // A break between two walls yields no outline rather than a partial one.
    if (!joint) return {};
    points.push_back(joint->position());
  }
  // Closed by repeating the first point, so a loop of n+1 entries gives n+1 points.
  if (!points.empty()) points.push_back(points.front());
  return points;
}

std::vector<HPoint*> HRoom::junction_points() const {
  std::vector<HPoint*> points;
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i)
    points.push_back(m_loop[i]->common_point(*m_loop[i + 1]));
  return points;
}

glm::vec2 HRoom::centroid() const {
  const std::vector<glm::vec2> ring = outline();
  if (ring.empty()) return glm::vec2(0.0f);
  glm::vec2 anchor;
  // If no centroid can be computed the first vertex stands in; a result outside the bounding box
  // is replaced by the box centre.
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

std::vector<glm::vec2> HRoom::compute_inner_outline() const {
  // A loop needs two walls to say where the walk starts.
  if (m_loop.size() < 2 || (m_winding != 0 && m_winding != 1)) return {};
  // The walk starts on the first wall, from its far end a toward its joint b with the second wall.
  HWall* start = m_loop[0];
  const HPoint* b = start->common_point(*m_loop[1]);
  if (!b) return {};
  const HPoint* a = other_end(*start, b);

  std::vector<glm::vec2> points;
  std::unordered_map<const HWall*, int> visits;
  HWall* wall = start;
  for (;;) {
    const Segment2 face = wall->face_from(*a, m_winding);
    // The face start is skipped when it repeats the last point, so consecutive faces meeting at a
    // joint share one vertex.
    if (points.empty() || !nearly_equal(face.a, points.back())) points.push_back(face.a);
    points.push_back(face.b);
    // The next wall is taken from the walls around b, not from m_loop, so the outline follows the
    // faces that actually meet at each joint.
    HWall* next = wall->next_wall_around(*b, m_winding);
    // A walk that keeps meeting the same wall is going round in circles.
    if (++visits[next] >= 3) break;
    a = b;
    b = other_end(*next, b);
    wall = next;
    if (wall == start) break;
  }
  // Fewer than three points bound no area.
  if (points.size() < 3) return {};
  return simplify_polyline(points, kSimplifyTolerance);
}

float HRoom::area() const { return polygon_area(m_inner_outline); }

void HRoom::update_shape() {
  m_floor_outline = outline();
  m_graphics->set_floor_outline(m_floor_outline, centroid(), m_winding);
  update_inner_outline();
}

void HRoom::refresh_shape() {
  // Keeps the stored floor outline and recomputes only the inner one.
  m_inner_outline = compute_inner_outline();
  m_graphics->set_floor_outline(m_floor_outline, centroid(), m_winding);
  m_graphics->set_border_outline(m_inner_outline);
}

void HRoom::update_inner_outline() {
  m_inner_outline = compute_inner_outline();
  m_graphics->set_border_outline(m_inner_outline);
}

bool HRoom::settle_inner_outline() {
  std::vector<glm::vec2> inner = compute_inner_outline();
  // Exact comparison: graphics are updated, and true returned, only when some point changed.
  if (inner == m_inner_outline) return false;
  m_inner_outline = std::move(inner);
  m_graphics->set_border_outline(m_inner_outline);
  return true;
}

std::vector<glm::vec2> HRoom::offset_outline(float distance) const {
  const std::vector<glm::vec2> ring = outline();
  if (ring.empty()) return {};
  // Each edge moves along its right-hand normal (e.y, -e.x), the sign flipped for winding 0, and
  // each vertex becomes the crossing of its two moved edges.
  const float d = m_winding == 1 ? distance : -distance;
  const std::size_t n = ring.size() - 1;
  std::vector<glm::vec2> result;
  result.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec2& prev = ring[(i + n - 1) % n];
    const glm::vec2& cur = ring[i];
    const glm::vec2& next = ring[(i + 1) % n];
    // A vertex repeated by a neighbour has no edge direction and gets (0,0).
    if (prev == cur || cur == next) {
      result.emplace_back(0.0f);
      continue;
    }
    const glm::vec2 e1 = cur - prev;
    const glm::vec2 e2 = next - cur;
    const glm::vec2 n1 = glm::vec2(e1.y, -e1.x) / glm::length(e1) * d;
    const glm::vec2 n2 = glm::vec2(e2.y, -e2.x) / glm::length(e2) * d;
    const glm::vec2 p1 = prev + n1, q1 = cur + n1;  // first moved edge
    const glm::vec2 p2 = cur + n2, q2 = next + n2;  // second moved edge
    if (q1 == p2) {
      result.push_back(q1);
      continue;
    }
    const float c = cross(e1, e2);
    if (!nearly_zero(c)) {
      // For prev (0,0), cur (1,0), next (1,1) and d = 0.1: p1 = (0,-0.1), p2 = (1.1,0), c = 1, t =
      // 1.1, giving (1.1,-0.1).
      const float t = cross(p2 - p1, e2) / c;
      result.push_back(p1 + t * e1);
      continue;
    }
    // Parallel moved edges: order both along the main axis.
    const bool use_x = std::abs(e1.x) + std::abs(e2.x) >= std::abs(e1.y) + std::abs(e2.y);
    auto ordered = [use_x](glm::vec2 s, glm::vec2 e) {
      if ((use_x ? e.x < s.x : e.y < s.y)) std::swap(s, e);
      return std::make_pair(s, e);
    };
    const auto [s1, end1] = ordered(p1, q1);
    const auto [s2, end2] = ordered(p2, q2);
    // Parallel moved edges: identical ones give (0,0), edges meeting end to end give the shared
    // end, overlapping ones give an end of the first edge, disjoint ones (0,0).
    if (nearly_equal(s1, s2) && nearly_equal(end1, end2))
      result.emplace_back(0.0f);
    else if (nearly_equal(s1, end2))
      result.push_back(s1);
    else if (nearly_equal(s2, end1))
      result.push_back(end1);
    else if (on_edge(s1, end1, s2))
      result.push_back(end1);
    else if (on_edge(s1, end1, end2))
      result.push_back(s1);
    else
      result.emplace_back(0.0f);
  }
  result.push_back(result.front());
  return result;
}

bool HRoom::hidden_walls_collinear() const {
  for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) {
    const HWall* a = m_loop[i];
    const HWall* b = m_loop[i + 1];
    // Pairs with a visible wall are skipped; for two hidden walls each one's ends must lie on the
    // other's line. A loop with no such pair returns true.
    if (a->is_visible() || b->is_visible()) continue;
    const glm::vec2 da = a->back_position() - a->front_position();
    const glm::vec2 db = b->back_position() - b->front_position();
    if (!nearly_zero(cross(db, a->front_position() - b->front_position())) ||
        !nearly_zero(cross(db, a->back_position() - b->front_position())) ||
        !nearly_zero(cross(da, b->front_position() - a->front_position())) ||
        !nearly_zero(cross(da, b->back_position() - a->front_position())))
      return false;
  }
  return true;
}

std::vector<HWall*> HRoom::loop_neighbours(const HWall* wall) const {
  const auto it = std::find(m_loop.begin(), m_loop.end(), wall);
  if (it == m_loop.end() || m_loop.size() < 2) return {};
  const std::size_t i = static_cast<std::size_t>(it - m_loop.begin());
  // With the closing repeat, the wall before index 0 sits at size-2 and the last entry is followed
  // by index 1: in A,B,C,A, A gives C and B, C gives B and A.
  HWall* before = i == 0 ? m_loop[m_loop.size() - 2] : m_loop[i - 1];
  HWall* after = m_loop[i + 1 < m_loop.size() ? i + 1 : 1];
  return {before, after};
}

RoomSet HRoom::neighbour_rooms() const {
  RoomSet rooms;
  for (const HWall* wall : m_loop)
    for (HRoom* room : wall->rooms())
      if (room != this) rooms.insert(room);
  return rooms;
}

// ---- Loop edits ----

void HRoom::close_loop() {
  if (m_loop.empty()) return;
  // Overwrites the closing slot with the first wall, keeping the loop closed after its first entry
  // changes.
  m_loop.back() = m_loop.front();
  reshaped();
}

void HRoom::insert_wall(HWall* wall) {
  if (wall) {
    const HPoint* front = wall->front_point().get();
    const HPoint* back = wall->back_point().get();
    for (std::size_t i = 0; i + 1 < m_loop.size(); ++i) {
      const HWall& e = *m_loop[i];
      const HWall& f = *m_loop[i + 1];
      // The wall goes between the first consecutive pair its two ends touch, one end each; with no
      // fitting pair nothing is inserted, yet the shape is still rebuilt.
      if ((has_end(e, front) && has_end(f, back)) || (has_end(e, back) && has_end(f, front))) {
        m_loop.insert(m_loop.begin() + static_cast<std::ptrdiff_t>(i + 1), wall);
        wall->add_room(this);
        reshaped();
        break;
      }
    }
  }
  update_shape();
}

void HRoom::remove_wall(HWall* wall) {
  const auto it = std::find(m_loop.begin(), m_loop.end(), wall);
  if (it == m_loop.end()) return;
  const bool was_first = it == m_loop.begin();
  m_loop.erase(it);
  reshaped();
  // The closing entry repeats the first one.
  if (was_first && !m_loop.empty()) close_loop();
  // Removing A from A,A leaves A after close_loop; that lone entry is the removed wall, so the
  // loop is emptied.
  if (m_loop.size() == 1 && m_loop.front() == wall) m_loop.clear();
  wall->remove_room(this);
  update_shape();
}

void HRoom::replace_wall(HWall* replacement, HWall* old) {
  const auto it = std::find(m_loop.begin(), m_loop.end(), old);
  if (it == m_loop.end() || !replacement) return;
  *it = replacement;
  close_loop();
  replacement->add_room(this);
  old->remove_room(this);
}

void HRoom::replace_wall_by_chain(const std::vector<HWall*>& walls, HWall* old, bool keep_inner) {
  const auto it = std::find(m_loop.begin(), m_loop.end(), old);
  if (it == m_loop.end() || walls.empty()) return;
  const std::size_t i = static_cast<std::size_t>(it - m_loop.begin());
  // The wall before old and their shared joint are noted before erasing, to orient the new chain.
  const HWall* before = i == 0 ? (m_loop.size() >= 2 ? m_loop[m_loop.size() - 2] : nullptr)
                               : m_loop[i - 1];
  const HPoint* joint = before ? old->common_point(*before) : nullptr;
  m_loop.erase(it);

  std::vector<HWall*> chain;
  if (walls.size() == 1) {
    chain = walls;
  } else {
    // Order the walls end to end, growing from a seed in both directions.
    std::vector<HWall*> rest(walls.begin() + 1, walls.end());
    std::vector<HWall*> tail{walls.front()};
    auto grow = [&rest](std::vector<HWall*>& line, const HPoint* end) {
      for (;;) {
        const auto next = std::find_if(rest.begin(), rest.end(),
                                       [end](const HWall* w) { return has_end(*w, end); });
        if (next == rest.end()) return;
        HWall* wall = *next;
        rest.erase(next);
        line.push_back(wall);
        end = other_end(*wall, end);
      }
    };
    // tail grows from the seed's back point, head from its front point; walls not connected to the
    // seed stay in rest and are left out.
    grow(tail, walls.front()->back_point().get());
    std::vector<HWall*> head;
    grow(head, walls.front()->front_point().get());
    chain.assign(head.rbegin(), head.rend());
    chain.insert(chain.end(), tail.begin(), tail.end());
    // The chain is reversed unless it begins at the joint with the preceding wall; with no joint
    // it is always reversed.
    if (!(joint && has_end(*chain.front(), joint))) std::reverse(chain.begin(), chain.end());
  }
  m_loop.insert(m_loop.begin() + static_cast<std::ptrdiff_t>(i), chain.begin(), chain.end());
  close_loop();
  // Only walls that made it into the loop know the room.
  for (HWall* wall : chain) wall->add_room(this);
  // If old still fills another slot of the loop, it keeps the room.
  if (std::find(m_loop.begin(), m_loop.end(), old) == m_loop.end()) old->remove_room(this);
  old->detach();
  if (!keep_inner) update_inner_outline();
}

void HRoom::prune_dangling_walls() {
  std::vector<HWall*> loop = m_loop;
  WallSet pruned;
  // The check edits a copy; if it rejects the loop the room stays as it was, otherwise the checked
  // loop replaces it and the pruned walls drop the room.
  if (!m_surveyor->is_valid_room_loop(loop, pruned)) return;
  m_loop = std::move(loop);
  reshaped();
  for (HWall* wall : pruned) wall->remove_room(this);
  update_shape();
}

// Materials live in the room's graphics, which also keep their revision count.
void HRoom::set_materials(const MaterialList& materials) { m_graphics->set_materials(materials); }

MaterialList HRoom::materials() const { return m_graphics->materials(); }

std::uint64_t HRoom::materials_revision() const { return m_graphics->materials_revision(); }

}  // namespace vault
