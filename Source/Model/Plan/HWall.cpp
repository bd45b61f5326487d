/*
 * Implements a plan wall: it keeps itself registered in its two end points' wall sets, lays its
 * two face lines at half its width either side of the axis, and closes each end either with a
 * square cap or by letting the point join it with its neighbours. An edit such as set_points,
 * set_positions, set_width or set_visible calls revised(), which reaches the surveyor through
 * on_revised. update() then settles the faces and caps before publish() pushes them to the
 * graphics node and the three magnets. The wall owns its openings: it refits them after each
 * update and drops those that no longer fit. The rooms in m_rooms are only referenced. paint_along
 * translates paint names between two walls lying along each other.
 */
#include "Model/Plan/HWall.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <iostream>
#include <sstream>
#include <string>

#include "Model/Bridges/HWallGraphics.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HRoom.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

// A zero length gives the zero vector instead of a division by zero; next_wall_around then sees a
// cross and a dot of 0 for that wall.
glm::vec2 unit(const glm::vec2& v) {
  const float l = glm::length(v);
  return l > 0.0f ? v / l : glm::vec2(0.0f);
}

// Face lines of a visible wall from A to B at half its width.
std::pair<Segment2, Segment2> face_lines(glm::vec2 a, glm::vec2 b, float width) {
  // Coinciding ends would leave normalize with a zero vector, so B is nudged diagonally: A = B =
  // (1, 1) gives B = (1.0002, 1.0002) and a direction of about (0.707, 0.707).
  if (std::abs(a.x - b.x) < kEpsilon && std::abs(a.y - b.y) < kEpsilon)
    b += glm::vec2(2e-4f, 2e-4f);
  const glm::vec2 d = glm::normalize(b - a);
  // The normal is the direction turned a quarter turn and scaled to half the width. For A = (0,
  // 0), B = (4, 0) and width 0.2 it is (0, 0.1), so the first face runs at y = 0.1 and the second
  // at y = -0.1.
  const glm::vec2 n = glm::vec2(-d.y, d.x) * (width * 0.5f);
  return {Segment2{a + n, b + n}, Segment2{a - n, b - n}};
}

// Lets a face be read from the other end, so that it starts at the point it is seen from.
Segment2 reversed(const Segment2& s) { return {s.b, s.a}; }

}  // namespace

// ---- WallEndCap ----

void WallEndCap::set_square(const Segment2& segment) {
  // A free end holds just this one segment, replacing any overhangs.
  m_segments.assign(1, segment);
  m_holds_overhangs = false;
}

void WallEndCap::add_overhang(const Segment2& segment, int face_index) {
  // A degenerate step is dropped before the cap's state changes.
  if (segment.a == segment.b) return;
  // The first overhang replaces the square segment, since a cap holds one kind or the other.
  if (!m_holds_overhangs) {
    m_segments.clear();
    m_holds_overhangs = true;
  }
  if (face_index != 0 && face_index != 1) return;
  // With both faces held, the index picks the slot to replace. With fewer, face 0 goes in front
  // and face 1 behind, so adding face 1 and then face 0 still yields [face 0, face 1].
  if (m_segments.size() == 2) {
    m_segments[static_cast<std::size_t>(face_index)] = segment;
  } else if (face_index == 0) {
    m_segments.insert(m_segments.begin(), segment);
  } else {
    m_segments.push_back(segment);
  }
}

void WallEndCap::remove_overhang(int face_index) {
  // Only an existing index in overhang mode erases a single segment; anything else, a square cap
  // included, leaves the cap empty.
  if (m_holds_overhangs && face_index >= 0 &&
      static_cast<std::size_t>(face_index) < m_segments.size()) {
    m_segments.erase(m_segments.begin() + face_index);
  } else {
    m_segments.clear();
  }
}

// ---- HWall ----

