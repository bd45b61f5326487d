/*
 * A scene node for one plan wall. It turns the plan's segments into world-space faces, end-cap
 * points, bounds and pick shapes, and it keeps its part materials in step with the selection
 * state. set_geometry or set_temporary_geometry fill the ground segments and the lifted points,
 * then update_bounds refreshes m_bounds, the cull box and the change mark. Selection changes
 * arrive through the observer registered in the constructor; they retint every part and create the
 * direction arrows on the first edit. Picking works on the ground footprint in plan mode,
 * otherwise against a box in the wall's own frame.
 */
#include "Scene/Nodes/HWallNode.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include "Engine/pipeline/RayBox.h"
#include "Engine/scene/ZoomFactor.h"
#include "Model/Plan/CoordinateMapper.h"
#include "Model/Plan/HWall.h"
#include "Scene/Handles/HandleNodes.h"
#include "Scene/Nodes/HPointNode.h"
#include "Scene/Nodes/HWallNodeLooks.h"

using namespace vistra;

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using BgPolygon = bg::model::polygon<BgPoint>;
using BgBox = bg::model::box<BgPoint>;

// The width a hidden wall is picked and boxed with.
constexpr float k_hidden_width = 0.3f;
// Raises the end markers slightly above the wall top or the ground.
constexpr float k_handle_lift = 0.01f;
constexpr float k_degrees = 57.29578f;
// How far what a wall draws about itself reaches beyond the wall.
constexpr float k_cull_margin = 1.0f;

// Delegates to the mapper's oriented_world_segment with the wall's plan midpoint.
HWallNode::GroundSegment oriented(const vault::Segment2& segment, const glm::vec2& mid) {
  const auto [a, b] = CoordinateMapper::instance().oriented_world_segment(segment, mid);
  return {a, b};
}

glm::vec3 lift(const glm::vec2& ground, float h) { return CoordinateMapper::instance().lift(ground, h); }

}  // namespace

// m_wall is null when the selection is not an HWall; the observer added here is removed in the
// destructor.
HWallNode::HWallNode(Selection& wall)
    : SceneNode("HWallNode",
                scene::k_flag_visual | scene::k_flag_pickable | scene::k_flag_thumbnail | scene::k_flag_shadow),
      m_selection(&wall),
      m_wall(dynamic_cast<vault::HWall*>(&wall)),
      m_pickable(&wall, scene::k_pick_wall),
      m_front_point(std::make_unique<HPointNode>()),
      m_back_point(std::make_unique<HPointNode>()) {
  wall.add_observer(this);
}

HWallNode::~HWallNode() {
  m_selection->remove_observer(this);
  // Leaves the shared batches first, so no batch keeps a pointer to this node once it is gone.
  HNodeBatches::walls().forget(*this);
  if (m_renderer) drop_looks();
  m_model_selector.set_model(nullptr);
  // Children first, while this node can still be their parent.
  m_front_arrow.reset();
  m_back_arrow.reset();
  m_front_point.reset();
  m_back_point.reset();
}

// --- geometry -------------------------------------------------------------------

void HWallNode::set_geometry(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& face_a,
                             const vault::Segment2& face_b, const std::vector<vault::Segment2>& front_cap,
                             const std::vector<vault::Segment2>& back_cap, float width) {
  // Real geometry makes the wall shown; the node picks for itself until update_selector hands
  // picking to the model.
  m_hidden = false;
  m_pickable.m_selector = this;
  const CoordinateMapper& mapper = CoordinateMapper::instance();
  m_front_2d = mapper.plan_to_world_2d(front);
  m_back_2d = mapper.plan_to_world_2d(back);
  // The midpoint is in plan coordinates, as oriented expects.
  const glm::vec2 mid = (front + back) * 0.5f;
  m_face_a = oriented(face_a, mid);
  m_face_b = oriented(face_b, mid);
  m_front_cap.clear();
  m_back_cap.clear();
  for (const vault::Segment2& segment : front_cap) m_front_cap.push_back(oriented(segment, mid));
  for (const vault::Segment2& segment : back_cap) m_back_cap.push_back(oriented(segment, mid));

  m_front = lift(m_front_2d, 0.0f);
  m_back = lift(m_back_2d, 0.0f);
  m_face_a_start = lift(m_face_a.m_start, 0.0f);
  m_face_a_end = lift(m_face_a.m_end, 0.0f);
  m_face_b_start = lift(m_face_b.m_start, 0.0f);
  m_face_b_end = lift(m_face_b.m_end, 0.0f);
  m_front_cap_points.clear();
  m_back_cap_points.clear();
  for (const GroundSegment& s : m_front_cap) m_front_cap_points.insert(m_front_cap_points.end(), {lift(s.m_start, 0), lift(s.m_end, 0)});
  for (const GroundSegment& s : m_back_cap) m_back_cap_points.insert(m_back_cap_points.end(), {lift(s.m_start, 0), lift(s.m_end, 0)});

  m_length = glm::distance(m_front_2d, m_back_2d);
  m_width = width;
  // The markers use the height set so far; set_height moves them when it changes.
  m_front_point->set_position({m_front.x, m_height, m_front.z});
  m_back_point->set_position({m_back.x, m_height, m_back.z});
  // The bounds need the lifted face points above, so update_bounds runs after they are set.
  update_bounds();
  m_dirty = true;
}

