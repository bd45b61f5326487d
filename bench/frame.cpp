// Frame time of the main view with its shadow pass (1024 x 768, 4x samples,
// 4096² shadow map) for lit boxes, still and with one box moving every frame
// (the shadow map drawn again each time), and the CPU cost of
// Pipeline::build.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <glm/gtc/matrix_transform.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchGL.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Appearance.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/view/VistraViewController.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/gl/GlContext.h"

namespace {

using namespace vistra;
using namespace vistra::pipeline;
namespace fs = std::filesystem;

// The id under which the lit appearance is registered with the pipeline's appearances when the
// frame is set up, and the id BoxNode::render asks for outside the shadow pass.
constexpr int k_lit_appearance = 100;

// Passes on the normal turned into world space (w = 0, so the translation drops out) and the
// vertex's position in the light's clip space, using the per-item light matrix that LitAppearance
// sets.
const char* k_lit_vsh = R"(attribute vec4 aPosition;
attribute vec3 aNormal;
uniform mat4 uProjectionViewWorldMatrix;
uniform mat4 uWorldMatrix;
uniform mat4 ulightMVP;
varying mediump vec3 vNormal;
varying highp vec4 vLight;
void main() {
  vNormal = (uWorldMatrix * vec4(aNormal, 0.0)).xyz;
  vLight = ulightMVP * aPosition;
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
)";

// Maps the light-space position from [-1, 1] to [0, 1] and compares it with the depth stored in
// the map's red channel, plus a 0.002 bias: stored 0.40 against a fragment at 0.45 gives 0.402 <
// 0.45, so the fragment is shadowed and its colour halved. Diffuse light comes from the fixed
// direction (0.5, 0.5, 0.5) and never drops below 0.2.
const char* k_lit_fsh = R"(precision mediump float;
uniform vec4 uDiffuseColour;
uniform sampler2D uGlobalTexture;
varying mediump vec3 vNormal;
varying highp vec4 vLight;
void main() {
  vec3 light = vLight.xyz / vLight.w * 0.5 + 0.5;
  float lit = texture2D(uGlobalTexture, light.xy).r + 0.002 < light.z ? 0.5 : 1.0;
  float diffuse = max(dot(normalize(vNormal), normalize(vec3(0.5, 0.5, 0.5))), 0.2);
  gl_FragColor = vec4(uDiffuseColour.rgb * diffuse * lit, 1.0);
}
)";

// Diffuse light with the shadow map of the pass.
class LitAppearance : public BaseAppearance {
 public:
  using BaseAppearance::BaseAppearance;
  // Sets up the base technique first and gives up if that fails. Without a shadow map or shadow
  // camera the item is drawn with the base set-up alone. Otherwise it writes the light matrix
  // (shadow view-projection times the item's world) into the last uniform block of the context. It
  // then binds the shadow map through a textures token on unit 1, the same unit given to the
  // sampler uniform.
  bool apply_technique(Technique& technique, DrawItem& item, PassContext& context) override {
    if (!BaseAppearance::apply_technique(technique, item, context)) return false;
    if (!context.m_shadow_map || !context.m_shadow_camera) return true;
    UniformBlock& block = *context.m_uniform_blocks->back();
    block.set_value(uniforms::k_light_mvp, context.m_shadow_camera->get_view_projection_matrix() * item.m_world);
    const std::int32_t unit = 1;
    block.set_value(uniforms::k_global_texture, unit);
    TexturesToken& shadow = append_textures(*context.m_tokens);
    shadow.m_texture = context.m_shadow_map;
    shadow.m_unit = 1;
    return true;
  }
};