HWall::HWall(std::shared_ptr<HPoint> front, std::shared_ptr<HPoint> back, LandSurveyor& surveyor,
             const std::string& tag)
    : HObject(surveyor.id_factory(), tag, std::string()),
      m_width(surveyor.default_wall_width()),
      m_height(surveyor.default_wall_height()),
      m_surveyor(&surveyor) {
  // The node and the magnets must exist before set_points runs, which attaches the points to the
  // node and, through update_geometry and publish, places the magnets.
  m_graphics = create_wall_graphics(current_scene_root(), *this);
  m_axis_magnet = MagnetDispatcherSlot::create_segment();
  // A wall tagged TEMP_WALL goes on the dragged layer instead of the axes layer; both face magnets
  // go on the faces layer.
  m_axis_magnet->add_layer(tag == "TEMP_WALL" ? kLayerDragged : kLayerAxes);
  m_left_magnet = MagnetDispatcherSlot::create_segment();
  m_left_magnet->add_layer(kLayerFaces);
  m_right_magnet = MagnetDispatcherSlot::create_segment();
  m_right_magnet->add_layer(kLayerFaces);
  set_points(std::move(front), std::move(back));
}

HWall::~HWall() {
  // The surveyor hears of the wall first, while its points and rooms are still in place.
  m_surveyor->wall_destroyed(*this);
  if (m_surveyor->tearing_down()) {
    // Every wall goes: none is left to refit around these points.
    if (m_front) m_front->forget_wall(this);
    if (m_back) m_back->forget_wall(this);
  } else {
    // Outside teardown the wall leaves both points before they refresh, so the walls left there
    // rejoin without it.
    if (m_front) m_front->remove_wall(this);
    if (m_back) m_back->remove_wall(this);
    if (m_front) m_front->refresh_walls();
    if (m_back) m_back->refresh_walls();
  }
  // A copy is walked, so the loop stays valid should a room's remove_wall change this wall's room
  // set.
  const RoomSet rooms = m_rooms;
  for (HRoom* room : rooms) room->remove_wall(this);
  // Openings go before the wall's own node, which their nodes may look at.
  m_openings.clear();
}

float relation_reach(const glm::vec2& a, const glm::vec2& b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // The scale is at least 1 and grows with the largest coordinate magnitude, so the reach widens
  // far from the origin.
  const double scale = std::max({1.0, std::abs(double(a.x)), std::abs(double(a.y)),
                                 std::abs(double(b.x)), std::abs(double(b.y))});
  // A side test counts a cross product of 1e-4 as none: a position that
  // far off the line over the length; nearness scales with the coordinates.
  const double reach = 4e-4 * (scale + (length > 0.0 ? 1.0 / length : 1e30)) + 1e-6;
  // For A = (0, 0) and B = (10, 0): scale 10 and length 10, so reach = 4e-4 * (10 + 0.1) + 1e-6 =
  // 0.004041. Only results of 1e30 or more become float's max.
  return reach < 1e30 ? static_cast<float>(reach) : std::numeric_limits<float>::max();
}

Bounds HWall::index_bounds() const {
  const glm::vec2 a = front_position(), b = back_position();
  // The box round the axis is widened by the reach, so a query for related walls finds this one
  // even when the other wall lies just outside the bare box.
  return Bounds::around(a, b).grown(relation_reach(a, b));
}

// The surveyor is told of every revision.
void HWall::on_revised() { m_surveyor->wall_changed(*this); }

void HWall::add_magnet_layer(int layer) { m_axis_magnet->add_layer(layer); }
void HWall::remove_magnet_layer(int layer) { m_axis_magnet->remove_layer(layer); }

void HWall::dump(std::ostream& out) {
  const HRoom* left_room = room_on_side(kLeft);
  const HRoom* right_room = room_on_side(kRight);
  out << "\n"
      << "-HWall id: " << id() << " \n"
      << " left face siding with " << (left_room ? left_room->id() : std::string("no hroom")) << "\n"
      << " left face, p1 x=" << m_left.a.x << " y=" << m_left.a.y << " | p2 x=" << m_left.b.x
      << " y=" << m_left.b.y << "\n"
      << " right face siding with "
      << (right_room ? right_room->id() : std::string(" no hroom ")) << "\n"
      << " right face, p1 x=" << m_right.a.x << " y=" << m_right.a.y << " | p2 x=" << m_right.b.x
      << " y=" << m_right.b.y << "\n";
  if (m_front) m_front->dump(out);
  if (m_back) m_back->dump(out);
}

std::string HWall::to_string() {
  std::ostringstream out;
  dump(out);
  return out.str();
}

// ---- Ends ----

