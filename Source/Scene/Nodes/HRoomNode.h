#pragma once
// The scene node of one room: its floor and ceiling, the soft band along
// the inside of its walls in the plan view, its name and area, the lengths
// of its inner sides, its selection as a tint of the floor, and its entry in
// the PDF plan. Picked through its floor, and through its ceiling node while
// the camera is inside the room.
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
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Model/Bridges/PlanNodes.h"
#include "Model/Identity/Selection.h"
#include "Scene/Materials/HMaterialContainer.h"
#include "Scene/Nodes/HNodeBatches.h"
#include "Scene/Nodes/NodeHelpers.h"

namespace vault {
class HRoom;
}
class AnnotationQueue;
class HCeilingNode;

class HRoomNode : public vistra::scene::SceneNode,
                  public vistra::pipeline::IVisual,
                  public toolbox::meta::NonCopyable,
                  public Selection::IObserver,
                  public IRoomNode,
                  public IBatched {
 public:
  // Registers on the room's selection and makes its ceiling node.
  explicit HRoomNode(Selection& room);
  ~HRoomNode() override;

  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }
  vistra::pipeline::IVisual* get_visual() override { return this; }
  // The floor up to the ceiling with the reach of its labels; none while
  // the room is selected (its name may change) or has no floor.
  bool get_cull_box(vistra::pipeline::AABox& box) const override;

  // Plan points; the winding says which way round the outlines run.
  void set_floor_outline(const std::vector<glm::vec2>& outline, const glm::vec2& anchor, int winding) override;
  void set_border_outline(const std::vector<glm::vec2>& outline) override;
  void set_materials(const MaterialList& materials) override;
  MaterialList materials() const override;
  std::uint64_t materials_revision() const override {
    return merged_materials_revision(m_material_container, m_pending_revision);
  }

  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  // Frees the meshes and textures; painted materials come back at the next
  // prepare.
  void release(vistra::hal::Renderer* renderer) override;
  // The floor, ceiling and border, out of view; materials are kept.
  bool drop_meshes() override;
  void render(vistra::pipeline::Pipeline* pipeline) override;
  void draw_pdf(bool debug) override;
  void on_selection_state(int state) override;

  const vistra::pipeline::AABox& bounds() const { return m_bounds; }
  vistra::pipeline::Model* floor_model() const { return m_floor_model.get(); }
  vistra::pipeline::Model* ceiling_model() const { return m_ceiling_model.get(); }
  vistra::pipeline::Mesh* border_mesh() const { return m_border_mesh.get(); }
  HCeilingNode* ceiling() const { return m_ceiling.get(); }
  PartMaterials& part_materials() { return m_part_materials; }
  HMaterialContainer& material_container() { return m_material_container; }
  float height() const { return m_height; }
  vault::HRoom* room() const { return m_room; }
  const glm::vec3& label_anchor() const { return m_label_anchor; }
  const std::vector<glm::vec3>& border_points() const { return m_border_points; }

  // What the batches draw of it: the floor, the ceiling and the band.
  bool batch_pieces(vistra::pipeline::Pipeline& pipeline, std::vector<BatchPiece>& out) override;
  int batch_build() const override { return m_build_count; }
  const vistra::scene::SceneNode* batch_root() const override { return get_root(); }
  vistra::pipeline::AABox batch_bounds() const override { return m_bounds; }
  // The ceiling shows by the walls around, which do not tell the room.
  bool batch_unchanged() const override { return !m_ceiling_model || ceiling_shown() == m_batched_ceiling; }
  void on_change() override { HNodeBatches::rooms().changed(*this); }

 private:
  struct Looks;
  static Looks& looks();

  void make_materials();
  void build_meshes();
  void apply_floor_tint();
  // In a render kind and the pipeline's view.
  ModelSubmission floor_submission(const vistra::pipeline::Pipeline& pipeline, int kind);
  ModelSubmission ceiling_submission();
  bool ceiling_shown() const;
  void queue_annotations(float height);
  // The caret and the selection in the label of a name being typed.
  void queue_name_caret(AnnotationQueue& queue, const glm::mat4& placement);
  void measure_label_reach(AnnotationQueue& queue);

  std::vector<glm::vec2> m_floor_outline;
  int m_winding = 0;
  glm::vec3 m_label_anchor{0.0f};
  std::vector<glm::vec3> m_floor_points;
  std::vector<glm::vec3> m_border_points;
  float m_height = 2.5f;
  // How far the name and area labels reach from their anchor, as last
  // measured; a guess before the first.
  float m_label_reach = 3.0f;
  bool m_measured = false;
  std::string m_measured_name;
  float m_measured_area = 0.0f;
  bool m_dirty = true;
  std::unique_ptr<vistra::pipeline::Mesh> m_border_mesh;
  // The band's strip, for the batches.
  std::vector<float> m_border_vertices;
  vistra::pipeline::AABox m_bounds{glm::vec3(0.0f)};
  Selection* m_selection;
  vault::HRoom* m_room;
  std::shared_ptr<vistra::pipeline::Model> m_ceiling_model;
  std::shared_ptr<vistra::pipeline::Model> m_floor_model;
  // The streams both models were made of (the ceiling's only part is named
  // apart), for the batches.
  std::shared_ptr<const vistra::pipeline::ModelGeometry> m_geometry;
  int m_build_count = 0;
  // Whether the pieces last given held the ceiling.
  bool m_batched_ceiling = false;
  PartMaterials m_part_materials;
  HMaterialContainer m_material_container;
  MaterialList m_pending_materials;
  std::uint64_t m_pending_revision = fresh_materials_revision();
  vistra::pipeline::ModelSelector m_model_selector;
  vistra::scene::SelectionPickable m_pickable;
  int m_state = 0;
  std::unique_ptr<HCeilingNode> m_ceiling;
  vistra::hal::Renderer* m_renderer = nullptr;
  PartMaterials m_preview_parts;
};