void HWallNode::set_temporary_geometry(const glm::vec2& front, const glm::vec2& back) {
  m_hidden = true;
  const CoordinateMapper& mapper = CoordinateMapper::instance();
  m_front_2d = mapper.plan_to_world_2d(front);
  m_back_2d = mapper.plan_to_world_2d(back);
  m_face_a = m_face_b = {m_front_2d, m_back_2d};
  m_front = lift(m_front_2d, 0.0f);
  m_back = lift(m_back_2d, 0.0f);
  m_length = glm::distance(m_front_2d, m_back_2d);
  m_width = k_hidden_width;
  // Height 0 keeps the box and the markers flat on the ground.
  m_height = 0.0f;
  // The axis moved sideways by half the width along its horizontal normal.
  glm::vec3 side(0.0f);
  // A zero-length wall keeps both faces on its axis.
  if (m_length > 0.0f) {
    const glm::vec3 along = (m_back - m_front) / m_length;
    // For example, an axis along +x gives along (1,0,0) and side (0,0,0.15).
    side = glm::vec3(-along.z, 0.0f, along.x) * (k_hidden_width * 0.5f);
  }
  m_face_a_start = m_front + side;
  m_face_a_end = m_back + side;
  m_face_b_start = m_front - side;
  m_face_b_end = m_back - side;
  m_front_point->set_position({m_front.x, k_handle_lift, m_front.z});
  m_back_point->set_position({m_back.x, k_handle_lift, m_back.z});
  update_bounds();
  m_dirty = true;
}

void HWallNode::set_height(float height) {
  m_height = height;
  m_front_point->set_position({m_front.x, height + k_handle_lift, m_front.z});
  m_back_point->set_position({m_back.x, height + k_handle_lift, m_back.z});
  update_bounds();
  m_dirty = true;
}

// A marker made now is shown until the wall says otherwise.
void HWallNode::attach_front_point(Selection& point) {
  m_front_point->attach_point(&point);
  m_handles_shown = -1;
}

void HWallNode::attach_back_point(Selection& point) {
  m_back_point->attach_point(&point);
  m_handles_shown = -1;
}

void HWallNode::set_materials(const MaterialList& materials) {
  note_change();
  m_pending_materials = materials;
  // A new revision is taken even when nothing is applied yet, so the change is still seen.
  m_pending_revision = fresh_materials_revision();
  // Parts made already take them at once; the others when they are made.
  if (!m_part_materials.empty()) apply_pending_materials();
}

// Merges the container's materials with pending entries not applied yet.
MaterialList HWallNode::materials() const { return merged_material_list(m_material_container, m_pending_materials); }

void HWallNode::apply_pending_materials() {
  // Only entries of parts made since need applying: those for parts still
  // not made would only mark the materials changed at every rebuild.
  const auto made = [this](const auto& entry) { return m_material_container.holds(entry.first); };
  // When no pending entry names a made part, nothing is applied and the revision stays as it is.
  if (std::none_of(m_pending_materials.begin(), m_pending_materials.end(), made)) return;
  m_material_container.apply_list(m_pending_materials);
  // Once applied, a later release or prepare must not paint over what the
  // user painted since. A part not made now (an end cap the wall shows no
  // longer) keeps its entry until it is: the wall is saved as it was given.
  std::erase_if(m_pending_materials, made);
  m_pending_revision = fresh_materials_revision();
}

void HWallNode::show_template_opening(scene::SceneNode* opening) {
  // The same opening again changes nothing; a new one marks the wall for rebuild.
  if (opening == m_preview_opening) return;
  m_preview_opening = opening;
  m_dirty = true;
}