void HWall::set_points(std::shared_ptr<HPoint> front, std::shared_ptr<HPoint> back) {
  // Asked before the pointers are moved from.
  const bool changed = front || back;
  // A null argument leaves that end as it is. A given point takes over from the old one, which
  // drops this wall, and the new point registers it.
  if (front) {
    if (m_front) m_front->remove_wall(this);
    m_graphics->attach_front_point(*front);
    m_front = std::move(front);
    m_front->add_wall(this);
  }
  if (back) {
    if (m_back) m_back->remove_wall(this);
    m_graphics->attach_back_point(*back);
    m_back = std::move(back);
    m_back->add_wall(this);
  }
  // Nothing is revised when both arguments are null, though the geometry below is still rebuilt
  // when both ends are set.
  if (changed) revised();
  // Faces and joins need both ends; the surveyor learns of the move before the geometry is
  // rebuilt.
  if (m_front && m_back) {
    m_surveyor->wall_moved(*this);
    update_geometry();
  }
}

void HWall::reach_points(std::shared_ptr<HPoint> front, std::shared_ptr<HPoint> back) {
  // Openings are measured from the new front before the points change, so each keeps its plan
  // position; a null front keeps the current one.
  const glm::vec2 new_front = front ? front->position() : front_position();
  for (const auto& opening : m_openings) opening->measure_from(new_front);
  set_points(std::move(front), std::move(back));
}

// Only the points' wall sets change: the wall keeps its points, nothing is recomputed, and attach
// undoes it. Both ends must be set.
void HWall::detach() {
  m_front->remove_wall(this);
  m_back->remove_wall(this);
}

void HWall::attach() {
  // Re-registers with both points, tells the surveyor and rebuilds the geometry.
  m_front->add_wall(this);
  m_back->add_wall(this);
  m_surveyor->wall_moved(*this);
  update_geometry();
}

void HWall::set_back_position(const glm::vec2& position) {
  // Only the back moves. The walls at that point are refreshed and the rooms around this wall
  // reshaped; the front point's other walls are not revisited.
  m_back->place(position);
  m_back->refresh_walls();
  update_rooms();
}

void HWall::set_positions(const glm::vec2& front, const glm::vec2& back) {
  m_front->place(front);
  m_back->place(back);
  // Faces come from the new positions before the joins and the publish. The walls met at either
  // end are refreshed afterwards, leaving out this wall, which update_geometry has just settled.
  compute_faces();
  update_geometry();
  m_front->refresh_other_walls(this);
  m_back->refresh_other_walls(this);
  // Rooms come last, so their outlines read the settled faces.
  update_rooms();
}

// ---- Size and shape ----

void HWall::set_width(float width) {
  m_width = width;
  revised();
  // A new width changes the faces and the joins at both ends, hence a full update rather than a
  // bare publish.
  update_geometry();
}

void HWall::set_height(float height) {
  m_height = height;
  revised();
  // Height takes no part in the plan outline, so only the node is told.
  m_graphics->set_height(height);
}

float HWall::length() const { return glm::length(back_position() - front_position()); }

glm::vec2 HWall::midpoint() const { return (front_position() + back_position()) * 0.5f; }

float HWall::angle() const {
  // Signed degrees from the +x axis to the front-to-back direction.
  return signed_angle_deg(glm::vec2(1.0f, 0.0f), back_position() - front_position());
}

glm::vec2 HWall::direction_from(const HPoint& end) const {
  // Any point other than the front is taken as the back.
  if (&end == m_front.get()) return back_position() - front_position();
  return front_position() - back_position();
}

int HWall::axis_alignment() const {
  // Returns 1 when the ends share x, 0 when they share y, and 2 otherwise; a zero-length wall
  // reports 1.
  if (nearly_equal(front_position().x, back_position().x)) return 1;
  if (nearly_equal(front_position().y, back_position().y)) return 0;
  return 2;
}

bool HWall::is_perpendicular_to(int alignment) const {
  // Only a 0 set against a 1 counts; alignment 2 on either side gives false.
  const int mine = axis_alignment();
  return (mine == 0 && alignment == 1) || (mine == 1 && alignment == 0);
}

void HWall::compute_faces() {
  // A hidden wall has no width in the plan: both faces lie on the axis and its caps are empty.
  if (!m_visible) {
    m_front_cap.clear();
    m_back_cap.clear();
    m_left = m_right = Segment2{front_position(), back_position()};
    return;
  }
  const auto [left, right] = face_lines(front_position(), back_position(), m_width);
  m_left = left;
  m_right = right;
}