// Builds a unit cube centred on the origin with four vertices per face, so each face keeps its own
// normal: 6 faces give 24 vertices and 36 indices. Because v = n × u, u × v = n, so each face's
// triangles run counter-clockwise seen from outside. For n = (1, 0, 0), u = (0, 1, 0), v = (0, 0,
// 1), corner (-1, -1) lands at (0.5, -0.5, -0.5).
std::unique_ptr<Mesh> make_box(hal::Renderer& renderer) {
  static const hal::AttributeDesc layout[] = {{hal::k_slot_position, 3, hal::k_attribute_float},
                                              {hal::k_slot_normal, 3, hal::k_attribute_float}};
  std::vector<float> vertices;
  std::vector<std::uint16_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      glm::vec3 n(0.0f);
      n[axis] = side;
      const glm::vec3 u = axis == 0 ? glm::vec3(0, 1, 0) : axis == 1 ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
      const glm::vec3 v = glm::cross(n, u);
      // Each vertex takes 6 floats (position and normal). With at most 24 vertices the index fits
      // in 16 bits.
      const auto base = static_cast<std::uint16_t>(vertices.size() / 6);
      for (auto [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
        const glm::vec3 p = 0.5f * (n + a * u + b * v);
        vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
      }
      for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
    }
  }
  // These counts must match what the loops produce: 24 vertices and 36 indices.
  auto vb = renderer.create_vertex_buffer(24, {2, layout}, hal::k_usage_static, vertices.data());
  auto ib = renderer.create_index_buffer(36, hal::k_index_16, hal::k_usage_static, indices.data());
  return std::make_unique<Mesh>(&renderer, std::move(vb), std::move(ib), 36);
}

// A box drawn by the pipeline: flagged both visual and shadow-casting, and serving as its own
// visual. It refers to the mesh and material owned by Frame, which must outlive every node.
class BoxNode : public scene::SceneNode, public IVisual {
 public:
  BoxNode(const Mesh& mesh, const Material& material, const glm::mat4& world)
      : SceneNode("Box", scene::k_flag_visual | scene::k_flag_shadow), m_mesh(mesh), m_material(material),
        m_world(world) {}
  IVisual* get_visual() override { return this; }
  const glm::mat4& world() const { return m_world; }
  void set_world(const glm::mat4& world) {
    m_world = world;
    note_change();
  }
  void prepare(hal::Renderer*, Pipeline*) override {}
  void release(hal::Renderer*) override {}
  // Adds one draw item per call. The shadow-cast appearance is used in the shadow pass and the lit
  // one otherwise. The material is cast from const because the draw item holds a plain pointer.
  void render(Pipeline* pipeline) override {
    DrawItem& item = *pipeline->add_draw_item();
    item.m_vertex_buffer = m_mesh.get_vertex_buffer();
    item.m_index_buffer = m_mesh.get_index_buffer();
    item.m_index_type = hal::k_index_16;
    item.m_count = 36;
    item.m_appearance = pipeline->get_appearances().get_appearance(
        m_render_kind == k_render_shadow ? k_appearance_shadow_cast : k_lit_appearance);
    item.m_material = const_cast<Material*>(&m_material);
    item.m_world = m_world;
  }

 private:
  const Mesh& m_mesh;
  const Material& m_material;
  glm::mat4 m_world;
};

// A bundle of the application's shaders plus the lit one, in a temp folder.
struct BenchBundle {
  // m_previous is declared first, so it is read before anything changes. Stock and Shaders are
  // copied from the current root into a per-process temp folder, the lit shaders are written under
  // Bench, and the main bundle is pointed there. The destructor restores the root and deletes the
  // folder.
  BenchBundle() : m_previous(platform::Bundle::main().root()) {
    m_root = fs::temp_directory_path() / ("tessary-bench-" + std::to_string(::getpid()));
    fs::create_directories(m_root / "Bench");
    for (const char* folder : {"Stock", "Shaders"}) {
      fs::copy(m_previous / folder, m_root / folder, fs::copy_options::recursive);
    }
    std::ofstream(m_root / "Bench" / "vs_lit.vsh") << k_lit_vsh;
    std::ofstream(m_root / "Bench" / "ps_lit.fsh") << k_lit_fsh;
    platform::Bundle::main().setRoot(m_root);
  }
  ~BenchBundle() {
    platform::Bundle::main().setRoot(m_previous);
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }
  fs::path m_previous;
  fs::path m_root;
};

