#pragma once
// How a node is picked: a world box tested first, the plan object's
// selection and a pick type copied into the hit, and an optional precise
// picker that confirms a hit the box test found.
#include <cstdint>

#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"

class Selection;  // the plan object's selection state (plan model)

namespace vistra::pipeline {
class ModelSelector;
}

namespace vistra::scene {

// Moves on whenever a node's material is handed out to be written in place
// (painted through a pick or by its part's name): whatever keeps what it
// drew of the material compares it again.
std::uint64_t handed_out_materials();
void note_material_handed_out();

class IPickableSelector {
 public:
  virtual ~IPickableSelector() = default;
  // `point` holds the box test's hit on entry and `normal` zero; both are
  // refined on a confirmed hit.
  virtual bool pick(const pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool plan_mode) = 0;
};

class IPickable {
 public:
  virtual ~IPickable() = default;
  virtual IPickableSelector* get_selector() = 0;
  virtual pipeline::AABox& get_bounds() = 0;
  // True when the box alone may decide.
  virtual bool get_pick_with_box() = 0;
  virtual pipeline::ModelSelector* get_model_selector() = 0;
};

// What touched objects mean to the editing operators.
enum PickType : int {
  k_pick_point = 1,
  k_pick_furnishing = 2,
  k_pick_wall = 3,
  k_pick_room = 4,
  k_pick_rotation_handle = 5,
  k_pick_scale_x = 6,
  k_pick_scale_y = 7,
  k_pick_scale_z = 8,
  k_pick_scale_minus_x = 9,
  k_pick_scale_minus_y = 10,
  k_pick_scale_minus_z = 11,
  k_pick_move_handle = 12,
  k_pick_move_handle2 = 13,
  k_pick_wall_arrow = 14,
  k_pick_furnishing_marker = 15,
};

// The pickable every pickable node holds. The node keeps the box current and
// installs its selector; the selection and type go into hit records.
class SelectionPickable : public IPickable {
 public:
  SelectionPickable(Selection* selection, int pick_type)
      : m_box(glm::vec3(0.0f)), m_selection(selection), m_pick_type(pick_type) {}

  IPickableSelector* get_selector() override { return m_selector; }
  pipeline::AABox& get_bounds() override { return m_box; }
  bool get_pick_with_box() override { return m_pick_with_box; }
  // The selector when it is a model selector, else null.
  pipeline::ModelSelector* get_model_selector() override;

  pipeline::AABox m_box;
  Selection* m_selection;
  int m_pick_type;
  IPickableSelector* m_selector = nullptr;  // not owned
  bool m_pick_with_box = false;
};

}  // namespace vistra::scene