void HWall::update(bool recompute_faces, bool publish_joins) {
  // The surveyor hears of the faces before they change.
  m_surveyor->faces_changed(*this);
  if (!m_visible) {
    m_front_cap.clear();
    m_back_cap.clear();
    m_left = m_right = Segment2{front_position(), back_position()};
    // A hidden wall does not join; at an end where has_visible_walls(1) holds, the point trims it
    // instead.
    if (m_front->has_visible_walls(1)) m_front->trim_hidden_wall(*this);
    if (m_back->has_visible_walls(1)) m_back->trim_hidden_wall(*this);
  } else {
    // update_ends passes false here and keeps the faces the points trimmed, while update_geometry
    // starts again from untrimmed lines.
    if (recompute_faces) compute_faces();
    // Where has_visible_walls(2) fails, the end is closed square from the left face's end to the
    // right face's end. Otherwise the point joins this wall with its neighbours and fills the cap.
    if (!m_front->has_visible_walls(2)) {
      m_front_cap.set_square(Segment2{m_left.a, m_right.a});
    } else {
      m_front_cap.clear();
      m_front->join_wall(*this, publish_joins);
    }
    if (!m_back->has_visible_walls(2)) {
      m_back_cap.set_square(Segment2{m_left.b, m_right.b});
    } else {
      m_back_cap.clear();
      m_back->join_wall(*this, publish_joins);
    }
    // Hidden walls at the ends follow the faces this wall now has.
    m_front->refresh_hidden_walls();
    m_back->refresh_hidden_walls();
  }
  // Openings are fitted last, against the settled faces.
  refit_openings();
}

void HWall::refit_openings() {
  bool lost = false;
  for (auto& opening : m_openings) {
    // A failed opening is destroyed in place and the null slots are erased once after the loop, so
    // nothing is erased while the loop walks the vector.
    if (!opening->refit()) {
      opening.reset();
      lost = true;
    }
  }
  if (lost)
    m_openings.erase(std::remove(m_openings.begin(), m_openings.end(), nullptr), m_openings.end());
}

void HWall::update_geometry() {
  update(true, true);
  publish();
}

// Keeps the stored faces and publishes neither the joins nor this wall.
void HWall::update_ends() { update(false, false); }

void HWall::publish() {
  // When the faces run opposite ways, or one has no length, the dot is 0 or less and nothing is
  // published, so the node keeps what it showed. Faces (0, 0.1)-(4, 0.1) and (0, -0.1)-(4, -0.1)
  // give 16 and pass.
  if (glm::dot(m_left.b - m_left.a, m_right.b - m_right.a) <= 0.0f) return;
  if (!m_visible) {
    // A hidden wall shows just its axis, and its magnets are left where they were.
    m_graphics->set_axis_line(m_left.a, m_left.b);
    return;
  }
  if (m_height > 0.0f) m_graphics->set_height(m_height);
  m_graphics->set_geometry(front_position(), back_position(), m_left, m_right,
                           m_front_cap.segments(), m_back_cap.segments(), m_width);
  m_axis_magnet->set(front_position(), back_position());
  m_left_magnet->set(m_left.a, m_left.b);
  m_right_magnet->set(m_right.a, m_right.b);
}

void HWall::publish_changed() {
  // Only a visible wall can be skipped; a hidden one republishes its axis line.
  if (m_visible && m_graphics->shows(front_position(), back_position(), m_left, m_right, m_front_cap.segments(),
                                     m_back_cap.segments(), m_width, m_height))
    return;
  publish();
}

std::pair<Segment2, Segment2> HWall::faces_from(const HPoint& end) const {
  // Seen from the back, the faces swap and reverse: for (0, 0)-(4, 0) of width 0.2, the first
  // becomes (4, -0.1)-(0, -0.1).
  const auto [left, right] = face_lines(front_position(), back_position(), m_width);
  if (&end == m_front.get()) return {left, right};
  return {reversed(right), reversed(left)};
}

std::pair<FaceRef, FaceRef> HWall::face_refs_from(const HPoint& end) {
  // The refs point into m_left and m_right, so a point joining this wall trims the stored faces in
  // place; they stay valid while the wall lives.
  if (&end == m_front.get()) return {FaceRef{&m_left.a, &m_left.b}, FaceRef{&m_right.a, &m_right.b}};
  return {FaceRef{&m_right.b, &m_right.a}, FaceRef{&m_left.b, &m_left.a}};
}

