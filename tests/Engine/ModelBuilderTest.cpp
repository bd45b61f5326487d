/*
 * Tests for ModelBuilder, which turns 2D outlines (a ring of points, a transform and a thickness,
 * added with a kind) into one indexed triangle mesh split into named submeshes. In these tests
 * kind 0 shapes are faces, and kind 3 shapes are openings cut from the face added before them. An
 * opening with non-zero thickness also gets rim quads around its edge. The local helpers close
 * rectangles into rings, run build_geometry while keeping its error text, and add up the area of
 * the triangles that face a given direction, so each test can check what was cut away. The later
 * tests call shapes::subtract directly on float outlines that sit a hair off square.
 */
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "Engine/pipeline/ModelBuilder.h"
#include "Engine/pipeline/ModelBuilderShapes.h"

using namespace vistra::pipeline;

namespace {

using Ring = std::vector<glm::vec2>;

// The ring is closed by repeating the first corner at the end, so rect(0, 0, 1, 1) gives five
// points. For x0 < x1 and y0 < y1 it winds counter-clockwise in the x-y plane.
Ring rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// ok holds build_geometry's return value and error holds whatever message it wrote.
struct Built {
  ModelGeometry geometry;
  std::string error;
  bool ok = false;
};

// The geometry starts empty for each build, so a refused build can be checked for leaving no
// indices behind.
Built build(ModelBuilder& builder) {
  Built b;
  b.ok = builder.build_geometry(b.geometry, b.error);
  return b;
}

// The result's length is twice the triangle's area, and by the right-hand rule its direction
// follows the winding of indices i, i+1, i+2.
glm::vec3 triangle_normal(const ModelGeometry& g, std::size_t i) {
  const glm::vec3& a = g.vertices[g.indices[i]].position;
  const glm::vec3& b = g.vertices[g.indices[i + 1]].position;
  const glm::vec3& c = g.vertices[g.indices[i + 2]].position;
  return glm::cross(b - a, c - a);
}

// Area of the triangles of a range whose winding faces `facing` (unit).
double area_facing(const ModelGeometry& g, std::size_t first, std::size_t count,
                   const glm::vec3& facing) {
  double area = 0.0;
  for (std::size_t i = first; i < first + count; i += 3) {
    const glm::vec3 n = triangle_normal(g, i);
    // Only triangles whose normal lies within about 8 degrees of facing are counted (cosine 0.99),
    // so rims and back faces add nothing. Half the cross product's length is the area: a unit quad
    // gives 0.5 + 0.5 = 1.
    if (glm::dot(n, facing) > 0.99f * glm::length(n)) area += 0.5 * glm::length(n);
  }
  return area;
}

// With an identity transform, a face built from an x-y outline has this normal.
constexpr glm::vec3 kUp(0, 1, 0);

}  // namespace

TEST(ModelBuilder, SquareFaceGivesOneQuadFacingUp) {
  ModelBuilder builder(nullptr);
  EXPECT_EQ(builder.add_shape(MeshShape("Floor", rect(0, 0, 1, 1), glm::mat4(1.0f), 0.0f), 0), 1);
  const Built b = build(builder);
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(b.geometry.vertices.size(), 4u);
  EXPECT_EQ(b.geometry.indices.size(), 6u);
  ASSERT_EQ(b.geometry.submeshes.size(), 1u);
  EXPECT_EQ(b.geometry.submeshes[0].name, "Floor");
  EXPECT_EQ(b.geometry.submeshes[0].index_count, 6u);
  EXPECT_NEAR(area_facing(b.geometry, 0, 6, kUp), 1.0, 1e-6);
  for (const ModelVertex& v : b.geometry.vertices) {
    EXPECT_EQ(v.normal, kUp);
    // The texture coordinate is checked against (x, -z) of each vertex's position.
    EXPECT_EQ(v.texture_coordinate, glm::vec2(v.position.x, -v.position.z));
  }
}

