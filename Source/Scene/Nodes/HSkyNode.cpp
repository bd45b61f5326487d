/*
 * Draws a sky box of five textured quads, a top and four sides with no bottom, 500 units from its
 * centre. On the first prepare with a renderer it builds one mesh and one material per face, and
 * later prepares do nothing until release frees them and clears m_renderer. render centres the box
 * on the camera each frame, so the box moves with the eye and the camera stays at its centre.
 */
#include "Scene/Nodes/HSkyNode.h"

#include <glm/gtc/matrix_transform.hpp>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureFromPath.h"

using namespace vistra;

namespace {

// Half the box's edge, so each face lies 500 units from the camera.
constexpr float k = 500.0f;
constexpr std::uint16_t k_sky_order = 9;

// Corners of each face, seen from inside the box.
constexpr float k_corners[HSkyNode::k_face_count][4][3] = {
    {{-k, k, k}, {-k, k, -k}, {k, k, -k}, {k, k, k}},      // top
    {{-k, k, -k}, {-k, -k, -k}, {k, -k, -k}, {k, k, -k}},  // z = -500
    {{k, k, k}, {k, -k, k}, {-k, -k, k}, {-k, k, k}},      // z = 500
    {{-k, k, k}, {-k, -k, k}, {-k, -k, -k}, {-k, k, -k}},  // x = -500
    {{k, k, -k}, {k, -k, -k}, {k, -k, k}, {k, k, k}},      // x = 500
};
constexpr float k_tex_coords[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Faces 3 and 4 show the images named the other way round.
constexpr const char* k_images[HSkyNode::k_face_count] = {
    "Data//SkyBox//top.png", "Data//SkyBox//front.png", "Data//SkyBox//back.png",
    "Data//SkyBox//right.png", "Data//SkyBox//left.png"};

}  // namespace

HSkyNode::HSkyNode() : SceneNode("SkyNode", scene::k_flag_visual | scene::k_flag_thumbnail) {}

HSkyNode::~HSkyNode() = default;

void HSkyNode::prepare(hal::Renderer* renderer, pipeline::Pipeline*) {
  // Built once; already prepared or no renderer returns at once.
  if (m_renderer || !renderer) return;
  m_renderer = renderer;
  static const hal::AttributeDesc layout[] = {{hal::k_slot_position, 3, hal::k_attribute_float},
                                              {hal::k_slot_tex_coord0, 2, hal::k_attribute_float},
                                              {hal::k_slot_colour, 4, hal::k_attribute_float}};
  // Two triangles, 0-1-2 and 2-3-0, per quad.
  static const std::uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
  for (int face = 0; face < k_face_count; ++face) {
    // Nine floats per vertex matching the layout: position 3, texture coordinates 2 and colour 4,
    // set to opaque white.
    float vertices[4 * 9];
    for (int c = 0; c < 4; ++c) {
      float* v = vertices + c * 9;
      v[0] = k_corners[face][c][0];
      v[1] = k_corners[face][c][1];
      v[2] = k_corners[face][c][2];
      v[3] = k_tex_coords[c][0];
      v[4] = k_tex_coords[c][1];
      v[5] = v[6] = v[7] = v[8] = 1.0f;
    }
    auto vertex_buffer =
        renderer->create_vertex_buffer(4, {3, layout}, hal::k_usage_static, vertices);
    auto index_buffer =
        renderer->create_index_buffer(6, hal::k_index_16, hal::k_usage_static, indices);
    m_face_meshes[face] = std::make_unique<pipeline::Mesh>(renderer, std::move(vertex_buffer),
                                                           std::move(index_buffer), 6);
  }
  for (int face = 0; face < k_face_count; ++face) {
    std::shared_ptr<pipeline::Texture> texture = pipeline::texture_from_path(k_images[face]);
    // Clamped, so that no seam of the opposite edge shows along the box's edges.
    if (texture) texture->set_clamp(true, true);
    m_face_materials[face] = pipeline::Material();
    m_face_materials[face].set_texture(0, std::move(texture));
  }
}

void HSkyNode::release(hal::Renderer*) {
  for (auto& mesh : m_face_meshes) mesh.reset();
  // Materials are reset to default so the textures are let go along with the meshes.
  for (auto& material : m_face_materials) material = pipeline::Material();
  m_renderer = nullptr;
}

void HSkyNode::render(pipeline::Pipeline* pipe) {
  if (!m_renderer || !pipe) return;
  const pipeline::Camera* camera = pipe->get_camera();
  const glm::vec3 eye = camera ? camera->get_position() : glm::vec3(0.0f);
  // Translation only, so the faces keep their world orientation while following the eye.
  const glm::mat4 world = glm::translate(glm::mat4(1.0f), eye);
  pipeline::Appearance* appearance =
      pipe->get_appearances().get_appearance(pipeline::k_appearance_tex_vertex_colour);
  for (int face = 0; face < k_face_count; ++face) {
    const pipeline::Mesh* mesh = m_face_meshes[face].get();
    // Faces not built, before prepare or after release, are skipped.
    if (!mesh) continue;
    pipeline::DrawItem* item = pipe->add_draw_item();
    item->m_vertex_buffer = mesh->get_vertex_buffer();
    item->m_index_buffer = mesh->get_index_buffer();
    item->m_index_type = hal::k_index_16;
    item->m_count = static_cast<std::uint16_t>(mesh->get_index_count());
    item->m_world = world;
    // Every face goes on layer 1 with sky order 9, and all share the textured vertex-colour
    // appearance.
    item->m_layer = 1;
    item->m_order = k_sky_order;
    item->m_material = &m_face_materials[face];
    item->m_appearance = appearance;
  }
}