Segment2 HWall::face_from(const HPoint& end, int side) const {
  const bool from_front = &end == m_front.get();
  if (side == kLeft) return from_front ? m_left : reversed(m_right);
  if (side == kRight) return from_front ? m_right : reversed(m_left);
  // Any other side is reported and yields a default segment.
  std::cerr << "The provided side is not correct: " << side << std::endl;
  return Segment2{};
}

int HWall::face_index_of(const glm::vec2& p) const {
  // Left is tried first, so on a hidden wall, whose faces coincide, a point on them gives 0; 2
  // means neither face ends at p.
  if (nearly_equal(p, m_left.a) || nearly_equal(p, m_left.b)) return 0;
  if (nearly_equal(p, m_right.a) || nearly_equal(p, m_right.b)) return 1;
  return 2;
}

WallEndCap& HWall::end_cap_at(const HPoint& end) {
  // Any point other than the front maps to the back cap.
  return &end == m_front.get() ? m_front_cap : m_back_cap;
}

// ---- Neighbours ----

HPoint* HWall::common_point(const HWall& other) const {
  // Walls that share both ends report the front.
  if (m_front == other.m_front || m_front == other.m_back) return m_front.get();
  if (m_back == other.m_front || m_back == other.m_back) return m_back.get();
  return nullptr;
}

bool HWall::joins(const HPoint* p, const HPoint* q) const {
  return (m_front.get() == p && m_back.get() == q) || (m_front.get() == q && m_back.get() == p);
}

// An end whose point holds fewer than two walls holds only this one, or none.
bool HWall::has_free_end() const {
  return m_front->wall_set().size() < 2 || m_back->wall_set().size() < 2;
}

WallSet HWall::adjacent_walls() const {
  WallSet walls = m_front->wall_set();
  walls.insert(m_back->wall_set().begin(), m_back->wall_set().end());
  // The const_cast matches the set's non-const pointers so that this wall can be taken out of the
  // union.
  walls.erase(const_cast<HWall*>(this));
  return walls;
}

HWall* HWall::other_wall_at(const HPoint* point, const WallSet& walls) const {
  for (HWall* wall : walls) {
    if (wall == this) continue;
    // Returns the first match in the set's order.
    if (wall->m_front.get() == point || wall->m_back.get() == point) return wall;
  }
  return nullptr;
}

HWall* HWall::wall_to(const HPoint& end, const glm::vec2& position) const {
  for (HWall* wall : end.wall_set()) {
    if (wall == this) continue;
    const HPoint* other = wall->m_front.get() == &end ? wall->m_back.get() : wall->m_front.get();
    // The far end must sit exactly at position, with no tolerance.
    if (other->position() == position) return wall;
  }
  return nullptr;
}

bool HWall::both_ends_joined(const std::vector<HWall*>& walls) const {
  // Each wall in the list counts once per end of this wall it shares. One wall at each end gives 2
  // and true, but a second wall at either end makes 3 and false.
  int count = 0;
  for (const HWall* wall : walls) {
    if (wall == this) continue;
    if (wall->m_front == m_front || wall->m_back == m_front) ++count;
    if (wall->m_front == m_back || wall->m_back == m_back) ++count;
  }
  return count == 2;
}

HWall* HWall::next_wall_around(const HPoint& end, int mode) {
  // With no other wall at the end, the wall itself is the answer.
  if (end.wall_set().size() < 2) return this;
  const glm::vec2 u = unit(direction_from(end));
  HWall* choice = nullptr;
  int choice_side = 0;
  float choice_k = 0.0f;
  for (HWall* candidate : end.wall_set()) {
    if (candidate == this) continue;
    const glm::vec2 v = unit(candidate->direction_from(end));
    // side is 1 where cross(u, v) is zero or positive and -1 otherwise; k is the cosine of the
    // angle between the two walls.
    const int side = cross(u, v) >= 0.0f ? 1 : -1;
    const float k = glm::dot(u, v);
    bool replace = false;
    if (!choice) {
      replace = true;
    } else if (mode == 1) {
      replace = side > choice_side ||
                (side == choice_side && ((side == 1 && k > choice_k) || (side == -1 && k < choice_k)));
    } else if (mode == 0) {
      replace = side < choice_side ||
                (side == choice_side && ((side == 1 && k < choice_k) || (side == -1 && k > choice_k)));
    }
    if (replace) {
      choice = candidate;
      choice_side = side;
      choice_k = k;
    }
  }
  return choice ? choice : this;
}

