// Mangled OBJ and MTL text, and random shapes for the builder: nothing may
// crash or read out of range (the suite runs under the sanitizers).
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Engine/pipeline/ModelBuilder.h"
#include "Engine/pipeline/MtlParser.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/ObjParser.h"

using namespace vistra::pipeline;

namespace {

// Mixes every corner form (v/vt/vn, v//vn, v/vt and a bare v), a quad, "s" and "g" lines and two
// materials, giving the mangler varied text to work on.
const char* const kObj =
    "# model\nmtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
    "vn 0 0 1\nvn 0 0 -1\nvt 0 0\nvt 1 0\nvt 0 1\n"
    "usemtl wood\nf 1/1/1 2/2/1 3/3/1\nf 2//2 4//2 3//2\ns 1\ng part\n"
    "usemtl boolean\nf 1 2 4 3\nf 4/3 2/2 1/1\n";

const char* const kMtl =
    "newmtl wood\nNs 10\nd 1\nKd 0.5 0.5 0.5\nmap_Kd wood.png\n"
    "newmtl boolean\nd 0.5\nTf 1 1 1\nillum 2\nmap_d m.png\n";

// Keywords, separators, line endings and out-of-range numbers (65536, 1e39 and a 20-digit integer)
// to splice into the text.
const char* const kPieces[] = {"f ",   "v ",     "vn ",  "vt ",     "usemtl ", "newmtl ", "/",
                               "//",   "-",      "-1",   "0",       "65536",   "1e39",    "\r\n",
                               "\n",   "\r",     "#",    " ",       "\t",      "e",       ".",
                               "map_Kd ", "d ", "99999999999999999999"};

// Applies 1 to 8 random edits, each at a position from 0 to the text length: overwrite a byte,
// insert a piece, erase, truncate, insert a digit run, or duplicate a span.
std::string mangle(std::string text, std::mt19937& rng) {
  std::uniform_int_distribution<int> op(0, 5);
  const int edits = 1 + int(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (op(rng)) {
      case 0:
        // The guard skips the overwrite when the position is the end of the text.
        if (!text.empty() && at < text.size()) text[at] = char(rng() % 256);
        break;
      case 1:
        text.insert(at, kPieces[rng() % std::size(kPieces)]);
        break;
      case 2:
        // Erases up to 15 characters; erase clips the count at the end of the string.
        text.erase(at, rng() % 16);
        break;
      case 3:
        text.resize(at);
        break;
      case 4:
        // A run of up to 399 copies of one digit, to produce overlong numbers and tokens.
        text.insert(at, std::string(rng() % 400, char('0' + rng() % 10)));
        break;
      case 5: {
        const std::size_t length = rng() % 64;
        // Repeats up to 63 characters starting at the position right after themselves.
        if (at < text.size()) text.insert(at, text.substr(at, length));
        break;
      }
    }
  }
  return text;
}

}  // namespace

TEST(ObjMtlFuzz, MangledTextNeverBreaksTheParsers) {
  // A fixed seed keeps every run identical, so any failure can be reproduced.
  std::mt19937 rng(20240611u);
  for (int round = 0; round < 5000; ++round) {
    const std::string obj = mangle(kObj, rng);
    ObjParser parser(obj);
    ObjGeometry geometry;
    std::string error;
    // On success, every index must point into the vertex list and every submesh range must lie
    // inside the index list; on failure, the geometry must be left empty.
    if (make_obj_geometry(parser, geometry, error)) {
      for (std::uint16_t index : geometry.indices) ASSERT_LT(index, geometry.vertices.size());
      for (const SubmeshRange& s : geometry.submeshes) {
        ASSERT_LE(s.first_index + s.index_count, geometry.indices.size());
      }
    } else {
      ASSERT_TRUE(geometry.vertices.empty());
    }
    const std::string mtl = mangle(kMtl, rng);
    MtlParser materials(mtl);
    // Material names must stay within 255 characters, whatever the input.
    for (const MtlMaterial& m : materials.get_materials()) ASSERT_LE(m.name.size(), 255u);
    // The NUL-terminated form stops at an embedded NUL.
    ObjParser c_text(obj.c_str());
    // Nothing is checked on these; parsing only has to finish.
    MtlParser c_mtl(mtl.c_str());
  }
}

TEST(ObjMtlFuzz, RandomShapesNeverBreakTheBuilder) {
  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> coordinate(-1.0f, 5.0f);
  std::uniform_int_distribution<int> count(0, 7);
  for (int round = 0; round < 500; ++round) {
    ModelBuilder builder(nullptr);
    const int shapes = 1 + count(rng);
    for (int s = 0; s < shapes; ++s) {
      std::vector<glm::vec2> outline;
      // From 0 to 7 points, so a free-form outline can be empty or degenerate.
      const int points = count(rng);
      if (rng() % 2) {
        // Mostly rectangles, as the scene makes them.
        const float x0 = coordinate(rng), y0 = coordinate(rng);
        const float x1 = x0 + coordinate(rng), y1 = y0 + coordinate(rng);
        outline = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      } else {
        for (int p = 0; p < points; ++p) outline.emplace_back(coordinate(rng), coordinate(rng));
      }
      // Three out of four non-empty outlines are closed by repeating their first point.
      if (!outline.empty() && rng() % 4) outline.push_back(outline.front());
      // The first shape always gets kind 0; each later shape gets kind 0 one time in three and
      // kind 3 otherwise.
      const int kind = (s == 0 || rng() % 3 == 0) ? 0 : 3;
      // The last argument is 0, 0.1 or 0.2.
      builder.add_shape(MeshShape("s", outline, glm::mat4(1.0f), float(rng() % 3) * 0.1f), kind);
    }
    ModelGeometry geometry;
    std::string error;
    // Building must succeed for every mix of shapes.
    ASSERT_TRUE(builder.build_geometry(geometry, error)) << error;
    for (std::uint16_t index : geometry.indices) ASSERT_LT(index, geometry.vertices.size());
    std::size_t end = 0;
    // Submesh ranges must follow each other with no gap or overlap, and together cover the whole
    // index list.
    for (const SubmeshRange& s : geometry.submeshes) {
      ASSERT_EQ(s.first_index, end);
      end += s.index_count;
    }
    ASSERT_EQ(end, geometry.indices.size());
  }
}
