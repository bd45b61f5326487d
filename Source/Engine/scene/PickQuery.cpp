/*
 * Runs pick queries against a scene. candidates narrows the pickables to those under the top-level
 * nodes the grid finds (or every pickable under a root that is not a Scene), hits applies the box
 * or plan-mode square test and then the pickable's selector, and the PickQuery constructor turns
 * each hit into a record and sorts them. Point and material hits sort by straight-line distance;
 * selection hits sort by ground distance with pick type breaking ties, and in plan mode a wall
 * just behind a nearest room is moved ahead of it. The three record types are instantiated here.
 */
#include "Engine/scene/PickQuery.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "Engine/pipeline/ModelSelector.h"
#include "Engine/pipeline/RayBox.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneWalk.h"
#include "Engine/scene/ZoomFactor.h"

namespace vistra::scene {
namespace {

// Equal horizontal distances within this share of the larger one are a tie.
constexpr float k_distance_tolerance = 1e-4f;
// A room first and a wall second this close together: the wall wins.
constexpr float k_room_wall_tolerance = 0.5f;

// Distance in the x-z plane; height is ignored.
float horizontal_distance(const glm::vec3& point, const glm::vec3& origin) {
  return glm::length(glm::vec2(point.x - origin.x, point.z - origin.z));
}

float tolerance(float scale, float a, float b) {
  return scale * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

// The box test and the precise picker of one pickable. `margin` is the
// plan-mode half-size, already clamped.
bool hits(IPickable& pickable, const pipeline::Ray& ray, bool box_picking, bool plan_mode, float margin,
          glm::vec3& point, glm::vec3& normal) {
  // Zeroed first so a rejected pickable leaves no stale point or normal.
  point = glm::vec3(0.0f);
  normal = glm::vec3(0.0f);
  const pipeline::AABox& box = pickable.get_bounds();
  if (plan_mode) {
    const glm::vec3& o = ray.origin;
    // In plan mode the hit point is the ray's origin dropped to y = 0.
    point = glm::vec3(o.x, 0.0f, o.z);
    if (!(box.min.x <= o.x + margin && box.max.x >= o.x - margin && box.min.z <= o.z + margin &&
          box.max.z >= o.z - margin)) {
      return false;
    }
  } else if (!pipeline::ray_hits_box(ray, box, point)) {
    return false;
  }
  // Box picking skips the selector; the normal stays zero.
  if (box_picking && pickable.get_pick_with_box()) return true;
  if (IPickableSelector* selector = pickable.get_selector()) return selector->pick(ray, point, normal, plan_mode);
  return true;
}

// list::sort is stable, so equal distances keep the candidates' order.
void sort_by_distance(std::list<PointPick>& picks, const glm::vec3& origin) {
  picks.sort([&](const PointPick& a, const PointPick& b) {
    return glm::length(a.m_point - origin) < glm::length(b.m_point - origin);
  });
}

void sort_by_distance(std::list<MaterialPick>& picks, const glm::vec3& origin) {
  picks.sort([&](const MaterialPick& a, const MaterialPick& b) {
    return glm::length(a.m_point - origin) < glm::length(b.m_point - origin);
  });
}

void sort_selection(std::list<SelectionPick>& picks, const glm::vec3& origin, bool plan_mode) {
  picks.sort([&](const SelectionPick& a, const SelectionPick& b) {
    // Two furnishings compare by full 3D distance; any other pair by ground distance, with the
    // lower pick type first on a tie.
    if (a.m_pick_type == k_pick_furnishing && b.m_pick_type == k_pick_furnishing) {
      return glm::length(a.m_point - origin) < glm::length(b.m_point - origin);
    }
    const float da = horizontal_distance(a.m_point, origin);
    const float db = horizontal_distance(b.m_point, origin);
    if (std::fabs(da - db) > tolerance(k_distance_tolerance, da, db)) return da < db;
    return a.m_pick_type < b.m_pick_type;
  });
  if (!plan_mode || picks.size() < 2) return;
  auto first = picks.begin();
  auto second = std::next(first);
  // Only a room first with a wall second is reconsidered.
  if (first->m_pick_type != k_pick_room || second->m_pick_type != k_pick_wall) return;
  const float d1 = horizontal_distance(first->m_point, origin);
  const float d2 = horizontal_distance(second->m_point, origin);
  // With distances 3.0 and 3.4 the allowance is 0.5 * 3.4 = 1.7, so the wall moves first.
  if (d1 == d2 || std::fabs(d1 - d2) <= tolerance(k_room_wall_tolerance, d1, d2)) {
    // Moves the wall in front of the room.
    picks.splice(first, picks, second);
  }
}

// The pickables a hit may come from: under a scene root, only those below
// the top-level nodes whose cull box the ray (or, in plan mode, the square
// under the finger) meets.
std::vector<IPickable*> candidates(const pipeline::Ray& ray, SceneNode* root, bool plan_mode, float margin) {
  // A root that is not a Scene has no grid, so every pickable under it is a candidate.
  auto* scene = dynamic_cast<Scene*>(root);
  if (!scene) return collect_pickables(root);
  std::vector<SceneNode*> nodes;
  if (plan_mode) {
    const glm::vec3& o = ray.origin;
    // The same square hits tests, so the grid never drops a pickable the square test would accept.
    scene->collect_over(o.x - margin, o.z - margin, o.x + margin, o.z + margin, nodes);
  } else {
    scene->collect_along(ray, nodes);
  }
  std::vector<IPickable*> out;
  for (SceneNode* node : nodes) {
    for (IPickable* pickable : collect_pickables(node)) out.push_back(pickable);
  }
  return out;
}

}  // namespace

SelectionPick make_pick(const SelectionPickable& pickable, const glm::vec3& point, const glm::vec3&) {
  SelectionPick pick;
  pick.m_selection = pickable.m_selection;
  pick.m_pick_type = pickable.m_pick_type;
  pick.m_point = point;
  pick.m_box = pickable.m_box;
  return pick;
}

MaterialPick make_material_pick(SelectionPickable& pickable, const glm::vec3& point, const glm::vec3&) {
  MaterialPick pick;
  pick.m_selection = pickable.m_selection;
  // Reads the shared pipeline::last_picked_material as it stands at this call, just after hits ran
  // for this pickable; a pickable without a model selector gets null.
  pick.m_material = pickable.get_model_selector() ? pipeline::last_picked_material : nullptr;
  // Called once for each non-null material placed in a record.
  if (pick.m_material) note_material_handed_out();
  pick.m_point = point;
  return pick;
}

template <class Record>
PickQuery<Record>::PickQuery(const pipeline::Ray& ray, SceneNode* root, bool box_picking, bool plan_mode)
    : m_ray(ray), m_root(root) {
  // A zoom factor below the reference distance is negative: the tap square
  // must not turn inside out.
  const float margin = std::max(0.0f, zoom_factor());
  glm::vec3 point, normal;
  for (IPickable* pickable : candidates(m_ray, m_root, plan_mode, margin)) {
    if constexpr (std::is_same_v<Record, PointPick>) {
      if (hits(*pickable, m_ray, box_picking, plan_mode, margin, point, normal)) {
        m_picks.push_back(PointPick{point, normal});
      }
    } else {
      // Pickables that are not selection pickables are skipped for selection and material queries.
      auto* selectable = dynamic_cast<SelectionPickable*>(pickable);
      if (!selectable || !hits(*selectable, m_ray, box_picking, plan_mode, margin, point, normal)) continue;
      if constexpr (std::is_same_v<Record, SelectionPick>) {
        m_picks.push_back(make_pick(*selectable, point, normal));
      } else {
        m_picks.push_back(make_material_pick(*selectable, point, normal));
      }
    }
  }
  if constexpr (std::is_same_v<Record, SelectionPick>) {
    sort_selection(m_picks, m_ray.origin, plan_mode);
  } else {
    sort_by_distance(m_picks, m_ray.origin);
  }
}

// Explicit instantiations matching the extern templates in the header, so the constructor is
// compiled only here.
template class PickQuery<PointPick>;
template class PickQuery<SelectionPick>;
template class PickQuery<MaterialPick>;

}  // namespace vistra::scene