bool HWall::same_style(const HWall& other) const {
  // Only visibility and width are compared; height and paint are not.
  return m_visible == other.m_visible && nearly_equal(m_width, other.m_width);
}

// ---- Rooms ----

bool HWall::add_room(HRoom* room) {
  // A null room is refused, and adding a room twice leaves one entry.
  if (!room) return false;
  m_rooms.insert(room);
  return true;
}

bool HWall::remove_room(HRoom* room) {
  if (!room) return false;
  m_rooms.erase(room);
  return true;
}

bool HWall::has_other_room(const HRoom* room) const {
  // True when any room other than the given one borders the wall.
  return std::any_of(m_rooms.begin(), m_rooms.end(), [room](const HRoom* r) { return r != room; });
}

HRoom* HWall::room_on_side(int side) const {
  // When the wall after this one in the room's loop meets it at the back point, the room walks
  // this wall front to back and its winding (1 right, 0 left) is the side. Otherwise the walk is
  // reversed and the winding is compared the other way.
  auto lies_on = [this, side](HRoom* room) {
    const auto around = room->loop_neighbours(this);
    const HPoint* shared = around.size() == 2 ? common_point(*around[1]) : nullptr;
    if (shared && shared == m_back.get()) return room->winding() == side;
    return room->winding() != side;
  };
  auto it = m_rooms.begin();
  // Only the first two rooms of the set are tried.
  if (it == m_rooms.end()) return nullptr;
  if (lies_on(*it)) return *it;
  if (++it != m_rooms.end() && lies_on(*it)) return *it;
  return nullptr;
}

void HWall::update_rooms() {
  RoomSet rooms;
  // Gathers the rooms of every wall at either end, plus the room the surveyor finds around this
  // wall; the set makes each room reshape once.
  for (const HWall* wall : m_front->wall_set()) rooms.insert(wall->m_rooms.begin(), wall->m_rooms.end());
  for (const HWall* wall : m_back->wall_set()) rooms.insert(wall->m_rooms.begin(), wall->m_rooms.end());
  if (HRoom* around = m_surveyor->room_containing_wall(*this)) rooms.insert(around);
  for (HRoom* room : rooms) room->update_shape();
}

// ---- Openings ----

HOpening* HWall::add_opening(std::unique_ptr<HOpening> opening) {
  if (!opening) return nullptr;
  HOpening* raw = opening.get();
  const bool present = std::any_of(m_openings.begin(), m_openings.end(),
                                   [raw](const auto& o) { return o.get() == raw; });
  if (present) {
    // Ownership stays with the list that already holds it.
    opening.release();
    return nullptr;
  }
  m_openings.push_back(std::move(opening));
  // The opening is attached only once the wall owns it.
  raw->attach_to(*this);
  return raw;
}

bool HWall::remove_opening(HOpening* opening) {
  const auto it = std::find_if(m_openings.begin(), m_openings.end(),
                               [opening](const auto& o) { return o.get() == opening; });
  if (it == m_openings.end()) return false;
  // Erasing destroys the opening, and the wall republishes without it.
  m_openings.erase(it);
  publish();
  return true;
}

void HWall::move_opening_to(HOpening* opening, HWall& other) {
  const auto it = std::find_if(m_openings.begin(), m_openings.end(),
                               [opening](const auto& o) { return o.get() == opening; });
  // An opening this wall does not hold, or a move to itself, changes nothing.
  if (it == m_openings.end() || &other == this) return;
  // Ownership leaves the slot before the erase, so only the empty slot goes.
  std::unique_ptr<HOpening> owned = std::move(*it);
  m_openings.erase(it);
  other.add_opening(std::move(owned));
  publish();
}

bool HWall::lies_on_axis(const glm::vec2& p) const {
  const glm::vec2 a = front_position();
  const glm::vec2 b = back_position();
  const glm::vec2 d = b - a;
  // A near-zero cross puts p on the axis line. The range is then checked on the coordinate the
  // wall spans more, so a steep wall is judged by y.
  if (!nearly_zero(cross(d, p - a))) return false;
  if (std::abs(d.x) >= std::abs(d.y)) return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x);
  return p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
}

