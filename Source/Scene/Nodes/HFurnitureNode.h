#pragma once
// The scene node of one placed catalogue object: a piece of furniture or an
// opening (door, window) set in a wall. Its graphics bridge makes it and
// forwards every edit of the plan object; the node loads the model through
// the process-wide model cache, draws with its own copies of the model's
// materials, keeps the boxes that picking, framing and the wall cut-outs
// need, and owns the handles the editing operators grab. An opening's
// "boolean" volume is what its wall cuts out.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Model/Bridges/PlanNodes.h"
#include "Model/Identity/Selection.h"
#include "Scene/Materials/HMaterialContainer.h"
#include "Scene/Nodes/HNodeBatches.h"

class HArrowDummyNode;
class HRotationDummyNode;
class HMoveDummyNode;

namespace vault {
class HFurnishing;
class HWall;
}  // namespace vault

namespace vistra::pipeline {
class Model;
}

// The points of an opening model's "boolean" group (model coordinates, in
// index order, the first repeated at the end), their box and the node
// matrix of the last transform update. Walls cut their holes with it.
struct BooleanVolume {
  std::vector<glm::vec3> m_points;
  glm::mat4 m_matrix{1.0f};
  glm::vec3 m_min{0.0f};
  glm::vec3 m_max{0.0f};
};

// The volume of the model text's "boolean" group; null when there is none or
// when its faces use positions the text does not have.
std::unique_ptr<BooleanVolume> read_boolean_volume(const std::string& obj_text);

