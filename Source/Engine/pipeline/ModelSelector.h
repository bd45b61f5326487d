#pragma once
// The precise picker a node's pick box hands over to: the pick ray against
// every triangle of a model's CPU copy, nearest hit within reach.
#include <map>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"
#include "Engine/scene/Pickable.h"

namespace vistra::pipeline {

class Material;
class Model;

// Set by texture painting around its material pick: only triangles of
// pickable materials can then be hit.
extern bool texture_picking_flag;
// The material of the last accepted hit; read right after a successful pick.
extern Material* last_picked_material;

class ModelSelector : public scene::IPickableSelector {
 public:
  using MaterialOverrides = std::map<std::string, Material>;

  ModelSelector() = default;
  ~ModelSelector() override = default;

  // Neither the model nor the override map is owned.
  void set_model(Model* model) { m_model = model; }
  Model* get_model() const { return m_model; }
  void set_transform(const glm::mat4& transform) { m_transform = transform; }
  const glm::mat4& get_transform() const { return m_transform; }
  // A submesh whose name is in the map is judged by the map's material.
  void set_material_overrides(MaterialOverrides* overrides) { m_material_overrides = overrides; }

  // World-space ray (direction length = reach). On a hit: the world point and
  // the transformed average of the triangle's vertex normals (not
  // normalised). No model or no CPU copy: no hit.
  bool pick(const Ray& ray, glm::vec3& hit_point, glm::vec3& hit_normal, bool plan_mode) override;

 private:
  Model* m_model = nullptr;
  glm::mat4 m_transform{1.0f};
  MaterialOverrides* m_material_overrides = nullptr;
};

}  // namespace vistra::pipeline
