#pragma once
// Wavefront MTL material libraries.
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "Engine/pipeline/BaseParser.h"

namespace vistra::pipeline {

class Material;

// Every number starts at 0 and every string empty: a material without a "d"
// line has opacity 0.
struct MtlMaterial {
  std::string name;
  float ns = 0.0f;
  float ni = 0.0f;
  float d = 0.0f;
  float tr = 0.0f;
  glm::vec3 tf{0.0f};
  int illum = 0;
  glm::vec3 ka{0.0f};
  glm::vec3 kd{0.0f};
  glm::vec3 ks{0.0f};
  glm::vec3 ke{0.0f};
  std::string map_ka;
  std::string map_kd;
  std::string map_d;
};

class MtlParser : public BaseParser {
 public:
  explicit MtlParser(std::string_view text);
  explicit MtlParser(const char* text);

  // In file order.
  const std::vector<MtlMaterial>& get_materials() const { return m_materials; }

 private:
  void parse();
  bool parse_property(MtlMaterial& material);

  std::vector<MtlMaterial> m_materials;
};

// Fills an engine material from an MTL one. A material named "boolean" (the
// volume an opening cuts out of its wall) is double-sided, clockwise and never
// picked; a see-through map or an opacity below 1 blends. A diffuse map turns
// the colour white and, when it has an extension, fills texture slot 0 from
// "Data//Textures//PVR//".
void apply_mtl_material(const MtlMaterial& mtl, Material& material);

}  // namespace vistra::pipeline