// A 4 x 4 face with a 1 x 1 window of thickness 0.2. This gives four rim quads (16 vertices, 24
// indices) and a cap of 16 - 1 = 15.
TEST(ModelBuilder, HoleWithRimFacingIntoTheOpening) {
  ModelBuilder builder(nullptr);
  builder.add_shape(MeshShape("Left", rect(0, 0, 4, 4), glm::mat4(1.0f), 0.0f), 0);
  builder.add_shape(MeshShape("window", rect(1, 1, 2, 2), glm::mat4(1.0f), 0.2f), 3);
  const Built b = build(builder);
  ASSERT_TRUE(b.ok) << b.error;
  const ModelGeometry& g = b.geometry;
  ASSERT_EQ(g.submeshes.size(), 1u);
  EXPECT_EQ(g.submeshes[0].index_count, g.indices.size());
  // Rims come first: four quads of four vertices and six indices each.
  const glm::vec2 centre(1.5f, 1.5f);
  for (std::size_t v = 0; v < 16; ++v) {
    const ModelVertex& rim = g.vertices[v];
    // Each rim normal must be horizontal and point into the opening, towards its centre (1.5,
    // 1.5).
    const glm::vec2 towards_centre = centre - glm::vec2(rim.position.x, rim.position.z);
    EXPECT_GT(glm::dot(glm::vec2(rim.normal.x, rim.normal.z), towards_centre), 0.0f) << v;
    EXPECT_EQ(rim.normal.y, 0.0f);
    // Along the rim, the texture x runs from 0 at the face to the thickness at the far edge. The
    // far edge lies 0.2 below the face.
    EXPECT_TRUE(rim.texture_coordinate.x == 0.0f ||
                std::abs(rim.texture_coordinate.x - 0.2f) < 1e-6f);
    if (rim.texture_coordinate.x != 0.0f) {
      EXPECT_NEAR(rim.position.y, -0.2f, 1e-6f);
    }
  }
  // The first 24 indices are the eight rim triangles.
  for (std::size_t i = 0; i < 24; i += 3) {
    // Each rim triangle winds towards its normal.
    const glm::vec3 n = triangle_normal(g, i);
    EXPECT_GT(glm::dot(n, g.vertices[g.indices[i]].normal), 0.0f);
  }
  // Cap: the face minus the hole, sharing its vertices (4 outer + 4 hole).
  EXPECT_EQ(g.vertices.size(), 16u + 8u);
  EXPECT_NEAR(area_facing(g, 24, g.indices.size() - 24, kUp), 15.0, 1e-5);
}

// With zero thickness the opening is only a hole: the outer 4 vertices plus the hole's 4, and no
// rim.
TEST(ModelBuilder, ThinSubAreaAddsAHoleWithoutRim) {
  ModelBuilder builder(nullptr);
  builder.add_shape(MeshShape("Floor", rect(0, 0, 4, 4), glm::mat4(1.0f), 0.0f), 0);
  builder.add_shape(MeshShape("hole", rect(1, 1, 2, 2), glm::mat4(1.0f), 0.0f), 3);
  const Built b = build(builder);
  EXPECT_EQ(b.geometry.vertices.size(), 8u);
  EXPECT_NEAR(area_facing(b.geometry, 0, b.geometry.indices.size(), kUp), 15.0, 1e-5);
}

// The rotation of 90 degrees about x turns the face normal from +y to +z. Area: 4 x 2.5 = 10, less
// the 1 x 1 window, less the door's 1 x 2 part inside the face (y from 0 to 2), which is 7.
TEST(ModelBuilder, WallFaceWithWindowAndDoorThroughTheBottomEdge) {
  // A 4 x 2.5 m face standing in the x-y plane, facing +z.
  const glm::mat4 stand = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));
  for (float thickness : {0.0f, 0.2f}) {
    SCOPED_TRACE(thickness);
    ModelBuilder builder(nullptr);
    builder.add_shape(MeshShape("Left", rect(0, 0, 4, 2.5f), stand, 0.2f), 0);
    builder.add_shape(MeshShape("window", rect(2.5f, 1, 3.5f, 2), stand, thickness), 3);
    builder.add_shape(MeshShape("door", rect(0.5f, -0.1f, 1.5f, 2.0f), stand, thickness), 3);
    const Built b = build(builder);
    ASSERT_TRUE(b.ok) << b.error;
    const ModelGeometry& g = b.geometry;
    ASSERT_EQ(g.submeshes.size(), 1u);
    EXPECT_EQ(g.submeshes[0].name, "Left");
    EXPECT_EQ(g.submeshes[0].index_count, g.indices.size());
    const glm::vec3 front = glm::vec3(stand * glm::vec4(kUp, 0.0f));
    EXPECT_NEAR(area_facing(g, 0, g.indices.size(), front), 10.0 - 1.0 - 2.0, 1e-4);
    ASSERT_EQ(builder.get_pieces().size(), 1u);
    const auto& subareas = builder.get_pieces()[0].m_subareas;
    ASSERT_EQ(subareas.size(), 2u);
    // The door's outline inside the face is kept as an open polyline from
    // one cut point on the bottom edge to the other: jambs and head.
    const SubArea& door = subareas[0].m_closed ? subareas[1] : subareas[0];
    EXPECT_FALSE(door.m_closed);
    ASSERT_EQ(door.m_shape.m_outline.size(), 4u);
    EXPECT_EQ(door.m_shape.m_outline.front().y, 0.0f);
    EXPECT_EQ(door.m_shape.m_outline.back().y, 0.0f);
    // Window: 4 rim quads; door: jambs and head only, 3 quads.
    std::size_t rim_vertices = 0;
    // Rim vertices have normals perpendicular to the face. Window 4 quads + door 3 quads = 7 quads
    // of 4 vertices = 28, and none at thickness 0.
    for (const ModelVertex& v : g.vertices) rim_vertices += std::abs(glm::dot(v.normal, front)) < 1e-6f;
    EXPECT_EQ(rim_vertices, thickness != 0.0f ? 4u * 7u : 0u);
  }
}

