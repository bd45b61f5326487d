/*
 * Keeps a name-to-material-pointer map and a revision that takes a fresh value from
 * `fresh_materials_revision` on every change. `apply_list` finds each target through `material()`,
 * so every applied entry counts as a hand-out. `to_list` reads back slot-0 texture paths, and
 * `merged_material_list` lays a pending list over that.
 */
#include "Scene/Materials/HMaterialContainer.h"

#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Engine/scene/Pickable.h"

using vistra::pipeline::Material;

void HMaterialContainer::add_material(const std::string& name, Material* material) {
  // Overwrites any pointer already under the name; the container never deletes what it points to.
  m_materials[name] = material;
  m_revision = fresh_materials_revision();
}

Material* HMaterialContainer::material(const std::string& name) const {
  auto it = m_materials.find(name);
  if (it == m_materials.end()) return nullptr;
  // Counted on every successful lookup, including those made by `apply_list`.
  vistra::scene::note_material_handed_out();
  return it->second;
}

void HMaterialContainer::apply_list(const MaterialList& list) {
  // The revision changes even when the list is empty or matches no name.
  m_revision = fresh_materials_revision();
  for (const auto& [name, file] : list) {
    Material* target = material(name);
    if (!target || file.empty()) continue;
    target->set_texture(0, vistra::pipeline::texture_from_path(file.c_str()));
  }
}

MaterialList HMaterialContainer::to_list() const {
  MaterialList list;
  list.reserve(m_materials.size());
  for (const auto& [name, material] : m_materials) {
    const vistra::pipeline::Texture* texture = material ? material->get_texture(0) : nullptr;
    list.emplace_back(name, texture ? texture->get_path() : std::string());
  }
  return list;
}

// Example: container {a: x.png, b: ""} and pending {b: y.png, c: ""} give {a: x.png, b: y.png, c:
// ""}, in name order through std::map.
MaterialList merged_material_list(const HMaterialContainer& container,
                                  const MaterialList& pending) {
  std::map<std::string, std::string> merged;
  for (auto& [name, file] : container.to_list()) merged[name] = file;
  for (const auto& [name, file] : pending) {
    // An empty pending file only adds a name the container lacks; it never blanks a texture the
    // container has.
    if (!file.empty() || !merged.count(name)) merged[name] = file;
  }
  return MaterialList(merged.begin(), merged.end());
}
