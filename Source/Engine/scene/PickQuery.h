#pragma once
// Pick queries: every pickable of a scene whose box lies under a ray (or, in
// plan mode, under the finger), confirmed by its precise picker, as a list
// of hits nearest first. Three kinds: surface points, plan objects with
// their pick types, and materials.
#include <list>

#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"

class Selection;  // the plan object's selection state (plan model)

namespace vistra::pipeline {
class Material;
}

namespace vistra::scene {

class SceneNode;
class SelectionPickable;

struct PointPick {
  glm::vec3 m_point{0.0f};
  glm::vec3 m_normal{0.0f};
};

struct SelectionPick {
  Selection* m_selection = nullptr;
  int m_pick_type = 0;
  glm::vec3 m_point{0.0f};
  pipeline::AABox m_box;  // the pickable's box when it was hit
};

struct MaterialPick {
  Selection* m_selection = nullptr;
  pipeline::Material* m_material = nullptr;  // of the triangle the model selector hit; null without one
  glm::vec3 m_point{0.0f};
};

// The records a selection pickable makes for a hit (the normal is not kept).
SelectionPick make_pick(const SelectionPickable& pickable, const glm::vec3& point, const glm::vec3& normal);
MaterialPick make_material_pick(SelectionPickable& pickable, const glm::vec3& point, const glm::vec3& normal);

// Runs when constructed; read the hits with `get_picks`. In plan mode a
// pickable is under the finger when its floor extent meets the square of
// half-size `zoom_factor` (never below 0) around the ray's origin; otherwise
// the ray must enter its box. With box picking allowed, a pickable that may
// be picked by its box is hit at once; else its selector, when it has one,
// must confirm. Selection and material queries take selection pickables
// only.
template <class Record>
class PickQuery {
 public:
  PickQuery(const pipeline::Ray& ray, SceneNode* root, bool box_picking, bool plan_mode);

  const std::list<Record>& get_picks() const { return m_picks; }
  std::list<Record>& get_picks() { return m_picks; }

 private:
  pipeline::Ray m_ray;
  SceneNode* m_root;
  std::list<Record> m_picks;
};

using PointPickQuery = PickQuery<PointPick>;
using SelectionPickQuery = PickQuery<SelectionPick>;
using MaterialPickQuery = PickQuery<MaterialPick>;

extern template class PickQuery<PointPick>;
extern template class PickQuery<SelectionPick>;
extern template class PickQuery<MaterialPick>;

}  // namespace vistra::scene
