#pragma once
// The scene node of one plan wall: its 3D model (faces, top and end caps,
// with the holes of its doors and windows), its plan-view halo and drop
// shadow, its dimension lines, its look in each selection state, its picks
// and its drawing in the PDF plan. The wall's graphics bridge owns it and
// pushes the wall's geometry into it; the node rebuilds what it draws only
// in prepare, when something changed.
//
// Coordinates are the scene's: a plan point (x, y) is the ground point
// (x, -y) of the X-Z plane and the scene point (x, h, -y) at height h.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ModelGeometry.h"
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Model/Bridges/PlanNodes.h"
#include "Model/Identity/Selection.h"
#include "Scene/Materials/HMaterialContainer.h"
#include "Scene/Nodes/HNodeBatches.h"
#include "Scene/Nodes/NodeHelpers.h"

namespace vault {
class HWall;
}
namespace vistra::pipeline {
struct MeshShape;
}
class HArrowDummyNode;
class HFurnitureNode;
class HPointNode;
struct BooleanVolume;

class HWallNode : public vistra::scene::SceneNode,
                  public vistra::pipeline::IVisual,
                  public toolbox::meta::NonCopyable,
                  public Selection::IObserver,
                  public vistra::scene::IPickableSelector,
                  public IWallNode,
                  public vistra::scene::IFramedWall,
                  public IBatched {
 public:
  // A segment on the ground (scene X, Z), oriented.
  struct GroundSegment {
    glm::vec2 m_start{0.0f};
    glm::vec2 m_end{0.0f};
  };

  // Registers on the wall's selection; makes the two end-point nodes. The
  // two arrow handles are made when first needed (children only while they
  // are).
  explicit HWallNode(Selection& wall);
  ~HWallNode() override;

  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }
  vistra::pipeline::IVisual* get_visual() override { return this; }
  // The wall with its outline, dimension lines and end points; none while
  // it is selected (its handles reach further).
  bool get_cull_box(vistra::pipeline::AABox& box) const override;

  // What the plan model pushes.
  void set_geometry(const glm::vec2& front, const glm::vec2& back, const vault::Segment2& face_a,
                    const vault::Segment2& face_b, const std::vector<vault::Segment2>& front_cap,
                    const std::vector<vault::Segment2>& back_cap, float width) override;
  // A hidden wall: its axis only, drawn dashed.
  void set_temporary_geometry(const glm::vec2& front, const glm::vec2& back) override;
  void set_hidden_geometry(const glm::vec2& front, const glm::vec2& back) { set_temporary_geometry(front, back); }
  void set_height(float height) override;
  void attach_front_point(Selection& point) override;
  void attach_back_point(Selection& point) override;
  // Applied to the part materials when they exist (at the next mesh build).
  void set_materials(const MaterialList& materials) override;
  // The part materials' textures, with any list not applied yet.
  MaterialList materials() const override;
  std::uint64_t materials_revision() const override {
    return merged_materials_revision(m_material_container, m_pending_revision);
  }

  // What framing and picking read.
  vistra::pipeline::AABox world_bounds() const override;
  std::vector<glm::vec3> bounding_corners() const override;
  void show_template_opening(vistra::scene::SceneNode* opening) override;

  // Drawing.
  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  // Frees the meshes and the textures made through the renderer (painted
  // materials are kept by name and come back at the next prepare).
  void release(vistra::hal::Renderer* renderer) override;
  // The model and bands, out of view; painted parts keep their materials.
  bool drop_meshes() override;
  void render(vistra::pipeline::Pipeline* pipeline) override;
  void draw_pdf(bool debug) override;

  void on_selection_state(int state) override;
  bool pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool plan_mode) override;

  // The mesh and its parts (also for tests and painting).
  const vistra::pipeline::AABox& bounds() const { return m_bounds; }
  vistra::pipeline::Model* model() const { return m_model.get(); }
  vistra::pipeline::Mesh* halo_mesh() const { return m_halo_mesh.get(); }
  vistra::pipeline::Mesh* shadow_mesh() const { return m_shadow_mesh.get(); }
  PartMaterials& part_materials() { return m_part_materials; }
  HMaterialContainer& material_container() { return m_material_container; }
  // The part's material, made on first use with the wall's default look.
  vistra::pipeline::Material& part_material(const std::string& name);
  int build_count() const { return m_build_count; }
  // The streams the model was made of, in world space (what batches copy).
  const vistra::pipeline::ModelGeometry* geometry() const { return m_geometry.get(); }
  // Whether the next main-view prepare for the pipeline rebuilds the model.
  bool rebuild_due(const vistra::pipeline::Pipeline* pipeline) const;

  // What the batches draw of it.
  bool batch_pieces(vistra::pipeline::Pipeline& pipeline, std::vector<BatchPiece>& out) override;
  int batch_build() const override { return m_build_count + m_band_builds; }
  const vistra::scene::SceneNode* batch_root() const override { return get_root(); }
  vistra::pipeline::AABox batch_bounds() const override { return m_bounds; }
  void on_change() override { HNodeBatches::walls().changed(*this); }

  vault::HWall* wall() const { return m_wall; }
  bool is_hidden() const { return m_hidden; }
  float height() const { return m_height; }
  float width() const { return m_width; }
  float length() const { return m_length; }
  int state() const { return m_state; }
  const GroundSegment& face_a() const { return m_face_a; }
  const GroundSegment& face_b() const { return m_face_b; }
  HPointNode* front_point() const { return m_front_point.get(); }
  HPointNode* back_point() const { return m_back_point.get(); }
  // Null until the wall was first edited by its arrows.
  HArrowDummyNode* front_arrow() const { return m_front_arrow.get(); }
  HArrowDummyNode* back_arrow() const { return m_back_arrow.get(); }

  // The hole an opening's cut volume makes in a face (or, with its own
  // footprint, in the top); false for a volume of fewer than four points.
  bool cut_opening(const BooleanVolume& volume, const vistra::pipeline::MeshShape& face,
                   vistra::pipeline::MeshShape& out, float stretch) const;

 private:
  struct Looks;
  static Looks& looks();
  static void hold_looks();
  static void drop_looks();

  void build_mesh();
  void build_halo();
  void build_shadow();
  std::vector<const BooleanVolume*> opening_cutouts() const;
  // The nodes of the wall's openings, in the wall's order.
  std::vector<HFurnitureNode*> opening_nodes() const;
  // The world box follows the geometry at once, not only when the mesh is
  // rebuilt: framing and shadow fitting read it before the main view draws.
  void update_bounds();
  void update_pick_box();
  // Triangle picks in full 3D, the node's own elsewhere.
  void update_selector();
  // The arrow handles follow the wall once they exist.
  void place_arrows();
  void rebuild_for_ratio();
  // Whether the shadow pass builds the model: one never built, and one
  // built in the plan look that the 3D look cuts otherwise.
  bool shadow_rebuild_due() const;
  // Whether the plan and 3D looks differ (holes cut by openings).
  bool look_follows_ratio() const;
  void apply_pending_materials();
  void make_preview_parts();
  void show_point_handles(bool visible);
  // The model's submission in a render kind and the pipeline's view.
  ModelSubmission body_submission(const vistra::pipeline::Pipeline& pipeline, int kind);
  void queue_annotations(vistra::pipeline::Pipeline& pipeline, bool has_model);
  void submit_band(vistra::pipeline::Pipeline& pipeline, vistra::pipeline::Mesh& mesh, float height,
                   vistra::pipeline::Material& material);
  float arrow_angle() const;

  glm::vec2 m_front_2d{0.0f};
  glm::vec2 m_back_2d{0.0f};
  GroundSegment m_face_a;
  GroundSegment m_face_b;
  std::vector<GroundSegment> m_front_cap;
  std::vector<GroundSegment> m_back_cap;
  glm::vec3 m_front{0.0f};
  glm::vec3 m_back{0.0f};
  glm::vec3 m_face_a_start{0.0f};
  glm::vec3 m_face_a_end{0.0f};
  glm::vec3 m_face_b_start{0.0f};
  glm::vec3 m_face_b_end{0.0f};
  std::vector<glm::vec3> m_front_cap_points;
  std::vector<glm::vec3> m_back_cap_points;
  float m_height = 0.0f;
  float m_length = 0.0f;
  float m_width = 0.0f;
  vistra::pipeline::AABox m_bounds{glm::vec3(0.0f)};
  float m_built_plan_ratio = 0.0f;
  float m_plan_ratio = 0.0f;
  bool m_dirty = true;
  std::unique_ptr<vistra::pipeline::Mesh> m_halo_mesh;
  std::unique_ptr<vistra::pipeline::Mesh> m_shadow_mesh;
  // The bands' strips, for the batches.
  std::vector<float> m_halo_vertices;
  std::vector<float> m_shadow_vertices;
  int m_band_builds = 0;
  std::shared_ptr<vistra::pipeline::Model> m_model;
  std::shared_ptr<const vistra::pipeline::ModelGeometry> m_geometry;
  vistra::pipeline::ModelSelector m_model_selector;
  PartMaterials m_part_materials;
  HMaterialContainer m_material_container;
  MaterialList m_pending_materials;
  std::uint64_t m_pending_revision = fresh_materials_revision();
  glm::mat4 m_top_placement{1.0f};
  glm::mat4 m_face_a_placement{1.0f};
  glm::mat4 m_face_b_placement{1.0f};
  vistra::hal::Renderer* m_renderer = nullptr;
  Selection* m_selection;
  vault::HWall* m_wall;
  vistra::scene::SelectionPickable m_pickable;
  int m_state = 0;
  bool m_hidden = false;
  std::unique_ptr<HPointNode> m_front_point;
  std::unique_ptr<HPointNode> m_back_point;
  // Whether the end points' markers were last shown (1) or hidden (0).
  int m_handles_shown = -1;
  PartMaterials m_preview_parts;
  std::unique_ptr<HArrowDummyNode> m_front_arrow;
  std::unique_ptr<HArrowDummyNode> m_back_arrow;
  vistra::scene::SceneNode* m_preview_opening = nullptr;
  int m_build_count = 0;
};
