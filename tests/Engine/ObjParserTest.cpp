/*
 * Tests ObjParser and make_obj_geometry. The parser reads OBJ text into positions, texture
 * coordinates, normals, faces grouped by material name, library names and warnings, and it stops
 * at the first line it cannot read. make_obj_geometry flattens the groups into unshared corner
 * vertices with 16-bit indices, one submesh range per material in name order, bounds and a count
 * of skipped faces. It refuses the whole model when the indices or materials exceed its limits.
 * The last test runs every bundled model and library from the source resources through both.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "Engine/pipeline/MtlParser.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/ObjParser.h"
#include "support/SourceDir.h"

using namespace vistra::pipeline;

namespace {

// Three positions and no faces, to be followed by the faces each test needs.
const char* const kTriangle =
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 0 1 0\n";

// Expects the build to succeed, but returns the geometry either way.
ObjGeometry geometry_of(const std::string& text) {
  ObjParser parser(text);
  ObjGeometry geometry;
  std::string error;
  EXPECT_TRUE(make_obj_geometry(parser, geometry, error)) << error;
  return geometry;
}

// Normal of the triangle as its indices order it.
glm::vec3 winding(const ObjGeometry& g, std::size_t first) {
  // Takes the cross product of the triangle's two edges from its first corner; a positive z means
  // counter-clockwise seen from +z.
  const glm::vec3& a = g.vertices[g.indices[first]].position;
  const glm::vec3& b = g.vertices[g.indices[first + 1]].position;
  const glm::vec3& c = g.vertices[g.indices[first + 2]].position;
  return glm::cross(b - a, c - a);
}

}  // namespace

TEST(ObjParser, InterleavedMaterialsGiveOneSubmeshEachInNameOrder) {
  const std::string text = std::string(kTriangle) +
                           "mtllib chair.mtl\n"
                           "usemtl b_wood\nf 1 2 3\n"
                           "usemtl a_metal\nf 1 2 3\nf 1 2 3\n"
                           "usemtl b_wood\nf 1 2 3\n";
  ObjParser parser(text);
  // Groups are keyed by material name; repeated "usemtl b_wood" adds to the same group.
  ASSERT_EQ(parser.get_groups().size(), 2u);  // the empty "base_material" is gone
  EXPECT_EQ(parser.get_material_libraries(), std::vector<std::string>{"chair.mtl"});
  EXPECT_EQ(parser.get_face_count(), 4);

  const ObjGeometry g = geometry_of(text);
  ASSERT_EQ(g.submeshes.size(), 2u);
  // Submeshes are sorted by name, so a_metal comes first; its two faces make 6 indices.
  EXPECT_EQ(g.submeshes[0].name, "a_metal");
  EXPECT_EQ(g.submeshes[0].first_index, 0u);
  EXPECT_EQ(g.submeshes[0].index_count, 6u);
  EXPECT_EQ(g.submeshes[1].name, "b_wood");
  EXPECT_EQ(g.submeshes[1].first_index, 6u);
  EXPECT_EQ(g.submeshes[1].index_count, 6u);
  // Corners are never shared between faces.
  EXPECT_EQ(g.vertices.size(), 12u);
  for (std::size_t i = 0; i < g.indices.size(); ++i) EXPECT_EQ(g.indices[i], i);
}

TEST(ObjParser, FacesBeforeAnyMaterialGoToBaseMaterial) {
  const ObjGeometry g = geometry_of(std::string(kTriangle) + "f 1 2 3\n");
  ASSERT_EQ(g.submeshes.size(), 1u);
  EXPECT_EQ(g.submeshes[0].name, "base_material");
}

TEST(ObjParser, TrianglesTurnCounterClockwiseAgainstTheirNormals) {
  // Listed clockwise seen from +z, with normals pointing to +z.
  const std::string text = std::string(kTriangle) +
                           "vn 0 0 1\n"
                           "f 1//1 3//1 2//1\n"
                           "f 1//1 2//1 3//1\n";
  const ObjGeometry g = geometry_of(text);
  ASSERT_EQ(g.indices.size(), 6u);
  // The first face, written clockwise, has been turned around to agree with its +z normals.
  EXPECT_GT(winding(g, 0).z, 0.0f);
  EXPECT_GT(winding(g, 3).z, 0.0f);
  // The counter-clockwise one keeps the file's order.
  EXPECT_EQ(g.vertices[1].position, glm::vec3(1, 0, 0));
  EXPECT_EQ(g.vertices[3].normal, glm::vec3(0, 0, 1));
}

TEST(ObjParser, WithoutNormalsTheFileWindingIsKept) {
  const ObjGeometry g = geometry_of(std::string(kTriangle) + "f 1 3 2\n");
  ASSERT_EQ(g.indices.size(), 3u);
  // Without normals there is nothing to compare against, so the clockwise order stays and the
  // normals are zero.
  EXPECT_LT(winding(g, 0).z, 0.0f);
  EXPECT_EQ(g.vertices[1].position, glm::vec3(0, 1, 0));
  EXPECT_EQ(g.vertices[0].normal, glm::vec3(0.0f));
}

TEST(ObjParser, CornerFormsAndTextureCoordinates) {
  const std::string text = std::string(kTriangle) +
                           "vt 0.25 0.5\nvt 1 1 7\n"
                           "vn 0 0 1\n"
                           "f 1/1/1 2/2/1 3//1\n"
                           "f 1/2 2 3\n";
  ObjParser parser(text);
  const auto& faces = parser.get_groups().at("base_material").faces;
  ASSERT_EQ(faces.size(), 2u);
  // Corner references stay 1-based as written, with 0 meaning none, as in "3//1".
  EXPECT_EQ(faces[0].corners[1].texture_coordinate, 2);
  EXPECT_EQ(faces[0].corners[2].texture_coordinate, 0);
  EXPECT_EQ(faces[0].corners[2].normal, 1);
  EXPECT_EQ(faces[1].corners[0].texture_coordinate, 2);
  EXPECT_EQ(parser.get_texture_coordinates().size(), 2u);  // a third value is dropped

  const ObjGeometry g = geometry_of(text);
  ASSERT_EQ(g.vertices.size(), 6u);
  // The v coordinate is negated: 0.5 becomes -0.5, not 1 - 0.5.
  EXPECT_EQ(g.vertices[0].texture_coordinate, glm::vec2(0.25f, -0.5f));
  // A corner without a texture coordinate gets (0, 0).
  EXPECT_EQ(g.vertices[2].texture_coordinate, glm::vec2(0.0f));
  EXPECT_EQ(g.vertices[0].colour[3], 255);

  const ObjGeometry plain = geometry_of(std::string(kTriangle) + "f 1 2 3\n");
  for (const auto& v : plain.vertices) EXPECT_EQ(v.texture_coordinate, glm::vec2(0.0f));
}

TEST(ObjParser, QuadsAreSkippedAndLongerFacesRefused) {
  const std::string text = std::string(kTriangle) +
                           "v 1 1 0\n"
                           "f 1 2 4 3\n"
                           "f 1 2 3 4 1 2\n"
                           "f 1 2 3\n";
  ObjParser parser(text);
  // All three "f" lines are counted, but the group keeps only the quad and the triangle, and the
  // geometry emits only the triangle.
  EXPECT_EQ(parser.get_face_count(), 3);
  EXPECT_EQ(parser.get_groups().at("base_material").faces.size(), 2u);
  EXPECT_FALSE(parser.get_warnings().empty());
  EXPECT_EQ(geometry_of(text).indices.size(), 3u);
}

TEST(ObjParser, UnknownItemStopsParsingAndKeepsWhatCameBefore) {
  // An unknown keyword, a tab after "v", a position with two numbers and a CR at the start of a
  // line each end parsing, so the face after them is not read.
  for (const char* stop : {"o chair\n", "vp 1 2\n", "v\t1 2 3\n", "v 1 2\n", "\rf 1 2 3\n"}) {
    SCOPED_TRACE(stop);
    const std::string text = std::string(kTriangle) + "f 1 2 3\n" + stop + "f 3 2 1\n";
    ObjParser parser(text);
    EXPECT_EQ(parser.get_face_count(), 1);
    EXPECT_FALSE(parser.get_warnings().empty());
  }
}

TEST(ObjParser, CommentsBlankLinesAndCrLf) {
  const std::string text =
      "# a chair\r\n\r\n  v 0 0 0 \r\nv 1 0 0\t\r\nv 0 1 0\r\n"
      "s off\r\ng seat\r\n# trailing comment\r\nf 1 2 3\r\n#";
  ObjParser parser(text);
  EXPECT_EQ(parser.get_positions().size(), 3u);
  EXPECT_EQ(parser.get_face_count(), 1);
  EXPECT_TRUE(parser.get_warnings().empty());
}

TEST(ObjParser, NumbersFollowTheCConversion) {
  // -1.5e2 reads as -150 and .25 as 0.25, but the second line fails at "E".
  ObjParser parser("v -1.5e2 .25 3\nv 1E5 2 3\n");
  ASSERT_EQ(parser.get_positions().size(), 1u);  // "E" ends the number: parsing stops
  EXPECT_EQ(parser.get_positions()[0], glm::vec3(-150.0f, 0.25f, 3.0f));
}

TEST(ObjParser, IndicesOutsideTheListsAreSkipped) {
  // Each bad face is skipped and counted, and the good face after it still becomes a triangle.
  const std::string cases[] = {
      "f 1 2 4\n",       // past the last position
      "f 0 2 3\n",       // zero
      "f -1 2 3\n",      // relative indices are not supported
      "f 1/9 2 3\n",     // texture coordinate out of range
      "f 1//9 2 3\n",    // normal out of range
      "f 99999999999999999999 2 3\n",
  };
  for (const std::string& face : cases) {
    SCOPED_TRACE(face);
    const ObjGeometry g = geometry_of(std::string(kTriangle) + "vt 0 0\nvn 0 0 1\n" + face +
                                      "f 1 2 3\n");
    EXPECT_EQ(g.skipped_faces, 1);
    EXPECT_EQ(g.indices.size(), 3u);
  }
  // With no positions at all, the face is skipped and the bounds stay zero.
  const ObjGeometry none = geometry_of("f 1 2 3\n");
  EXPECT_EQ(none.skipped_faces, 1);
  EXPECT_TRUE(none.vertices.empty());
  EXPECT_EQ(none.bounds.min, glm::vec3(0.0f));
}

TEST(ObjParser, OverlongTokensDoNotMatch) {
  const std::string long_name(300, 'm');
  // A 300-character material name does not match, so parsing stops there; a 300-digit number is
  // rejected the same way.
  ObjParser parser(std::string(kTriangle) + "f 1 2 3\nusemtl " + long_name + "\nf 1 2 3\n");
  EXPECT_EQ(parser.get_face_count(), 1);
  EXPECT_EQ(parser.get_groups().count(long_name), 0u);
  ObjParser numbers("v " + std::string(300, '1') + " 0 0\n");
  EXPECT_TRUE(numbers.get_positions().empty());
}

TEST(ObjParser, BoundsStartAtTheFirstPosition) {
  // The bounds cover every listed position, including the unused 5 5 5.
  const ObjGeometry g = geometry_of("v 5 5 5\nv 0 0 0\nv 1 0 0\nv 0 -1 2\nf 2 3 4\n");
  EXPECT_EQ(g.bounds.min, glm::vec3(0, -1, 0));
  EXPECT_EQ(g.bounds.max, glm::vec3(5, 5, 5));
}

TEST(ObjParser, ModelsBeyondTheIndexRangeAreRefused) {
  std::string text = kTriangle;
  // 21846 faces times 3 gives 65538 indices, which is refused with an error message and an empty
  // vertex list. The next case, 21845 faces, gives exactly 65535 and is accepted.
  for (int i = 0; i < 21846; ++i) text += "f 1 2 3\n";
  ObjParser parser(text);
  ObjGeometry g;
  std::string error;
  EXPECT_FALSE(make_obj_geometry(parser, g, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(g.vertices.empty());

  std::string fits = kTriangle;
  for (int i = 0; i < 21845; ++i) fits += "f 1 2 3\n";
  EXPECT_EQ(geometry_of(fits).indices.size(), 65535u);

  std::string materials = kTriangle;
  // 256 distinct materials make the build fail as well.
  for (int i = 0; i < 256; ++i) materials += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
  ObjParser many(materials);
  EXPECT_FALSE(make_obj_geometry(many, g, error));
}

namespace {

// Reads the whole file as raw bytes into a string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The bundled models use only what the loader reads.
TEST(ObjParser, BundledModelsParseCleanly) {
  const std::filesystem::path folder =
      testsupport::sourceResources() / "Data" / "Objects";
  // The test is skipped where the resources folder is absent.
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no bundled models";
  int models = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".obj") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++models;
    ObjParser parser(read_file(entry.path()));
    EXPECT_TRUE(parser.get_warnings().empty());
    std::set<std::string> materials;
    for (const std::string& library : parser.get_material_libraries()) {
      // Libraries are looked up in the same folder as the model.
      MtlParser mtl(read_file(folder / library));
      EXPECT_TRUE(mtl.get_warnings().empty());
      for (const MtlMaterial& m : mtl.get_materials()) materials.insert(m.name);
    }
    ObjGeometry geometry;
    std::string error;
    ASSERT_TRUE(make_obj_geometry(parser, geometry, error)) << error;
    EXPECT_EQ(geometry.skipped_faces, 0);
    // Every face became a triangle, so the bundled models contain no quads or longer faces.
    EXPECT_EQ(geometry.indices.size(), std::size_t(parser.get_face_count()) * 3);
    // Every submesh's material must be defined in one of the model's libraries.
    for (const SubmeshRange& s : geometry.submeshes) EXPECT_EQ(materials.count(s.name), 1u) << s.name;
  }
  EXPECT_GT(models, 0);
}