class HFurnitureNode : public vistra::scene::SceneNode,
                       public toolbox::meta::NonCopyable,
                       public vistra::pipeline::IVisual,
                       public Selection::IObserver,
                       public vistra::scene::IPickableSelector,
                       public IFurnitureNode,
                       public vistra::scene::IFramedFurnishing,
                       public IBatched {
 public:
  static constexpr const char* k_node_name = "HFurnitureNode";
  using MaterialMap = std::map<std::string, vistra::pipeline::Material>;

  // Registers on the plan object's selection for the node's whole life and
  // reads the boolean volume; the model itself is loaded on first use.
  HFurnitureNode(vault::HFurnishing* furnishing, const Object3DMetaData* record);
  ~HFurnitureNode() override;

  // Plan-object edits (plan coordinates: x, y, height; z is vertical).
  void set_position(const glm::vec3& position) override;
  void set_angle(float degrees) override;
  void set_scale(const glm::vec3& scale) override;
  void set_orientation(bool orientation) override;
  void set_reversed(bool reversed) override;
  void load_model() override;
  void set_metadata(const Object3DMetaData* record) override;
  void set_materials(const MaterialList& materials) override;
  MaterialList materials() const override;
  void set_hidden(bool hidden) override {
    m_hidden = hidden;
    note_change();
  }
  bool is_hidden() const override { return m_hidden; }

  // Queries (plan coordinates unless said otherwise).
  std::vector<glm::vec3> footprint_corners() const override;
  PlanBox plan_bounds() const override;
  PlanBox model_bounds() const override;
  // World corners of the placed model box; none without a model.
  std::vector<glm::vec3> bounding_corners() const override;
  vistra::pipeline::AABox world_bounds() const override;
  bool is_invisible_opening() const override;
  vistra::scene::SceneNode* host_wall_node() const override;
  std::string catalogue_name() const override;
  glm::vec3 node_position() const override { return m_position; }
  vault::HFurnishing* furnishing() const { return m_furnishing; }
  const Object3DMetaData* record() const { return m_record; }
  bool is_opening() const;
  // The wall an opening sits on; null for furniture.
  vault::HWall* wall() const;

  // Null when there is no cut-out volume (or it was released).
  const BooleanVolume* boolean_volume() const { return m_boolean.get(); }
  const std::shared_ptr<vistra::pipeline::Model>& model() const { return m_model; }
  const MaterialMap& own_materials() const { return m_materials; }
  MaterialMap& own_materials() { return m_materials; }
  HMaterialContainer& material_container() { return m_container; }
  const MaterialMap& thumbnail_materials() const { return m_thumbnail_materials; }
  const vistra::pipeline::AABox& local_box() const { return m_local_box; }
  const vistra::pipeline::AABox& world_box() const { return m_world_box; }
  const glm::mat4& node_matrix() const { return m_matrix; }
  const glm::vec3& world_scale() const { return m_scale; }
  float angle() const { return m_angle; }
  bool orientation() const { return m_orientation; }
  bool reversed() const { return m_reversed; }
  int selection_state() const { return m_state; }
  int scale_handle_count() const { return m_scale_handle_count; }
  // Arrow slots: the scale handles first (6, 9, 8, 11, then 7, 10 for
  // furniture), then the move handles 12 and 13.
  HArrowDummyNode* arrow(int pick_type) const;
  HRotationDummyNode* rotation_handle(int index) const { return m_rotation[static_cast<std::size_t>(index)].get(); }
  HMoveDummyNode* move_marker() const { return m_marker.get(); }

  // Scene node and visual.
  vistra::scene::IPickable* get_pickable() override;
  vistra::pipeline::IVisual* get_visual() override { return this; }
  // The placed model with an opening's swings and footprint; none while
  // the object is selected (its handles and dimensions reach further) or
  // has no model box yet.
  bool get_cull_box(vistra::pipeline::AABox& box) const override;
  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  // Lets go of the model and the material copies (GPU data of the renderer
  // going away); the boxes, the boolean volume and the user's material list
  // stay, and the next prepare loads the model again.
  void release(vistra::hal::Renderer* renderer) override;
  void render(vistra::pipeline::Pipeline* pipeline) override;
  void draw_pdf(bool object_ids) override;
  void on_selection_state(int state) override;
  // The box test an opening is picked with in plan view: the ray against
  // the placed local box.
  bool pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool plan_mode) override;

  // What the batches draw of it: its model's parts placed in the world,
  // while none of them blends (translucent parts keep their drawing order).
  bool batch_pieces(vistra::pipeline::Pipeline& pipeline, std::vector<BatchPiece>& out) override;
  int batch_build() const override { return m_batch_builds; }
  const vistra::scene::SceneNode* batch_root() const override { return get_root(); }
  vistra::pipeline::AABox batch_bounds() const override { return m_world_box; }
  void on_change() override {
    ++m_batch_builds;
    HNodeBatches::furniture().changed(*this);
  }

 private:
  void update_transform();
  void apply_material_flags();
  bool raised_or_opening() const;
  void attach(vistra::scene::SceneNode* handle);
  void detach(vistra::scene::SceneNode* handle);
  std::array<glm::vec3, 8> placed_corners() const;
  void render_annotations(vistra::pipeline::Pipeline* pipeline, float ratio);
  void push_furniture_dimensions(float ratio);
  void push_opening_dimensions(vistra::pipeline::Pipeline* pipeline, const std::array<glm::vec3, 8>& corners);
  // How the model is submitted in a view of this render kind (the main
  // view, a thumbnail, a template), whatever kind the node draws now.
  ModelSubmission view_submission(const vistra::pipeline::Pipeline& pipeline, int kind);

  vistra::scene::SelectionPickable m_pickable;
  int m_state = 0;
  bool m_hidden = false;
  vault::HFurnishing* m_furnishing;
  std::shared_ptr<vistra::pipeline::Model> m_model;
  // The model's box, kept over a release so that the plan model's queries
  // still answer while the model itself is not held.
  std::optional<vistra::pipeline::AABox> m_model_box;
  vistra::pipeline::ModelSelector m_selector;
  MaterialMap m_materials;
  HMaterialContainer m_container;
  // A material list that arrived before the model, applied once it is loaded.
  MaterialList m_pending_materials;
  std::unique_ptr<BooleanVolume> m_boolean;
  vistra::pipeline::AABox m_local_box{glm::vec3(0.0f)};
  vistra::pipeline::AABox m_world_box{glm::vec3(0.0f)};
  glm::mat4 m_matrix{1.0f};
  glm::vec3 m_position{0.0f};
  glm::vec3 m_scale{1.0f};
  float m_angle = 0.0f;
  bool m_orientation = false;
  bool m_reversed = false;
  std::array<std::unique_ptr<HRotationDummyNode>, 2> m_rotation;
  std::array<std::unique_ptr<HArrowDummyNode>, 8> m_arrows;
  int m_scale_handle_count = 6;
  std::unique_ptr<HMoveDummyNode> m_marker;
  const Object3DMetaData* m_record;
  MaterialMap m_thumbnail_materials;
  // Grows with every change of what it draws (placement, model, looks).
  int m_batch_builds = 0;
};
