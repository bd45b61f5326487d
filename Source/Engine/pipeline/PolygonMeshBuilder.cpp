/*
 * Turns a set of flat polygons, each with its own placement matrix, into one indexed triangle
 * mesh. build_polygon_geometry triangulates each ring in its local plane, places the vertices
 * through the matrix and collects 32-bit indices, narrowing them to 16 bits only once the totals
 * fit. build_polygon_mesh then hands the result to create_model_mesh with the vertex layout
 * declared here.
 */
#include "Engine/pipeline/PolygonMeshBuilder.h"

#include <cmath>

#include <glm/ext/vector_double2.hpp>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelBuilderTriangulation.h"

namespace vistra::pipeline {

namespace {

// The same four attributes as every model vertex, in a record of our own.
constexpr hal::AttributeDesc kPolygonAttributes[] = {
    {hal::k_slot_position, 3, hal::k_attribute_float},
    {hal::k_slot_normal, 3, hal::k_attribute_float},
    {hal::k_slot_tex_coord0, 2, hal::k_attribute_float},
    {hal::k_slot_colour, 4, hal::k_attribute_unsigned_byte_normalised},
};
// The leading 4 is the attribute count and must match the length of kPolygonAttributes.
constexpr hal::VertexLayout kPolygonLayout{4, kPolygonAttributes};

}  // namespace

bool build_polygon_geometry(const std::vector<glm::vec2>* polygons, const glm::mat4* placements,
                            unsigned count, std::vector<ModelVertex>& vertices,
                            std::vector<std::uint16_t>& indices, std::string& error) {
  vertices.clear();
  indices.clear();
  // With a nonzero count but either array missing, the result is an empty geometry reported as
  // success, not as an error.
  if (count != 0 && (!polygons || !placements)) return true;
  std::vector<std::uint32_t> wide;
  for (unsigned i = 0; i < count; ++i) {
    const std::vector<glm::vec2>& ring = polygons[i];
    std::vector<glm::dvec2> polyline;
    // The last point of each ring is always left out, and points with a NaN coordinate are
    // skipped.
    for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
      if (std::isnan(ring[k].x) || std::isnan(ring[k].y)) continue;
      polyline.emplace_back(double(ring[k].x), double(ring[k].y));
    }
    // Fewer than three usable points cannot form a triangle, so the polygon is dropped without a
    // log line.
    if (polyline.size() < 3) continue;
    std::vector<Triangle> triangles;
    std::string reason;
    if (!triangulate_polygon(polyline, {}, triangles, reason)) {
      hal::log_line("Warning : polygon mesh: polygon %u dropped, it cannot be triangulated: %s", i,
                    reason.c_str());
      continue;
    }
    // Vertices are never shared between polygons.
    std::vector<std::uint32_t> vertex_of(polyline.size(), UINT32_MAX);
    const glm::mat4& placement = placements[i];
    // A w of 0 turns the local +Y axis by the placement while ignoring its translation.
    const glm::vec3 normal = glm::vec3(placement * glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
    for (const Triangle& triangle : triangles) {
      // Visiting corners 0, 2, 1 reverses each triangle's winding from the triangulator's order.
      for (int corner : {0, 2, 1}) {
        const std::uint32_t point = triangle[corner];
        if (vertex_of[point] == UINT32_MAX) {
          const float x = float(polyline[point].x);
          const float y = float(polyline[point].y);
          ModelVertex v;
          // Polygon x and y become local x and z at height 0; for example, point (2, 3) is placed
          // as placement * (2, 0, 3, 1), while its texture coordinate stays (2, 3).
          v.position = glm::vec3(placement * glm::vec4(x, 0.0f, y, 1.0f));
          v.normal = normal;
          v.texture_coordinate = glm::vec2(x, y);
          vertex_of[point] = std::uint32_t(vertices.size());
          vertices.push_back(v);
        }
        wide.push_back(vertex_of[point]);
      }
    }
  }
  // Indices are gathered as 32-bit values so an oversized total is caught here instead of wrapping
  // in the 16-bit copy below.
  if (vertices.size() > kMaxModelVertices || wide.size() > kMaxModelIndices) {
    error = "polygon mesh needs " + std::to_string(vertices.size()) + " vertices and " +
            std::to_string(wide.size()) + " indices, more than 16-bit indices can address";
    vertices.clear();
    return false;
  }
  indices.assign(wide.begin(), wide.end());
  return true;
}

std::unique_ptr<Mesh> build_polygon_mesh(hal::Renderer* renderer, const std::vector<glm::vec2>* polygons,
                                         const glm::mat4* placements, unsigned count) {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::string error;
  // On failure the error is logged and a mesh is still created from the emptied geometry.
  if (!build_polygon_geometry(polygons, placements, count, vertices, indices, error)) {
    hal::log_line("Error : polygon mesh: %s", error.c_str());
  }
  return create_model_mesh(renderer, kPolygonLayout, vertices, indices);
}

}  // namespace vistra::pipeline