// --- boxes --------------------------------------------------------------------------

pipeline::AABox HWallNode::world_bounds() const { return m_bounds; }

// The angle about the up axis of the back-to-front direction. For example, front (0,0) and back
// (2,0) give direction (-1,0), acos(-1) = pi, and y 0 keeps it positive. A zero-length wall uses
// (1,0), which gives angle 0.
float HWallNode::arrow_angle() const {
  const glm::vec2 d = m_back_2d - m_front_2d;
  const float length = glm::length(d);
  const glm::vec2 direction = length > 0.0f ? -d / length : glm::vec2(1.0f, 0.0f);
  // Clamped so that rounding just past ±1 cannot take acos out of its domain.
  const float angle = std::acos(std::clamp(direction.x, -1.0f, 1.0f));
  return direction.y <= 0.0f ? angle : -angle;
}

// The eight corners of a length by height by width box, centred on the bounds' ground centre and
// turned by the arrow angle.
std::vector<glm::vec3> HWallNode::bounding_corners() const {
  const float a = arrow_angle();
  const glm::vec3 centre = m_bounds.get_center();
  const glm::mat4 place = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(centre.x, 0.0f, centre.z)), a,
                                      glm::vec3(0.0f, 1.0f, 0.0f));
  const pipeline::AABox local(glm::vec3(-m_length / 2, 0.0f, -m_width / 2), glm::vec3(m_length / 2, m_height, m_width / 2));
  std::vector<glm::vec3> corners;
  for (const glm::vec3& corner : local.get_corners()) corners.push_back(glm::vec3(place * glm::vec4(corner, 1.0f)));
  return corners;
}

void HWallNode::update_bounds() {
  // A hidden wall's box stays flat. Face A's points stay on the ground and face B's are raised, so
  // the box spans from 0 to the height.
  const float h = m_hidden ? 0.0f : m_height;
  m_bounds = pipeline::AABox(m_face_a_start);
  m_bounds.extend(m_face_a_end);
  m_bounds.extend(m_face_b_start + glm::vec3(0.0f, h, 0.0f));
  m_bounds.extend(m_face_b_end + glm::vec3(0.0f, h, 0.0f));
  cull_box_changed();
  note_change();
}

bool HWallNode::get_cull_box(pipeline::AABox& box) const {
  // Walls in a state other than 0 report no cull box.
  if (m_state != 0) return false;
  box = m_bounds;
  // Bands, dimension lines and their labels, the end points' markers.
  box.extend(m_bounds.min - glm::vec3(k_cull_margin));
  box.extend(m_bounds.max + glm::vec3(k_cull_margin));
  return true;
}

void HWallNode::update_pick_box() {
  update_bounds();
  m_pickable.m_box = m_bounds;
  update_selector();
  place_arrows();
}

// Picking uses the model only when the wall is shown, has a model and m_plan_ratio is 0; otherwise
// the node picks for itself.
void HWallNode::update_selector() {
  if (!m_hidden && m_model && m_plan_ratio == 0.0f) {
    m_model->set_bounds(m_bounds);
    m_model_selector.set_model(m_model.get());
    m_model_selector.set_transform(glm::mat4(1.0f));
    m_pickable.m_selector = &m_model_selector;
  } else {
    m_pickable.m_selector = this;
  }
}

void HWallNode::place_arrows() {
  if (!m_front_arrow || !m_back_arrow) return;
  const float a = arrow_angle();
  // Both arrows share the flat footprint box at the bounds' centre; the back arrow is turned a
  // half turn further.
  const pipeline::AABox local(glm::vec3(-m_length / 2, 0.0f, -m_width / 2), glm::vec3(m_length / 2, 0.0f, m_width / 2));
  const glm::mat4 at = glm::translate(glm::mat4(1.0f), m_bounds.get_center());
  m_front_arrow->set_target(local, glm::rotate(at, a, glm::vec3(0, 1, 0)), glm::vec3(1.0f));
  m_front_arrow->set_angle(a * k_degrees);
  m_back_arrow->set_target(local, glm::rotate(at, a + glm::pi<float>(), glm::vec3(0, 1, 0)), glm::vec3(1.0f));
  m_back_arrow->set_angle((a + glm::pi<float>()) * k_degrees);
}

// --- selection ---------------------------------------------------------------------