// One headless 1024 x 768 context with 4x samples, shared by every benchmark. m_bundle is declared
// first, so the bundle root is switched before the controller and appearance load shaders, and
// restored only after they are destroyed.
struct Frame {
  Frame() {
    platform::gl::ContextOptions options;
    options.width = 1024;
    options.height = 768;
    options.samples = 4;
    std::string error;
    m_context = platform::gl::createHeadlessContext(options, &error);
    // On failure only the error text is kept; each benchmark skips with it, and the destructor
    // returns at once.
    if (!m_context) {
      m_error = error;
      return;
    }
    m_controller = std::make_unique<VistraViewController>(*m_context);
    m_controller->viewDidLoad();
    m_controller->setShadowEnabled(true);
    hal::Renderer& renderer = *m_controller->renderer();
    static const hal::AttributeBinding bindings[] = {{hal::k_slot_position, k_attribute_position},
                                                     {hal::k_slot_normal, k_attribute_normal}};
    m_lit = std::make_unique<LitAppearance>("Lit", &renderer);
    m_lit->add_technique("Bench/vs_lit", "Bench/ps_lit", bindings);
    m_controller->pipeline()->get_appearances().add_appearance(m_lit.get(), k_lit_appearance);
    m_box = make_box(renderer);
    m_material.set_diffuse_colour({0.8f, 0.7f, 0.6f, 1.0f});
    m_camera.set_aspect(1024.0f / 768.0f);
    m_camera.set_position({0, 12, 16});
    m_camera.look_at({0, 0, 0});
    m_camera.m_perspective_ratio = 1.0f;
    m_controller->setCamera(&m_camera);
  }

  // Makes the context current before GL objects are released. The scene is detached first, then
  // the nodes are dropped before the mesh and material they refer to, and the controller goes
  // last. m_context, declared earlier, is destroyed after all of them.
  ~Frame() {
    if (!m_context) return;
    m_context->makeCurrent();
    m_controller->setScene(nullptr);
    m_nodes.clear();
    m_box.reset();
    m_lit.reset();
    m_controller.reset();
  }

  // n boxes on a grid inside the shadow camera's box.
  void fill(int n) {
    // The old scene is detached before the nodes it holds are freed.
    m_controller->setScene(nullptr);
    m_nodes.clear();
    m_scene = std::make_unique<scene::Scene>("Main Scene");
    // Boxes fill a side x side grid across 16 units. For n = 100: side 10, step 1.6, x from -8 to
    // 5.6, each box 0.96 x 0.8 x 0.96 and centred at y 0.4 so it stands on y = 0. For n = 0 the
    // loop never runs.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const float step = 16.0f / static_cast<float>(side);
    for (int i = 0; i < n; ++i) {
      const glm::vec3 at(-8.0f + step * static_cast<float>(i % side), 0.4f, -8.0f + step * static_cast<float>(i / side));
      const glm::mat4 world = glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(step * 0.6f, 0.8f, step * 0.6f));
      m_nodes.push_back(std::make_unique<BoxNode>(*m_box, m_material, world));
      m_scene->add_child(m_nodes.back().get());
    }
    m_controller->setScene(m_scene.get());
  }

  BenchBundle m_bundle;
  std::unique_ptr<platform::gl::Context> m_context;
  std::string m_error;
  std::unique_ptr<VistraViewController> m_controller;
  std::unique_ptr<LitAppearance> m_lit;
  std::unique_ptr<Mesh> m_box;
  Material m_material;
  Camera m_camera;
  std::unique_ptr<scene::Scene> m_scene;
  std::vector<std::unique_ptr<BoxNode>> m_nodes;
};

