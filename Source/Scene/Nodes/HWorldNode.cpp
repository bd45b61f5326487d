/*
 * Draws one fixed ground square under the plan world. prepare builds the square's mesh and its two
 * grid textures once for a renderer. render queues a single draw item for it each frame, and does
 * nothing until a prepare with a renderer has succeeded. release drops everything and clears the
 * renderer, so the next prepare builds it all again.
 */
#include "Scene/Nodes/HWorldNode.h"

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/PolygonMeshBuilder.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Scene/Appearance/Techniques.h"

using namespace vistra;

namespace {

// The square runs from -1000 to 1000 on both x and z.
constexpr float k_half_side = 1000.0f;
// Just below floors at height 0, so they never fight with the ground.
constexpr float k_ground_height = -0.01f;
constexpr std::uint16_t k_ground_order = 4;

}  // namespace

HWorldNode::HWorldNode() : SceneNode("WorldNode", scene::k_flag_visual | scene::k_flag_thumbnail) {}

HWorldNode::~HWorldNode() = default;

void HWorldNode::prepare(hal::Renderer* renderer, pipeline::Pipeline* pipe) {
  // A second prepare while a renderer is held does nothing, so the mesh is built once per
  // renderer. A null renderer leaves the node unprepared, and render then skips it.
  if (m_renderer || !renderer) return;
  m_renderer = renderer;
  // Every world has a ground; the export world has no annotation node to
  // register the techniques for it.
  register_techniques(pipe, renderer);
  // Slots 0 and 1 are the two textures that lit_tex0_tex1_blend blends between in render.
  m_ground_material.set_texture(0, pipeline::texture_from_path("TEX_grid3d.png"));
  m_ground_material.set_texture(1, pipeline::texture_from_path("TEX_grid2d.png"));
  // Texture coordinates are the ground's x and z in metres: the grid tiles
  // once per metre.
  const std::vector<glm::vec2> ring = {{-k_half_side, -k_half_side},
                                       {-k_half_side, k_half_side},
                                       {k_half_side, k_half_side},
                                       {k_half_side, -k_half_side},
                                       {-k_half_side, -k_half_side}};
  const glm::mat4 identity(1.0f);
  // The ring lies at height 0 under an identity transform; render lifts it to k_ground_height
  // through the item's world matrix.
  m_ground_mesh = pipeline::build_polygon_mesh(renderer, &ring, &identity, 1);
}

void HWorldNode::release(hal::Renderer*) {
  m_ground_mesh.reset();
  m_ground_material = pipeline::Material();
  // Clearing the renderer is what lets the guard in prepare build again.
  m_renderer = nullptr;
}

void HWorldNode::render(pipeline::Pipeline* pipe) {
  if (!m_renderer || !m_ground_mesh || !pipe) return;
  const pipeline::Camera* camera = pipe->get_camera();
  // Shadows need both a perspective camera and shadows switched on in the pipeline; the plan view
  // has a ratio of 0 and never gets them.
  const bool shadows = camera && camera->m_perspective_ratio != 0.0f && pipe->get_shadows_enabled();
  pipeline::DrawItem* item = pipe->add_draw_item();
  item->m_vertex_buffer = m_ground_mesh->get_vertex_buffer();
  item->m_index_buffer = m_ground_mesh->get_index_buffer();
  item->m_index_type = hal::k_index_16;
  // The index count is narrowed to the 16-bit count that the draw item holds.
  item->m_count = static_cast<std::uint16_t>(m_ground_mesh->get_index_count());
  item->m_world = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, k_ground_height, 0.0f));
  item->m_layer = 1;
  item->m_order = k_ground_order;
  item->m_material = &m_ground_material;
  item->m_appearance = technique_appearance(
      *pipe, with_shadows(TechniqueId::lit_tex0_tex1_blend,
                          shadows ? ShadowVariant::one_map : ShadowVariant::none));
}
