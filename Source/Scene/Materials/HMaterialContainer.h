#pragma once
// A node's part materials registered by name: where a loaded plan's material
// list is applied, where the list to save is read, and where texture
// painting finds the material of a named part. The materials belong to the
// node; names may hold any byte (wall cap parts end in a raw byte that can
// be 0), so they stay std::string throughout.
#include <cstdint>
#include <map>
#include <string>

#include "Model/Bridges/PlanNodes.h"

namespace vistra::pipeline {
class Material;
}

class HMaterialContainer {
 public:
  // Replaces the material registered under the name.
  void add_material(const std::string& name, vistra::pipeline::Material* material);
  void clear() {
    m_materials.clear();
    m_revision = fresh_materials_revision();
  }
  bool empty() const { return m_materials.empty(); }
  // Changes whenever a material is registered, the container cleared or a
  // list applied.
  std::uint64_t revision() const { return m_revision; }
  // Null when the name is not registered.
  vistra::pipeline::Material* material(const std::string& name) const;
  bool holds(const std::string& name) const { return m_materials.count(name) != 0; }

  // Each (name, file) in order puts the file's texture in slot 0 of the
  // named material; unknown names, null materials and empty files change
  // nothing.
  void apply_list(const MaterialList& list);
  // (name, path of the slot-0 texture or empty) for every name, in name
  // order.
  MaterialList to_list() const;

 private:
  std::map<std::string, vistra::pipeline::Material*> m_materials;
  std::uint64_t m_revision = fresh_materials_revision();
};

// The revision of what merged_material_list gives: the container's and that
// of the pending list, whichever changed last.
inline std::uint64_t merged_materials_revision(const HMaterialContainer& container,
                                               std::uint64_t pending_revision) {
  return container.revision() > pending_revision ? container.revision() : pending_revision;
}

// What a node saves: its container's list, with every pending entry that
// has not been applied yet (a list received before the node's materials
// existed, or kept over a release) in place of the container's.
MaterialList merged_material_list(const HMaterialContainer& container, const MaterialList& pending);
