/*
 * Tests build_polygon_geometry, which turns closed 2D rings into an upward-facing triangle mesh.
 * It takes parallel arrays of rings and placement matrices plus a count, fills a vertex vector and
 * a 16-bit index vector, and returns false with an error string on failure. The tests check
 * winding, normals and texture coordinates for one square, and how placement, shared positions and
 * degenerate or NaN-bearing rings come through in a batch.
 */
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "Engine/pipeline/PolygonMeshBuilder.h"

using namespace vistra::pipeline;

namespace {

// The ring is closed: its fifth point repeats the first, so the five points are expected to yield
// four vertices.
std::vector<glm::vec2> unit_square() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}; }

}  // namespace

TEST(PolygonMeshBuilder, UnitSquareGivesTwoTrianglesFacingUp) {
  const std::vector<glm::vec2> polygons[] = {unit_square()};
  const glm::mat4 placements[] = {glm::mat4(1.0f)};
  std::vector<ModelVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::string error;
  ASSERT_TRUE(build_polygon_geometry(polygons, placements, 1, vertices, indices, error));
  EXPECT_EQ(vertices.size(), 4u);
  ASSERT_EQ(indices.size(), 6u);
  for (std::size_t i = 0; i < 6; i += 3) {
    // The cross product of two triangle edges has positive y only when the triangle winds
    // counter-clockwise seen from above, so this checks both triangles face +y.
    const glm::vec3 n = glm::cross(vertices[indices[i + 1]].position - vertices[indices[i]].position,
                                   vertices[indices[i + 2]].position - vertices[indices[i]].position);
    EXPECT_GT(n.y, 0.0f);
  }
  for (const ModelVertex& v : vertices) {
    EXPECT_EQ(v.normal, glm::vec3(0, 1, 0));
    // The texture coordinate is the placed position's x and z, taken over unchanged.
    EXPECT_EQ(v.texture_coordinate, glm::vec2(v.position.x, v.position.z));  // not negated
  }
}

TEST(PolygonMeshBuilder, PolygonsArePlacedAndNeverShareVertices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<glm::vec2> with_nan = unit_square();
  // A NaN point inserted between two corners must be dropped without losing the square, since the
  // totals below count this ring as four vertices.
  with_nan.insert(with_nan.begin() + 2, glm::vec2(nan, 0.5f));
  const std::vector<glm::vec2> polygons[] = {
      unit_square(), with_nan, {{0, 0}, {1, 1}, {0, 0}}, unit_square()};
  const glm::mat4 lift = glm::translate(glm::mat4(1.0f), glm::vec3(0, 2, 0));
  const glm::mat4 placements[] = {glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f), lift};
  std::vector<ModelVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::string error;
  ASSERT_TRUE(build_polygon_geometry(polygons, placements, 4, vertices, indices, error));
  // Two squares where they coincide, one lifted; the two-point ring adds nothing.
  EXPECT_EQ(vertices.size(), 12u);
  EXPECT_EQ(indices.size(), 18u);
  // Each polygon's indices stay inside its own block: the first square uses 0..3 and the second
  // uses 4..7, though both lie at the same place.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_LT(indices[i], 4u);
  for (std::size_t i = 6; i < 12; ++i) {
    EXPECT_GE(indices[i], 4u);
    EXPECT_LT(indices[i], 8u);
  }
  // Vertices 8..11 belong to the fourth square, which the translation lifts by 2 along y.
  for (std::size_t v = 8; v < 12; ++v) EXPECT_EQ(vertices[v].position.y, 2.0f);
}
