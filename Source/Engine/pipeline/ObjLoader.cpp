/*
 * Turns a parsed OBJ into flat model geometry and then into a Model. Each triangle corner becomes
 * its own vertex. Triangles are gathered group by group into contiguous index ranges, and their
 * winding is set against the averaged file normals. load_model reads the OBJ and its MTL libraries
 * from the bundle and logs their warnings. It then builds the geometry and hands it to make_model,
 * applies a material to each submesh by name, and keeps the geometry on the model for picking.
 */
#include "Engine/pipeline/ObjLoader.h"

#include <cmath>
#include <map>

#include <glm/geometric.hpp>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/MtlParser.h"
#include "Engine/pipeline/ObjParser.h"

namespace vistra::pipeline {

namespace {

// 1-based index into a list of `size`; 0 (left out) is reported separately.
bool index_ok(int index, std::size_t size) {
  // Negative indices fail here, as does anything past the end of the list.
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
  // The box starts at the first position even if no triangle uses it.
  if (!positions.empty()) out.bounds.reset(positions.front());

  // A corner is usable when its position exists; a normal or texture index
  // that is given must exist too (left-out ones read as zero).
  auto corner_ok = [&](const ObjCorner& c) {
    if (!index_ok(c.position, positions.size())) return false;
    // An index of 0 means the normal was left out and is accepted. When the list is empty, any
    // index is accepted and reads as zero.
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
      // Quads kept by the parser are dropped here without counting as skipped faces.
      if (face.corner_count != 3) continue;
      if (!corner_ok(face.corners[0]) || !corner_ok(face.corners[1]) ||
          !corner_ok(face.corners[2])) {
        ++out.skipped_faces;
        continue;
      }
      // With kMaxModelIndices at 65535, 21845 triangles use exactly 65535 indices. The next
      // triangle would need 65538, so it fails.
      if (out.indices.size() + 3 > kMaxModelIndices) {
        error = "model has more than " + std::to_string(kMaxModelIndices / 3) +
                " triangles, more than 16-bit indices can address";
        // The partial output is dropped, so the caller sees empty geometry.
        out = ObjGeometry();
        return false;
      }
      const ObjCorner* c[3] = {&face.corners[0], &face.corners[1], &face.corners[2]};
      // If no corner has a normal, normalising the zero sum gives non-finite values, which the
      // finite check below depends on.
      glm::vec3 n = glm::normalize(
          (normal_of(*c[0]) + normal_of(*c[1]) + normal_of(*c[2])) / 3.0f);
      const glm::vec3& p0 = positions[c[0]->position - 1];
      const glm::vec3& p1 = positions[c[1]->position - 1];
      const glm::vec3& p2 = positions[c[2]->position - 1];
      // f is the face normal in the file's corner order. A dot product that is not positive also
      // swaps degenerate or edge-on triangles, where the dot is 0.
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
          // V is negated; U is kept as written.
          v.texture_coordinate = glm::vec2(uv.x, -uv.y);
        }
        out.bounds.extend(v.position);
        // Vertices are never shared. Each corner gets the next vertex index, so the vertex and
        // index counts stay equal, and both stay within 16 bits.
        out.indices.push_back(static_cast<std::uint16_t>(out.vertices.size()));
        out.vertices.push_back(v);
      }
    }
    // The cast holds because the total index count never passes 65535.
    submesh.index_count =
        static_cast<std::uint16_t>(out.indices.size() - submesh.first_index);
    // A group whose faces were all dropped still gives a submesh, with a count of 0.
    out.submeshes.push_back(std::move(submesh));
  }
  return true;
}

std::unique_ptr<Model> load_model(hal::Renderer* renderer, const char* name) {
  // A null name reads as an empty name.
  const std::string model_name = name ? name : "";
  const std::string text = hal::read_bundle_resource(model_name.c_str(), "obj");
  const ObjParser parser(text);
  for (const std::string& warning : parser.get_warnings()) {
    hal::log_line("Warning : model %s: %s", model_name.c_str(), warning.c_str());
  }

  // The first definition of a name wins.
  std::map<std::string, MtlMaterial> materials;
  for (std::string library : parser.get_material_libraries()) {
    // Every ".mtl" in the name is removed, because the reader takes the type separately:
    // "walls.mtl" becomes "walls".
    for (std::size_t at; (at = library.find(".mtl")) != std::string::npos;) library.erase(at, 4);
    const std::string path = "Data//Objects//" + library;
    const MtlParser mtl(hal::read_bundle_resource(path.c_str(), "mtl"));
    for (const std::string& warning : mtl.get_warnings()) {
      hal::log_line("Warning : materials %s: %s", path.c_str(), warning.c_str());
    }
    // Within one library, too, the first record of a repeated name is the one kept.
    for (const MtlMaterial& material : mtl.get_materials()) materials.try_emplace(material.name, material);
  }

  ObjGeometry geometry;
  std::string error;
  if (!make_obj_geometry(parser, geometry, error)) {
    hal::log_line("Error : model %s refused: %s", model_name.c_str(), error.c_str());
  } else if (geometry.skipped_faces > 0) {
    hal::log_line("Warning : model %s: %d faces with indices out of range skipped", model_name.c_str(),
                  geometry.skipped_faces);
  }
  std::unique_ptr<Model> model = make_model(renderer, model_name, geometry);
  // A submesh whose name has no MTL record keeps the material make_model gave it.
  for (std::size_t i = 0; i < model->get_submesh_count(); ++i) {
    Submesh& submesh = model->get_submesh(i);
    auto found = materials.find(submesh.m_name);
    if (found != materials.end()) apply_mtl_material(found->second, submesh.m_material);
  }
  // Bounds are read before the move below. The slice to ModelGeometry leaves bounds and
  // skipped_faces behind.
  model->set_bounds(geometry.bounds);
  model->keep_geometry(std::make_unique<const ModelGeometry>(std::move(static_cast<ModelGeometry&>(geometry))));
  return model;
}

}  // namespace vistra::pipeline
