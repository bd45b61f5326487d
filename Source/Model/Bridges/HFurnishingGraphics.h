#pragma once
// A furnishing's (or opening's) link to its scene node, which holds the model,
// the materials and the hidden flag.
#include <memory>
#include <vector>

#include "Model/Bridges/PlanNodes.h"
#include "Model/Bridges/SceneRoots.h"

class HFurnishingGraphics {
 public:
  HFurnishingGraphics(ISceneRoot* root, vault::HFurnishing& furnishing,
                      const Object3DMetaData* record);
  ~HFurnishingGraphics();
  HFurnishingGraphics(const HFurnishingGraphics&) = delete;
  HFurnishingGraphics& operator=(const HFurnishingGraphics&) = delete;

  void load_model();
  void set_position(const glm::vec3& position);
  void set_angle(float degrees);
  void set_scale(const glm::vec3& scale);
  void set_orientation(bool orientation);
  void set_reversed(bool reversed);
  void set_hidden(bool hidden);
  bool is_hidden() const;
  std::vector<glm::vec3> footprint_corners() const;
  PlanBox plan_bounds() const;
  PlanBox model_bounds() const;
  void set_metadata(const Object3DMetaData* record);
  void set_materials(const MaterialList& materials);
  MaterialList materials() const;
  // No node, no materials: the list stays empty.
  std::uint64_t materials_revision() const { return m_node ? m_node->materials_revision() : 0; }

  IFurnitureNode* node() const { return m_node.get(); }

 private:
  std::unique_ptr<IFurnitureNode> m_node;
  bool m_hidden = false;  // kept when there is no node
};

std::unique_ptr<HFurnishingGraphics> create_furnishing_graphics(SceneRootSlot& root,
                                                                vault::HFurnishing& furnishing,
                                                                const Object3DMetaData* record);
