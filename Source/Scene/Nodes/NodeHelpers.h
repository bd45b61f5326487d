#pragma once
// What the plan nodes share: submitting a model's parts with the right
// material and technique, the soft bands along outlines, and finding the
// furniture nodes of a scene.
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/Material.h"
#include "Scene/Appearance/Techniques.h"

namespace vistra::hal {
class Renderer;
}
namespace vistra::pipeline {
class Appearance;
class Mesh;
class Model;
struct ModelGeometry;
struct Submesh;
class Pipeline;
}  // namespace vistra::pipeline
namespace vistra::scene {
class SceneNode;
}

// Materials by model part (submesh) name.
using PartMaterials = std::map<std::string, vistra::pipeline::Material>;

// Lets go of every texture the parts hold (a node's release: the textures
// belong to the renderer that goes); names, colours and flags stay.
void drop_textures(PartMaterials& parts);

struct ModelSubmission {
  glm::mat4 m_world{1.0f};
  // Kept in each item's user slot; the nodes pass their box.
  vistra::pipeline::AABox* m_box = nullptr;
  // Used for every part instead of choosing a technique (the shadow pass).
  vistra::pipeline::Appearance* m_forced = nullptr;
  // The plan/3D blending techniques; clear for furniture, whose selection
  // shows through the highlight techniques.
  bool m_blend = false;
  // Materials by part name instead of the model's own; a part the map lacks
  // keeps its own material.
  PartMaterials* m_overrides = nullptr;
  std::uint16_t m_order = 0;
  // Parts whose own material blends are left out.
  bool m_skip_blended = false;
  ShadowVariant m_shadows = ShadowVariant::none;
  // The model's geometry, while the view looks straight down: submit_model
  // leaves out the parts none of whose triangles show from there (they
  // would draw nothing at the cost of a draw).
  const vistra::pipeline::ModelGeometry* m_seen_from_above = nullptr;
};

// Whether a triangle that winds counter-clockwise on the screen, or not,
// shows its front through the material: the plan techniques cull back
// faces (a material's front culling is the shadow pass's).
bool shows_through(const vistra::pipeline::Material& material, bool counter_clockwise);

// Whether a triangle shows from straight above, `up` the y of its normal
// (not made unit): a face turned up winds counter-clockwise there, and a
// standing face has no area.
inline bool shows_from_above(const vistra::pipeline::Material& material, float up) {
  return up != 0.0f && shows_through(material, up > 0.0f);
}

// The pipeline's camera is the plan view's, looking straight down.
bool seen_from_straight_above(const vistra::pipeline::Pipeline& pipeline);

// Whether any triangle of the index range of the geometry, placed by
// `world`, shows from straight above in the material.
bool range_shows_from_above(const vistra::pipeline::ModelGeometry& geometry, std::uint32_t first_index,
                            std::uint32_t count, const glm::mat4& world, const vistra::pipeline::Material& material);

// The technique a part with this material is drawn with; none when the
// blend flag is set and the material has no texture in slot 0.
std::optional<TechniqueId> choose_technique(const vistra::pipeline::Material& material, bool blend,
                                            ShadowVariant shadows);

// Calls `each(part, material)` for every part submit_model draws, in part
// order, when the model has a mesh to draw from.
template <class Each>
void for_each_submitted_part(vistra::pipeline::Model& model, const ModelSubmission& submission, Each&& each);

// One draw item per part of the model, in part order. A part named
// "boolean" (an opening's cut volume) is drawn only while its material is
// both invisible and selected; a part without an appearance is left out,
// and so is one that shows nothing from straight above when the submission
// says the view looks from there.
void submit_model(vistra::pipeline::Pipeline& pipeline, vistra::pipeline::Model& model,
                  const ModelSubmission& submission);

// The material a part of the model is drawn in; null when the part is left
// out (empty, blended and skipped, or an opening's hidden cut volume).
vistra::pipeline::Material* submitted_material(vistra::pipeline::Submesh& part,
                                               const ModelSubmission& submission);

// One draw item for an index range of the mesh in the material: drawn with
// the submission's forced appearance, or else the technique the material
// takes; left out when there is none.
void submit_indexed(vistra::pipeline::Pipeline& pipeline, const vistra::pipeline::Mesh& mesh,
                    std::uint32_t first_index, std::uint16_t count, vistra::pipeline::Material& material,
                    vistra::pipeline::Appearance* appearance, const ModelSubmission& submission);

// One plan-view item for a strip mesh, placed by `world`.
void submit_strip(vistra::pipeline::Pipeline& pipeline, const vistra::pipeline::Mesh& mesh, const glm::mat4& world,
                  std::uint16_t layer, vistra::pipeline::Material& material,
                  vistra::pipeline::Appearance* appearance, void* user);

// A strip of 28-byte vertices (position, colour) without indices.
std::unique_ptr<vistra::pipeline::Mesh> make_strip_mesh(vistra::hal::Renderer* renderer,
                                                        const std::vector<float>& vertices);

// The vertices of build_outline_band's strip.
std::vector<float> outline_band_vertices(const std::vector<glm::vec3>& ring, const glm::vec4& outer,
                                         const glm::vec4& inner, float width);

// The soft band along a closed ring (the last point repeats the first): a
// triangle strip from each point, in the inner colour, to its copy moved by
// `width` along the corner's bisector, in the outer colour. Replaces `out`;
// a ring of fewer than three distinct points leaves no band.
void build_outline_band(vistra::hal::Renderer* renderer,
                        std::unique_ptr<vistra::pipeline::Mesh>& out,
                        const std::vector<glm::vec3>& ring, const glm::vec4& outer,
                        const glm::vec4& inner, float width);

// Appends one band per pair of points (p0, p1), (p2, p3) ... to a strip of
// 28-byte vertices: each pair moved by `width` along the fixed direction, or
// along its horizontal normal when none is given. The first and last
// vertices are doubled so that bands of one strip join by degenerate
// triangles.
void append_band(float width, std::vector<float>& vertices, const std::vector<glm::vec3>& points,
                 const glm::vec4& inner, const glm::vec4& outer,
                 const std::optional<glm::vec3>& direction);

class AnnotationQueue;

// Queues the dimension of a measured edge of the plan, from `a` to `b` at
// their own height: its length in the user's units, set off a little above
// the edge, in the scene's layer. Style 1 shows the text on a white backing.
void push_edge_cotation(AnnotationQueue& queue, const glm::vec3& a, const glm::vec3& b, int style);

// The furniture nodes under a node (itself included), depth first.
std::vector<vistra::scene::SceneNode*> collect_furniture_nodes(vistra::scene::SceneNode* node);

#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"

template <class Each>
void for_each_submitted_part(vistra::pipeline::Model& model, const ModelSubmission& submission, Each&& each) {
  const vistra::pipeline::Mesh* mesh = model.get_mesh();
  if (!mesh || !mesh->get_vertex_buffer()) return;
  for (std::size_t i = 0; i < model.get_submesh_count(); ++i) {
    vistra::pipeline::Submesh& part = model.get_submesh(i);
    if (vistra::pipeline::Material* material = submitted_material(part, submission)) each(part, *material);
  }
}
