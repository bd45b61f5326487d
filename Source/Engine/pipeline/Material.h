#pragma once
// Colours, texture slots and render flags carried from a model or a node to
// the appearances. Copied by value in model material maps.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <utility>
#include <vector>

#include "Engine/pipeline/MadeInOrder.h"

namespace vistra::pipeline {

class Texture;

class Material {
 public:
  // By slot, ascending. Flat: a plan has a material for every part of every
  // wall and room, most with two slots.
  using TextureSlots = std::vector<std::pair<int, std::shared_ptr<Texture>>>;

  Material() = default;
  ~Material() = default;
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;
  // Same look: every colour, flag and texture (by object) equal.
  bool operator==(const Material&) const = default;

  // Puts the texture in the slot, releasing what was there.
  void set_texture(int slot, std::shared_ptr<Texture> texture);
  const TextureSlots& get_textures() const { return m_textures; }
  // The texture in the slot, or null.
  Texture* get_texture(int slot) const;

  const glm::vec4& get_diffuse_colour() const { return m_diffuse_colour; }
  void set_diffuse_colour(const glm::vec4& colour) { m_diffuse_colour = colour; }
  const glm::vec4& get_diffuse_colour1() const { return m_diffuse_colour1; }
  void set_diffuse_colour1(const glm::vec4& colour) { m_diffuse_colour1 = colour; }
  const glm::vec3& get_specular_colour() const { return m_specular_colour; }
  void set_specular_colour(const glm::vec3& colour) { m_specular_colour = colour; }
  float get_shininess() const { return m_shininess; }
  void set_shininess(float shininess) { m_shininess = shininess; }
  bool get_blend() const { return m_blend; }
  void set_blend(bool on) { m_blend = on; }
  bool get_depth_test() const { return m_depth_test; }
  void set_depth_test(bool on) { m_depth_test = on; }
  bool get_depth_write() const { return m_depth_write; }
  void set_depth_write(bool on) { m_depth_write = on; }
  bool get_front_face_ccw() const { return m_front_face_ccw; }
  void set_front_face_ccw(bool on) { m_front_face_ccw = on; }
  bool get_double_sided() const { return m_double_sided; }
  void set_double_sided(bool on) { m_double_sided = on; }
  bool get_pickable() const { return m_pickable; }
  void set_pickable(bool on) { m_pickable = on; }
  bool get_selected() const { return m_selected; }
  void set_selected(bool on) { m_selected = on; }
  bool get_invisible() const { return m_invisible; }
  void set_invisible(bool on) { m_invisible = on; }
  float get_shadow_intensity() const { return m_shadow_intensity; }
  void set_shadow_intensity(float intensity) { m_shadow_intensity = intensity; }
  bool get_cull_front() const { return m_cull_front; }
  void set_cull_front(bool on) { m_cull_front = on; }
  // Where the material comes in the order materials were made.
  std::uint32_t get_sequence() const { return m_made.number(); }

 private:
  TextureSlots m_textures;
  glm::vec4 m_diffuse_colour{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 m_diffuse_colour1{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec3 m_specular_colour{0.0f, 0.0f, 0.0f};
  float m_shininess = 1.0f;
  bool m_blend = false;
  bool m_depth_test = true;
  bool m_depth_write = true;
  bool m_front_face_ccw = true;
  bool m_double_sided = false;
  bool m_pickable = true;
  bool m_selected = false;
  bool m_invisible = false;
  float m_shadow_intensity = 1.0f;
  bool m_cull_front = false;
  MadeInOrder m_made;
};

}  // namespace vistra::pipeline