TEST(ModelBuilder, OverlappingOpeningsMergeAndTouchingOnesStayApart) {
  ModelBuilder builder(nullptr);
  builder.add_shape(MeshShape("Left", rect(0, 0, 10, 4), glm::mat4(1.0f), 0.0f), 0);
  builder.add_shape(MeshShape("a", rect(1, 1, 3, 3), glm::mat4(1.0f), 0.1f), 3);
  builder.add_shape(MeshShape("b", rect(2, 1.5f, 4, 2.5f), glm::mat4(1.0f), 0.1f), 3);
  builder.add_shape(MeshShape("c", rect(6, 1, 7, 3), glm::mat4(1.0f), 0.1f), 3);
  builder.add_shape(MeshShape("d", rect(7, 1, 8, 3), glm::mat4(1.0f), 0.1f), 3);
  const Built b = build(builder);
  ASSERT_TRUE(b.ok) << b.error;
  ASSERT_EQ(builder.get_pieces().size(), 1u);
  EXPECT_EQ(builder.get_pieces()[0].m_subareas.size(), 3u);  // a+b merged, c and d apart
  // The shared edge of c and d is nudged 1 mm apart: a 2 m x 1 mm sliver stays.
  const double openings = 4.0 + 1.0 + 2.0 + 2.0 - 0.002;
  EXPECT_NEAR(area_facing(b.geometry, 0, b.geometry.indices.size(), kUp), 40.0 - openings, 1e-4);
}

// The door runs past both long edges of Top, splitting it into two pieces that both keep index 0
// and one submesh. Top's area is 4 x 0.2 = 0.8, less the door's 1 x 0.2 = 0.6.
TEST(ModelBuilder, OpeningCuttingAFaceInTwoKeepsOneSubmesh) {
  ModelBuilder builder(nullptr);
  builder.add_shape(MeshShape("Top", rect(0, 0, 4, 0.2f), glm::mat4(1.0f), 0.0f), 0);
  builder.add_shape(MeshShape("door", rect(1, -0.1f, 2, 0.3f), glm::mat4(1.0f), 0.0f), 3);
  builder.add_shape(MeshShape("Right", rect(0, 1, 4, 2), glm::mat4(1.0f), 0.0f), 0);
  const Built b = build(builder);
  ASSERT_TRUE(b.ok) << b.error;
  const auto& pieces = builder.get_pieces();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].m_index, 0u);
  EXPECT_EQ(pieces[1].m_index, 0u);
  EXPECT_EQ(pieces[0].m_name, "Top");
  ASSERT_EQ(b.geometry.submeshes.size(), 2u);
  const SubmeshRange& top = b.geometry.submeshes[0];
  const SubmeshRange& right = b.geometry.submeshes[1];
  EXPECT_EQ(top.name, "Top");
  EXPECT_EQ(top.first_index, 0u);
  EXPECT_EQ(right.name, "Right");
  EXPECT_EQ(right.first_index, top.index_count);
  EXPECT_EQ(right.first_index + right.index_count, b.geometry.indices.size());
  EXPECT_NEAR(area_facing(b.geometry, 0, top.index_count, kUp), 0.8 - 0.2, 1e-5);
}

