/*
 * Reads MTL text into one record per newmtl line, in file order, and maps a record onto an engine
 * material. Parsing runs once, in the constructor. Each item is tried in turn as a comment, a
 * newmtl, then the property rules, and the cursor is put back after every failed try. The first
 * item that matches nothing stops the parse with a warning, and the records read so far are kept.
 */
#include "Engine/pipeline/MtlParser.h"

#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/TextureFromPath.h"

namespace vistra::pipeline {

MtlParser::MtlParser(std::string_view text) : BaseParser(text) { parse(); }

// A null pointer reads as empty text.
MtlParser::MtlParser(const char* text)
    : MtlParser(text ? std::string_view(text) : std::string_view()) {}

void MtlParser::parse() {
  // Properties before the first "newmtl" have no record; they are read into
  // this one and dropped so the rest of the file still counts.
  MtlMaterial orphan;
  bool warned_orphan = false;
  std::string name;
  while (next_item()) {
    const char* item = m_cursor;
    if (match("#")) {
      skip_to_line_end();
      continue;
    }
    // A newmtl whose name can't be read falls through to the property rules.
    if (match("newmtl") && read_name(name)) {
      // Later properties go to this newest record. A repeated name makes a second record rather
      // than reopening the first.
      m_materials.emplace_back().name = name;
      continue;
    }
    m_cursor = item;
    MtlMaterial& target = m_materials.empty() ? orphan : m_materials.back();
    if (parse_property(target)) {
      // Only the first orphan property is reported; later ones are dropped silently.
      if (m_materials.empty() && !warned_orphan) {
        warn("property before any newmtl ignored");
        warned_orphan = true;
      }
      continue;
    }
    m_cursor = item;
    warn("parsing stopped at an unknown item");
    break;
  }
}

// The rules in their fixed order; a keyword whose value is missing falls
// through to the next rule.
bool MtlParser::parse_property(MtlMaterial& m) {
  const char* item = m_cursor;
  struct FloatRule {
    const char* keyword;
    float* value;
  };
  for (const FloatRule& rule : {FloatRule{"Ns", &m.ns}, FloatRule{"Ni", &m.ni},
                                FloatRule{"d", &m.d}, FloatRule{"Tr", &m.tr}}) {
    float value;
    if (match(rule.keyword) && read_float(value)) {
      *rule.value = value;
      return true;
    }
    // Each failed try puts the cursor back, so the next rule reads from the start of the item.
    m_cursor = item;
  }
  glm::vec3 v;
  if (match("Tf") && read_vec(&v.x, 3)) {
    m.tf = v;
    return true;
  }
  m_cursor = item;
  int illum;
  if (match("illum") && read_int(illum)) {
    m.illum = illum;
    return true;
  }
  m_cursor = item;
  struct VecRule {
    const char* keyword;
    glm::vec3* value;
  };
  for (const VecRule& rule : {VecRule{"Ka", &m.ka}, VecRule{"Kd", &m.kd}, VecRule{"Ks", &m.ks},
                              VecRule{"Ke", &m.ke}}) {
    if (match(rule.keyword) && read_vec(&v.x, 3)) {
      *rule.value = v;
      return true;
    }
    m_cursor = item;
  }
  struct NameRule {
    const char* keyword;
    std::string* value;
  };
  std::string name;
  for (const NameRule& rule : {NameRule{"map_Ka", &m.map_ka}, NameRule{"map_Kd", &m.map_kd},
                               NameRule{"map_d", &m.map_d}}) {
    if (match(rule.keyword) && read_name(name)) {
      *rule.value = name;
      return true;
    }
    m_cursor = item;
  }
  // No rule matched. parse() puts the cursor back and stops there.
  return false;
}

// Worked cases. With d 1 and no map_d, the material is opaque: no blending, depth write on, and
// pickable unless named "boolean". With d 0.5, it blends, depth write is off, and it is not
// pickable. With a map_d, it blends and is double-sided, and depth write stays on. A material with
// no d line has d 0, so it blends like the 0.5 case.
void apply_mtl_material(const MtlMaterial& mtl, Material& material) {
  const bool boolean = mtl.name == "boolean";
  const bool see_through = !mtl.map_d.empty();
  // Exact comparison: only a d of exactly 1 counts as opaque.
  const bool opaque = mtl.d == 1.0f && !see_through;
  material.set_diffuse_colour(glm::vec4(mtl.kd, mtl.d));
  material.set_specular_colour(mtl.ks);
  material.set_shininess(mtl.ns);
  material.set_blend(!opaque);
  material.set_double_sided(boolean || see_through);
  material.set_front_face_ccw(!boolean);
  material.set_depth_write(see_through || opaque);
  material.set_depth_test(true);
  material.set_pickable(opaque && !boolean);
  if (mtl.map_kd.empty()) return;
  // The alpha becomes 1 here, while the blend setting made above is kept.
  material.set_diffuse_colour(glm::vec4(1.0f));
  // A map name without a '.' keeps the white colour but loads no texture.
  if (mtl.map_kd.find('.') == std::string::npos) return;
  // If no texture comes back, slot 0 is left as it was.
  if (auto texture = texture_from_path(("Data//Textures//PVR//" + mtl.map_kd).c_str())) {
    material.set_texture(0, std::move(texture));
  }
}

}  // namespace vistra::pipeline
