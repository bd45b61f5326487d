/*
 * Links a furnishing to a scene node: the constructor asks the installed node factory for a node
 * and hangs it under the scene root. Every other method forwards to that node. Without a factory
 * there is no node, so setters do nothing and getters return empty values. The exception is the
 * hidden flag, which is also kept locally.
 */
#include "Model/Bridges/HFurnishingGraphics.h"

HFurnishingGraphics::HFurnishingGraphics(ISceneRoot* root, vault::HFurnishing& furnishing,
                                         const Object3DMetaData* record) {
  if (IPlanNodeFactory* factory = PlanNodeFactorySlot::current()) {
    // The guard lives only for the factory call that makes the node.
    const NodeBeingMade making;
    m_node = factory->make_furniture_node(furnishing, record);
  }
  // The node is attached only when there is both a root and a node; a node made without a root
  // stays unattached.
  if (root && m_node) root->add_child(*m_node);
}

HFurnishingGraphics::~HFurnishingGraphics() = default;

void HFurnishingGraphics::load_model() {
  if (m_node) m_node->load_model();
}

void HFurnishingGraphics::set_position(const glm::vec3& position) {
  if (m_node) m_node->set_position(position);
}

void HFurnishingGraphics::set_angle(float degrees) {
  if (m_node) m_node->set_angle(degrees);
}

void HFurnishingGraphics::set_scale(const glm::vec3& scale) {
  if (m_node) m_node->set_scale(scale);
}

void HFurnishingGraphics::set_orientation(bool orientation) {
  if (m_node) m_node->set_orientation(orientation);
}

void HFurnishingGraphics::set_reversed(bool reversed) {
  if (m_node) m_node->set_reversed(reversed);
}

void HFurnishingGraphics::set_hidden(bool hidden) {
  // Stored even when a node exists, so the flag is kept whether or not there is a node.
  m_hidden = hidden;
  if (m_node) m_node->set_hidden(hidden);
}

// A node's own answer wins over the local flag.
bool HFurnishingGraphics::is_hidden() const { return m_node ? m_node->is_hidden() : m_hidden; }

std::vector<glm::vec3> HFurnishingGraphics::footprint_corners() const {
  return m_node ? m_node->footprint_corners() : std::vector<glm::vec3>{};
}

PlanBox HFurnishingGraphics::plan_bounds() const { return m_node ? m_node->plan_bounds() : PlanBox{}; }

PlanBox HFurnishingGraphics::model_bounds() const { return m_node ? m_node->model_bounds() : PlanBox{}; }

void HFurnishingGraphics::set_metadata(const Object3DMetaData* record) {
  if (m_node) m_node->set_metadata(record);
}

void HFurnishingGraphics::set_materials(const MaterialList& materials) {
  if (m_node) m_node->set_materials(materials);
}

MaterialList HFurnishingGraphics::materials() const {
  return m_node ? m_node->materials() : MaterialList{};
}

std::unique_ptr<HFurnishingGraphics> create_furnishing_graphics(SceneRootSlot& root,
                                                                vault::HFurnishing& furnishing,
                                                                const Object3DMetaData* record) {
  // The slot's root may be null, in which case the node is made but never attached.
  return std::make_unique<HFurnishingGraphics>(root.root, furnishing, record);
}