// The collinear Line outline and the kind 1 and kind 4 shapes add no submesh. Left and Right are
// one quad of 6 indices each, so Right starts at 6 and there are 12 in all.
TEST(ModelBuilder, DegenerateFacesYieldNothingButKeepTheGrouping) {
  ModelBuilder builder(nullptr);
  builder.add_shape(MeshShape("Left", rect(0, 0, 1, 1), glm::mat4(1.0f), 0.0f), 0);
  // Three distinct points, two of them repeated: a closed triangle survives,
  // a collinear outline does not.
  builder.add_shape(MeshShape("Line", {{0, 0}, {1, 0}, {2, 0}, {0, 0}}, glm::mat4(1.0f), 0.0f), 0);
  builder.add_shape(MeshShape("Right", rect(0, 0, 1, 1), glm::mat4(1.0f), 0.0f), 0);
  builder.add_shape(MeshShape("kind1", rect(0, 0, 9, 9), glm::mat4(1.0f), 0.0f), 1);
  builder.add_shape(MeshShape("kind4", rect(0, 0, 9, 9), glm::mat4(1.0f), 0.0f), 4);
  const Built b = build(builder);
  ASSERT_TRUE(b.ok) << b.error;
  std::vector<std::string> names;
  for (const auto& s : b.geometry.submeshes) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(b.geometry.submeshes[1].first_index, 6u);
  EXPECT_EQ(b.geometry.indices.size(), 12u);
}

// An area below zero means only the index range is checked. Expected outcomes: a sub-area before
// any face is dropped and F keeps its 4, one outside the face is ignored, and one covering the
// face leaves 0. Near-duplicate points still give the unit square.
TEST(ModelBuilder, BadInputIsDroppedNotFatal) {
  struct Case {
    const char* name;
    std::vector<std::pair<MeshShape, int>> shapes;
    double area;
  };
  const glm::mat4 id(1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"sub-area before any base shape",
       {{MeshShape("x", rect(0, 0, 1, 1), id, 0.1f), 3}, {MeshShape("F", rect(0, 0, 2, 2), id, 0), 0}},
       4.0},
      {"sub-area outside its face",
       {{MeshShape("F", rect(0, 0, 2, 2), id, 0), 0}, {MeshShape("x", rect(5, 5, 6, 6), id, 0), 3}},
       4.0},
      {"sub-area covering its face",
       {{MeshShape("F", rect(0, 0, 2, 2), id, 0), 0}, {MeshShape("x", rect(-1, -1, 3, 3), id, 0), 3}},
       0.0},
      {"self-crossing face",
       {{MeshShape("F", {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}, id, 0), 0}},
       -1.0},
      {"NaN and infinite points",
       {{MeshShape("F", {{0, 0}, {2, 0}, {nan, 1}, {2, 2}, {inf, 1}, {0, 2}, {0, 0}}, id, 0), 0},
        {MeshShape("x", {{nan, nan}, {inf, 0}, {1, inf}}, id, 0.1f), 3}},
       -1.0},
      {"empty outlines",
       {{MeshShape("F", {}, id, 0), 0}, {MeshShape("x", {}, id, 0.1f), 3}},
       0.0},
      {"near-duplicate points",
       {{MeshShape("F", {{0, 0}, {1, 0}, {1.00001f, 0.00001f}, {1, 1}, {0, 1}, {0, 0}}, id, 0), 0}},
       1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder(nullptr);
    for (const auto& [shape, kind] : c.shapes) builder.add_shape(shape, kind);
    const Built b = build(builder);
    ASSERT_TRUE(b.ok) << b.error;
    // Whatever input was dropped, every index must name an existing vertex.
    for (std::uint16_t index : b.geometry.indices) ASSERT_LT(index, b.geometry.vertices.size());
    if (c.area >= 0.0) {
      EXPECT_NEAR(area_facing(b.geometry, 0, b.geometry.indices.size(), kUp), c.area, 1e-3);
    }
  }
}

// After clear_shapes only the shapes added later take part: Floor is gone and only Ceiling is
// built.
TEST(ModelBuilder, ClearShapesStartsAfresh) {
  ModelBuilder builder(nullptr);
  builder.add_shape(MeshShape("Floor", rect(0, 0, 1, 1), glm::mat4(1.0f), 0.0f), 0);
  Built b = build(builder);
  builder.clear_shapes();
  builder.add_shape(MeshShape("Ceiling", rect(0, 0, 2, 2), glm::mat4(1.0f), 0.0f), 0);
  b = build(builder);
  ASSERT_EQ(b.geometry.submeshes.size(), 1u);
  EXPECT_EQ(b.geometry.submeshes[0].name, "Ceiling");
}

