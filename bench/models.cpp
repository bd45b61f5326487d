// OBJ parsing, the model builder and ray picking against model triangles.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "BenchGL.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelBuilder.h"
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/ObjParser.h"
#include "Platform/foundation/Bundle.h"

using namespace vistra::pipeline;

namespace {

// A wavy grid of n x n quads as triangles with normals and texture
// coordinates, in two materials: about 1 MB of text for n = 60.
std::string grid_obj(int n) {
  // (n + 1)^2 vertices each emit one v, one vn and one vt line, so OBJ's 1-based position, texture
  // and normal indices coincide. Positions step 0.1 in x and z with a small sine height; texture
  // coordinates span 0 to 1. For n = 60 that is 3,721 vertices and 7,200 triangles.
  std::string text = "mtllib grid.mtl\n";
  char line[128];
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvn 0.000000 1.000000 0.000000\nvt %.6f %.6f\n",
                    x * 0.1, 0.05 * std::sin(x * 0.3 + y * 0.2), y * 0.1, x / double(n), y / double(n));
      text += line;
    }
  }
  for (int y = 0; y < n; ++y) {
    // Even rows use fabric and odd rows wood, so the material changes on every row.
    text += y % 2 ? "usemtl wood\n" : "usemtl fabric\n";
    for (int x = 0; x < n; ++x) {
      // a is the quad's lower-left vertex, b the next in the row, c the one a row up, d beside c.
      // For n = 60, x = y = 0 this gives a = 1, b = 2, c = 62, d = 63, and the triangles (1, 62,
      // 2) and (2, 62, 63).
      const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
      std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a,
                    a, a, c, c, c, b, b, b, b, b, b, c, c, c, d, d, d);
      text += line;
    }
  }
  return text;
}

void BM_ObjParse(benchmark::State& state) {
  const std::string text = grid_obj(60);
  for (auto _ : state) {
    ObjParser parser(text);
    // The face count is consumed so the parse is not optimised away.
    benchmark::DoNotOptimize(parser.get_face_count());
  }
  // The text's size per iteration turns the result into a bytes-per-second rate.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ObjParse);

// Parse plus the vertex streams: everything of a load but the GPU upload.
void BM_ObjParseAndGeometry(benchmark::State& state) {
  const std::string text = grid_obj(60);
  for (auto _ : state) {
    ObjParser parser(text);
    ObjGeometry geometry;
    std::string error;
    benchmark::DoNotOptimize(make_obj_geometry(parser, geometry, error));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ObjParseAndGeometry);

// Outline of four corners, closed by repeating the first point, so five points in all.
std::vector<glm::vec2> rect(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// vertices is the count from the last build. per_vertex is a rate over elapsed time that is then
// inverted, so it reads as time per vertex.
void report_vertices(benchmark::State& state, std::size_t vertices) {
  state.counters["vertices"] = double(vertices);
  state.counters["per_vertex"] = benchmark::Counter(
      double(vertices) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BuildWallFaceWithTwoOpenings(benchmark::State& state) {
  // Rotates 90 degrees about x, standing the outline, drawn in the xy plane, upright.
  const glm::mat4 stand = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0));
  std::size_t vertices = 0;
  for (auto _ : state) {
    // A new builder each iteration, so nothing is kept from the previous build. The wall is 4 x
    // 2.5 with a window and a door cut as sub-areas.
    ModelBuilder builder(nullptr);
    builder.add_shape(MeshShape("Left", rect(0, 0, 4, 2.5f), stand, 0.2f), kBaseShape);
    builder.add_shape(MeshShape("window", rect(2.5f, 1, 3.5f, 2), stand, 0.2f), kSubArea);
    builder.add_shape(MeshShape("door", rect(0.5f, -0.1f, 1.5f, 2.0f), stand, 0.2f), kSubArea);
    ModelGeometry geometry;
    std::string error;
    builder.build_geometry(geometry, error);
    vertices = geometry.vertices.size();
  }
  report_vertices(state, vertices);
}
BENCHMARK(BM_BuildWallFaceWithTwoOpenings)->Unit(benchmark::kMicrosecond);

void BM_BuildFloorOf200Points(benchmark::State& state) {
  // A star-shaped room outline: concave, so the triangulation has work to do.
  std::vector<glm::vec2> outline;
  // 200 points alternate between radius 4 and 5 around a full turn. The first point is repeated to
  // close the outline, making 201.
  for (int i = 0; i < 200; ++i) {
    const float a = float(i) / 200.0f * 6.2831853f;
    const float r = i % 2 ? 5.0f : 4.0f;
    outline.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  outline.push_back(outline.front());
  std::size_t vertices = 0;
  for (auto _ : state) {
    ModelBuilder builder(nullptr);
    builder.add_shape(MeshShape("Floor", outline, glm::mat4(1.0f), 0.0f), kBaseShape);
    ModelGeometry geometry;
    std::string error;
    builder.build_geometry(geometry, error);
    vertices = geometry.vertices.size();
  }
  report_vertices(state, vertices);
}
BENCHMARK(BM_BuildFloorOf200Points)->Unit(benchmark::kMicrosecond);

// The whole load_model, GPU upload included, from a bundle in a temp folder.
void BM_LoadModel(benchmark::State& state) {
  benchgl::Gl gl(state);
  if (!gl.ok()) return;
  // Lays out a bundle under a temp folder and points the main bundle there for the loop. The
  // previous root is restored before the folder is removed.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tessary-bench-models";
  std::filesystem::create_directories(root / "Data" / "Objects");
  const std::string text = grid_obj(60);
  // Each stream is a temporary, so it is flushed and closed at the end of its statement, before
  // anything loads the files.
  std::ofstream(root / "Data" / "Objects" / "grid.obj", std::ios::binary) << text;
  // Defines both materials the grid's usemtl lines name.
  std::ofstream(root / "Data" / "Objects" / "grid.mtl") << "newmtl wood\nd 1\nnewmtl fabric\nd 1\n";
  const std::filesystem::path previous = platform::Bundle::main().root();
  platform::Bundle::main().setRoot(root);
  for (auto _ : state) {
    auto model = load_model(gl.m_renderer.get(), "Data//Objects//grid");
    benchmark::DoNotOptimize(model->get_submesh_count());
  }
  platform::Bundle::main().setRoot(previous);
  std::filesystem::remove_all(root);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

// One pick straight down through the grid: every triangle is tested.
void BM_ModelSelectorPick(benchmark::State& state) {
  ObjParser parser(grid_obj(60));
  ObjGeometry geometry;
  std::string error;
  make_obj_geometry(parser, geometry, error);
  // The model is built once, with no renderer, from the parsed geometry.
  auto model = make_model(nullptr, "grid", geometry);
  ModelSelector selector;
  selector.set_model(model.get());
  // Starts above (3, 3), the middle of the 6 x 6 m grid for n = 60, and points straight down
  // through the sine surface.
  const Ray ray{glm::vec3(3.0f, 5.0f, 3.0f), glm::vec3(0.0f, -1000.0f, 0.0f)};
  for (auto _ : state) {
    glm::vec3 point, normal;
    benchmark::DoNotOptimize(selector.pick(ray, point, normal, false));
  }
  // Items counted as indices / 3, the triangles tested per pick.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(geometry.indices.size() / 3));
}
BENCHMARK(BM_ModelSelectorPick);

}  // namespace