void HWall::hand_over_openings(HWall& receiver) {
  // Openings are gathered first and moved afterwards, since each move erases from m_openings.
  std::vector<HOpening*> moving;
  for (const auto& opening : m_openings) {
    // The point on this wall's axis, not the plan position: an opening not
    // refitted since it was dropped may lie off the axis.
    const glm::vec3 on_axis = opening->axis_point();
    if (receiver.lies_on_axis(glm::vec2(on_axis.x, on_axis.y))) moving.push_back(opening.get());
  }
  for (HOpening* opening : moving) {
    const glm::vec3 on_axis = opening->axis_point();
    // The opening takes its axis point as its plan position before it changes wall.
    opening->set_plan_position(glm::vec2(on_axis.x, on_axis.y));
    move_opening_to(opening, receiver);
  }
  // One the receiver is too short for goes, as the receiver's next refit
  // would have it: no plan holds an opening wider than its wall.
  if (!moving.empty()) receiver.refit_openings();
  publish();
}

void HWall::inherit_from(HWall& other, bool take_width) {
  // Width goes first, so the faces are rebuilt before the openings arrive.
  if (&other == this) return;
  if (take_width) {
    m_width = other.m_width;
    revised();
    update_geometry();
  }
  other.hand_over_openings(*this);
  // Hiding spreads one way only: a visible wall turns hidden after a hidden one, never the
  // reverse.
  if (m_visible && !other.m_visible) set_visible(false);
  take_paint_from(other);
}

void HWall::take_paint_from(const HWall& other) {
  const MaterialList own = materials();
  MaterialList merged = own;
  const MaterialList carried = paint_along(other.materials(), {other.front_position(), other.back_position()},
                                           {front_position(), back_position()});
  // Named references rather than a structured binding: clang 14 lets no
  // lambda capture a binding.
  for (const auto& entry_carried : carried) {
    const std::string& part = entry_carried.first;
    const std::string& file = entry_carried.second;
    // Unpainted carried entries are skipped. A painted one adds a missing part or replaces an
    // unpainted one, so painted parts of this wall stay.
    if (!wall_parts::painted(file)) continue;
    const auto it = std::find_if(merged.begin(), merged.end(),
                                 [&part](const auto& entry) { return entry.first == part; });
    if (it == merged.end())
      merged.emplace_back(part, file);
    else if (!wall_parts::painted(it->second))
      it->second = file;
  }
  // Materials are set only when the merge changed something.
  if (merged != own) set_materials(merged);
}

// ---- Visibility, materials ----

void HWall::set_visible(bool visible) {
  if (visible == m_visible) return;
  m_visible = visible;
  revised();
  m_front->refresh_walls();
  m_back->refresh_walls();
  const RoomSet rooms = m_rooms;
  for (HRoom* room : rooms) room->update_inner_outline();
  for (const auto& opening : m_openings) opening->set_visible(visible);
}

void HWall::set_materials(const MaterialList& materials) { m_graphics->set_materials(materials); }

MaterialList HWall::materials() const { return m_graphics->materials(); }

std::uint64_t HWall::materials_revision() const { return m_graphics->materials_revision(); }

MaterialList paint_along(const MaterialList& paint, const Segment2& from, const Segment2& to) {
  using namespace wall_parts;
  // Opposite directions (a negative dot) swap the faces; perpendicular walls give 0 and keep them.
  const bool reversed = glm::dot(from.b - from.a, to.b - to.a) < 0.0f;
  const std::string front_edge = kFrontEdge;
  const std::string back_edge = kBackEdge;
  MaterialList carried;
  for (const auto& [name, file] : paint) {
    std::string part = name;
    if (reversed && name == kLeft) {
      part = kRight;
    } else if (reversed && name == kRight) {
      part = kLeft;
    } else if (name.starts_with(front_edge) || name.starts_with(back_edge)) {
      // An end's segments stay with the point they close, whichever end of
      // the other wall stands there.
      const bool at_front = name.starts_with(front_edge);
      // The end's place comes from the from segment, and the number after the prefix is kept. For
      // from (0, 0)-(4, 0) and to (4, 0)-(0, 0), a front-edge part at (0, 0) matches to.b and
      // becomes a back-edge part with the same number; an end at neither place is dropped.
      const glm::vec2 end = at_front ? from.a : from.b;
      const std::string number = name.substr((at_front ? front_edge : back_edge).size());
      if (positions_match(to.a, end))
        part = front_edge + number;
      else if (positions_match(to.b, end))
        part = back_edge + number;
      else
        continue;
    }
    // Parts with other names pass through unchanged.
    carried.emplace_back(std::move(part), file);
  }
  return carried;
}

}  // namespace vault