// 256 faces are refused, and the failed build leaves no indices.
TEST(ModelBuilder, BuildsBeyondTheLimitsAreRefused) {
  ModelBuilder faces(nullptr);
  for (int i = 0; i < 256; ++i) {
    faces.add_shape(MeshShape("f" + std::to_string(i), rect(0, 0, 1, 1), glm::mat4(1.0f), 0), 0);
  }
  Built b = build(faces);
  EXPECT_FALSE(b.ok);
  EXPECT_TRUE(b.geometry.indices.empty());

  // 200 round floors of 400 points need more than 16-bit vertex numbers.
  Ring circle;
  // 200 floors x 400 points = 80,000 vertices, more than the 65,536 that 16-bit indices can
  // address.
  for (int i = 0; i < 400; ++i) {
    const float a = float(i) / 400.0f * 6.2831853f;
    circle.emplace_back(10.0f * std::cos(a), 10.0f * std::sin(a));
  }
  // The circle ring is closed like rect's, by repeating its first point at the end.
  circle.push_back(circle.front());
  ModelBuilder floors(nullptr);
  for (int i = 0; i < 200; ++i) floors.add_shape(MeshShape("Floor", circle, glm::mat4(1.0f), 0), 0);
  b = build(floors);
  EXPECT_FALSE(b.ok);
  EXPECT_FALSE(b.error.empty());
}

namespace {

// The shoelace formula over consecutive pairs, so it needs a closed ring. The absolute value
// ignores winding: rect(0, 0, 1, 1) gives 1.
double ring_area(const Ring& ring) {
  double twice = 0.0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    twice += double(ring[i].x) * ring[i + 1].y - double(ring[i + 1].x) * ring[i].y;
  return std::abs(twice) / 2.0;
}

// The top of a partition 0.25 wide between two walls, pointed at both ends
// where it meets them, as the wall node outlines it.
const Ring kPartitionTop = {{-0.496588767f, -2.07094216f}, {-0.371588767f, -1.94594216f},
                            {-0.371588767f, 0.930125237f}, {-0.496588767f, 1.05512524f},
                            {-0.621588767f, 0.930125237f}, {-0.621588767f, -1.94594216f},
                            {-0.496588767f, -2.07094216f}};
// A door's footprint across it, 0.9 m along and twice the width either side,
// its corners a hair off square as the wall's float transforms leave them.
const Ring kDoorFootprint = {{0.00341125298f, -0.466668993f}, {0.00341121387f, 0.433330983f},
                             {-0.996588767f, 0.433330923f}, {-0.996588767f, -0.466669053f},
                             {0.00341125298f, -0.466668993f}};

}  // namespace

// The footprint spans x from about -0.997 to 0.003, past both sides of the partition (-0.622 to
// -0.372). It cuts the partition into two pieces and removes 0.25 x 0.9.
TEST(ModelBuilder, FootprintAHairOffSquareCutsAPartitionTopInTwoAndKeepsBoth) {
  ModelBuilder builder(nullptr);
  builder.add_shape(MeshShape("Top", kPartitionTop, glm::mat4(1.0f), 0.0f), 0);
  builder.add_shape(MeshShape("door", kDoorFootprint, glm::mat4(1.0f), 0.125f), 3);
  const Built b = build(builder);
  ASSERT_TRUE(b.ok) << b.error;
  EXPECT_EQ(builder.get_pieces().size(), 2u);
  ASSERT_EQ(b.geometry.submeshes.size(), 1u);
  EXPECT_NEAR(area_facing(b.geometry, 0, b.geometry.indices.size(), kUp), ring_area(kPartitionTop) - 0.25 * 0.9,
              1e-4);
}

TEST(ModelBuilder, RingGrazingTheCutAlongAnEdgeIsNotTakenAway) {
  // What the footprint leaves of the partition's top on one side, rounded
  // to floats: its cut edge lies a hair inside the footprint's slanted edge
  // at one end and outside it at the other.
  const Ring piece = {{-0.621588826f, -0.466669023f}, {-0.621588767f, -1.94594216f},
                      {-0.496588767f, -2.07094216f},  {-0.371588767f, -1.94594216f},
                      {-0.371588707f, -0.466669023f}, {-0.621588826f, -0.466669023f}};
  std::vector<Ring> rest;
  // The piece's cut edge at y = -0.466669023 lies within float rounding of the footprint's edge.
  // When subtract succeeds, the piece must keep its whole area to within 1e-6.
  if (shapes::subtract(piece, kDoorFootprint, rest)) {
    double left = 0.0;
    for (const Ring& ring : rest) left += ring_area(ring);
    EXPECT_NEAR(left, ring_area(piece), 1e-6);
  }
  // A ring inside the cut is all taken.
  ASSERT_TRUE(shapes::subtract(rect(-0.6f, -0.4f, -0.4f, 0.4f), kDoorFootprint, rest));
  EXPECT_TRUE(rest.empty());
}