// Built on first use and kept for the whole process, so all benchmarks share one context.
Frame& frame() {
  static Frame instance;
  return instance;
}

// A still scene: the shadow map drawn by the warm-up frame is kept.
void BM_FrameWithShadowPass(benchmark::State& state) {
  Frame& f = frame();
  if (!f.m_context) {
    state.SkipWithError(f.m_error.c_str());
    return;
  }
  f.fill(static_cast<int>(state.range(0)));
  // The counters are read after the warm-up frame has finished, so only the timed frames count
  // toward them.
  f.m_controller->step();  // warm: programs, caches
  glFinish();
  const Pipeline& pipeline = *f.m_controller->pipeline();
  const std::uint64_t drawn = pipeline.get_shadow_map_draws();
  const std::uint64_t skipped = pipeline.get_main_pass_skips();
  for (auto _ : state) {
    f.m_controller->step();
    glFinish();
  }
  state.counters["boxes"] = static_cast<double>(state.range(0));
  // Shadow-map draws are averaged over the timed frames. Views are the frames minus the main
  // passes skipped.
  state.counters["shadow_maps"] = benchmark::Counter(static_cast<double>(pipeline.get_shadow_map_draws() - drawn),
                                                     benchmark::Counter::kAvgIterations);
  // Views drawn again per frame: none once the still scene is on screen.
  state.counters["views"] = benchmark::Counter(
      static_cast<double>(state.iterations()) - static_cast<double>(pipeline.get_main_pass_skips() - skipped),
      benchmark::Counter::kAvgIterations);
  // No scene is left attached between benchmarks.
  f.m_controller->setScene(nullptr);
}
BENCHMARK(BM_FrameWithShadowPass)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One box rocks to and fro every frame: the shadow map is drawn each time.
void BM_FrameWithAMovingCaster(benchmark::State& state) {
  Frame& f = frame();
  if (!f.m_context) {
    state.SkipWithError(f.m_error.c_str());
    return;
  }
  f.fill(static_cast<int>(state.range(0)));
  BoxNode& moving = *f.m_nodes.front();
  const glm::mat4 rest = moving.world();
  f.m_controller->step();
  glFinish();
  int k = 0;
  for (auto _ : state) {
    // Alternates between rest and rest moved 0.1 along the box's own x. Because translate
    // multiplies on the right, the step is scaled too: 0.096 units for 100 boxes.
    moving.set_world(glm::translate(rest, glm::vec3(0.1f * static_cast<float>(k++ % 2), 0.0f, 0.0f)));
    f.m_controller->step();
    glFinish();
  }
  // The first box is put back where it was.
  moving.set_world(rest);
  state.counters["boxes"] = static_cast<double>(state.range(0));
  f.m_controller->setScene(nullptr);
}
BENCHMARK(BM_FrameWithAMovingCaster)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildPer1000Items(benchmark::State& state) {
  Frame& f = frame();
  if (!f.m_context) {
    state.SkipWithError(f.m_error.c_str());
    return;
  }
  f.fill(1000);
  Pipeline& pipeline = *f.m_controller->pipeline();
  // Only the main pass is enabled, so build handles just the items added below.
  pipeline.disable_all_passes();
  pipeline.enable_pass(k_pass_main);
  for (auto _ : state) {
    // Draw items are added by calling render directly with the main kind, so every box takes the
    // lit appearance. Only build itself is timed, by hand.
    for (const auto& node : f.m_nodes) {
      node->m_render_kind = k_render_main;
      node->render(&pipeline);
    }
    const auto start = std::chrono::steady_clock::now();
    pipeline.build();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // The main pass's tokens are emptied after each build, outside the measured span.
    pipeline.get_pass(k_pass_main)->clear_tokens();
  }
  f.m_controller->setScene(nullptr);
}
BENCHMARK(BM_BuildPer1000Items)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
