#include "Engine/pipeline/ObjLoader.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "Engine/pipeline/ObjParser.h"

namespace vistra::pipeline {

namespace {

// 1-based index into a list of `size`; 0 (left out) is reported separately.
bool index_ok(int index, std::size_t size) {
  return index >= 1 && static_cast<std::size_t>(index) <= size;
}

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool make_obj_geometry(const ObjParser& parser, ObjGeometry& out, std::string& error) {
  out = ObjGeometry();
  const auto& groups = parser.get_groups();
  const auto& positions = parser.get_positions();
  const auto& normals = parser.get_normals();
  const auto& uvs = parser.get_texture_coordinates();

  if (groups.size() > kMaxSubmeshes) {
    error = "model has " + std::to_string(groups.size()) + " materials, more than " +
            std::to_string(kMaxSubmeshes);
    return false;
  }
  if (!positions.empty()) out.bounds_min = out.bounds_max = positions.front();

  // A corner is usable when its position exists; a normal or texture index
  // that is given must exist too (left-out ones read as zero).
  auto corner_ok = [&](const ObjCorner& c) {
    if (!index_ok(c.position, positions.size())) return false;
    if (!normals.empty() && c.normal != 0 && !index_ok(c.normal, normals.size())) return false;
    if (!uvs.empty() && c.texture_coordinate != 0 && !index_ok(c.texture_coordinate, uvs.size()))
      return false;
    return true;
  };
  auto normal_of = [&](const ObjCorner& c) {
    return (!normals.empty() && c.normal != 0) ? normals[c.normal - 1] : glm::vec3(0.0f);
  };

  for (const auto& [name, group] : groups) {
    SubmeshRange submesh;
    submesh.name = group.material_name;
    submesh.first_index = static_cast<std::uint32_t>(out.indices.size());
    for (const ObjFace& face : group.faces) {
      if (face.corner_count != 3) continue;
      if (!corner_ok(face.corners[0]) || !corner_ok(face.corners[1]) ||
          !corner_ok(face.corners[2])) {
        ++out.skipped_faces;
        continue;
      }
      if (out.indices.size() + 3 > kMaxModelIndices) {
        error = "model has more than " + std::to_string(kMaxModelIndices / 3) +
                " triangles, more than 16-bit indices can address";
        out = ObjGeometry();
        return false;
      }
      const ObjCorner* c[3] = {&face.corners[0], &face.corners[1], &face.corners[2]};
      glm::vec3 n = glm::normalize(
          (normal_of(*c[0]) + normal_of(*c[1]) + normal_of(*c[2])) / 3.0f);
      const glm::vec3& p0 = positions[c[0]->position - 1];
      const glm::vec3& p1 = positions[c[1]->position - 1];
      const glm::vec3& p2 = positions[c[2]->position - 1];
      const glm::vec3 f = glm::cross(p1 - p0, p2 - p0);
      // Without usable normals there is nothing to turn against: keep the
      // file's winding.
      if (finite(n) && !(glm::dot(n, f) > 0.0f)) std::swap(c[1], c[2]);

      for (const ObjCorner* corner : c) {
        ModelVertex v;
        v.position = positions[corner->position - 1];
        v.normal = normal_of(*corner);
        if (!uvs.empty() && corner->texture_coordinate != 0) {
          const glm::vec2& uv = uvs[corner->texture_coordinate - 1];
          v.texture_coordinate = glm::vec2(uv.x, -uv.y);
        }
        out.bounds_min = glm::min(out.bounds_min, v.position);
        out.bounds_max = glm::max(out.bounds_max, v.position);
        out.indices.push_back(static_cast<std::uint16_t>(out.vertices.size()));
        out.vertices.push_back(v);
      }
    }
    submesh.index_count =
        static_cast<std::uint16_t>(out.indices.size() - submesh.first_index);
    out.submeshes.push_back(std::move(submesh));
  }
  return true;
}

}  // namespace vistra::pipeline
