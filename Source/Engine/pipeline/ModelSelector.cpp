/*
 * Tests a pick ray against each triangle of a model's CPU copy in the model's own space, keeping
 * the closest hit whose submesh material lets it count. The ray goes into model space through the
 * inverse of the transform, and the hit point and averaged normal come back out through the
 * transform itself. Two globals tie it to texture painting: a flag that limits hits to pickable
 * materials, and the material of the most recently accepted hit.
 */
#include "Engine/pipeline/ModelSelector.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/RayTriangle.h"

namespace vistra::pipeline {

bool texture_picking_flag = false;
Material* last_picked_material = nullptr;

bool ModelSelector::pick(const Ray& ray, glm::vec3& hit_point, glm::vec3& hit_normal, bool /*plan_mode*/) {
  if (!m_model || !m_model->get_cpu_geometry()) return false;
  const CpuGeometry& cpu = *m_model->get_cpu_geometry();

  const Ray local = transform_ray(ray, glm::inverse(m_transform));
  const glm::vec3& o = local.origin;
  const glm::vec3& d = local.direction;
  // The search starts at the far end of the ray, so only hits within the ray's length can be
  // taken.
  glm::vec3 best = o + d;
  hit_point = best;
  if (cpu.indices.empty()) return false;

  bool hit = false;
  glm::vec3 normal(0.0f);
  const std::size_t vertex_count = cpu.vertices.size();
  for (std::size_t i = 0; i + 2 < cpu.indices.size(); i += 3) {
    const std::uint16_t a = cpu.indices[i], b = cpu.indices[i + 1], c = cpu.indices[i + 2];
    if (a >= vertex_count || b >= vertex_count || c >= vertex_count) continue;
    const glm::vec3& p0 = cpu.vertices[a].position;
    const glm::vec3& p1 = cpu.vertices[b].position;
    const glm::vec3& p2 = cpu.vertices[c].position;
    float t = 0.0f;
    // A triangle counts if the test succeeds in either winding.
    if (!ray_triangle_intersection(o, d, p0, p1, p2, t) && !ray_triangle_intersection(o, d, p0, p2, p1, t))
      continue;
    // Distances are compared in model space. Only a strictly farther hit is skipped, so a later
    // triangle at an equal distance replaces the earlier one.
    if (glm::length(t * d) > glm::length(best - o)) continue;

    // The submesh holding the triangle decides whether it counts.
    Material* material = nullptr;
    for (std::size_t s = 0; s < m_model->get_submesh_count(); ++s) {
      Submesh& submesh = m_model->get_submesh(s);
      const std::size_t first = submesh.m_first_index;
      // The triangle starting at i belongs to a submesh when all three of its indices lie in the
      // submesh's range. For example, with first 6 and count 6, i = 9 fits (9 + 2 ≤ 12) and i = 12
      // does not. The first submesh that matches decides.
      if (i < first || first + submesh.m_index_count < i + 2) continue;
      material = &submesh.m_material;
      if (m_material_overrides) {
        auto found = m_material_overrides->find(submesh.m_name);
        if (found != m_material_overrides->end()) material = &found->second;
      }
      break;
    }
    // A triangle outside every submesh is never hit.
    if (!material || (texture_picking_flag && !material->get_pickable())) continue;

    // Written for each closer hit, so after the loop it holds the material of the nearest accepted
    // one.
    last_picked_material = material;
    best = o + t * d;
    normal = (cpu.vertices[a].normal + cpu.vertices[b].normal + cpu.vertices[c].normal) / 3.0f;
    hit = true;
  }
  if (!hit) return false;
  hit_point = glm::vec3(m_transform * glm::vec4(best, 1.0f));
  hit_normal = glm::vec3(m_transform * glm::vec4(normal, 0.0f));
  return true;
}

}  // namespace vistra::pipeline