void HWallNode::on_selection_state(int state) {
  // The cull box exists only in state 0, so it changes only when the state crosses 0.
  if ((state == 0) != (m_state == 0)) cull_box_changed();
  m_state = state;
  note_change();
  Looks& shared = looks();
  // Out-of-range states are clamped: state 9 uses look 6, and negative states use look 0.
  const int look = std::clamp(state, 0, 6);
  for (auto& [name, material] : m_part_materials) {
    // In state 0 the top part takes texture 6; every other part takes the look's texture.
    const int texture = name == wall_parts::kTop && state == 0 ? 6 : look;
    material.set_texture(1, shared.m_textures[texture]);
    material.set_diffuse_colour(shared.m_colours[look]);
  }
  if (state == Selection::kWallEdit) {
    // Made the first time they are needed: most walls of a plan never are.
    if (!m_front_arrow || !m_back_arrow) {
      m_front_arrow = std::make_unique<HArrowDummyNode>(m_selection, scene::k_pick_wall_arrow);
      m_back_arrow = std::make_unique<HArrowDummyNode>(m_selection, scene::k_pick_wall_arrow);
      place_arrows();
    }
    add_child(m_front_arrow.get());
    add_child(m_back_arrow.get());
  } else if (m_front_arrow && m_back_arrow) {
    remove_child(m_front_arrow.get());
    remove_child(m_back_arrow.get());
  }
}

// --- picking ------------------------------------------------------------------------

bool HWallNode::pick(const pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool plan_mode) {
  if (plan_mode) {
    // Tests the four-corner footprint against a ground square of half-side zoom_factor around the
    // ray origin.
    BgPolygon footprint;
    for (const glm::vec3& p : {m_face_a_start, m_face_a_end, m_face_b_start, m_face_b_end, m_face_a_start}) {
      bg::append(footprint.outer(), BgPoint(p.x, p.z));
    }
    // bg::correct fixes the ring's orientation and closure as Boost.Geometry expects.
    bg::correct(footprint);
    const double x = ray.origin.x, z = ray.origin.z;
    const double s = scene::zoom_factor();
    const BgBox square(BgPoint(x - s, z - s), BgPoint(x + s, z + s));
    if (bg::disjoint(footprint, square)) return false;
    const double d = bg::distance(BgPoint(x, z), footprint);
    point = glm::vec3(static_cast<float>(x + d), 0.0f, static_cast<float>(z));
    return true;
  }
  // The wall's own frame: from face A's start, across to face B, up, and
  // along face A.
  const glm::vec3 across_raw = m_face_b_end - m_face_a_start;
  const glm::vec3 along_raw = m_face_a_end - m_face_a_start;
  if (glm::length(across_raw) <= 0.0f || glm::length(along_raw) <= 0.0f) return false;
  const glm::vec3 across = glm::normalize(glm::vec3(across_raw.x, 0.0f, across_raw.z));
  const glm::vec3 along = glm::normalize(along_raw);
  glm::mat4 frame(1.0f);
  frame[0] = glm::vec4(across, 0.0f);
  frame[1] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  frame[2] = glm::vec4(along, 0.0f);
  frame[3] = glm::vec4(m_face_a_start, 1.0f);
  // A frame whose faces are parallel cannot be inverted, so the pick fails.
  if (std::fabs(glm::determinant(frame)) < 1e-8f) return false;
  const pipeline::Ray local = pipeline::transform_ray(ray, glm::inverse(frame));
  // In the frame, the wall is the box from 0 to (width, height, length).
  const pipeline::AABox box(glm::vec3(0.0f), glm::vec3(m_width, m_height, m_length));
  glm::vec3 entry;
  if (!pipeline::ray_hits_box(local, box, entry)) return false;
  // The face entered: the coordinate lying on the box's boundary.
  glm::vec3 face(0.0f);
  float nearest = std::numeric_limits<float>::max();
  // The entered face is the box side nearest the entry point. For example, entry (0.02, 1, 3) with
  // width 0.3, height 2.5 and length 5 gives face (-1,0,0).
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      const float bound = side < 0.0f ? box.min[axis] : box.max[axis];
      const float gap = std::fabs(entry[axis] - bound);
      if (gap < nearest) {
        nearest = gap;
        face = glm::vec3(0.0f);
        face[axis] = side;
      }
    }
  }
  // The entry point is mapped back to world space through the same frame.
  point = glm::vec3(frame * glm::vec4(entry, 1.0f));
  const glm::vec3 turned = glm::vec3(frame * glm::vec4(glm::length(normal) > 0.0f ? normal : face, 0.0f));
  normal = glm::normalize(turned);
  return true;
}
