#pragma once
// Label texts as one textured quad per character, cut from a font's glyph
// atlas. Every label of a frame goes into one stream of vertices, drawn
// from as many buffers as it fills (one draw item each): however many
// labels a plan shows, none is dropped. A line feed starts a new line.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Engine/pipeline/Material.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Scene/Annotations/AnnotationVertex.h"

enum class TechniqueId : int;
namespace vistra::hal {
class Renderer;
struct VertexBuffer;
struct Texture2D;
}  // namespace vistra::hal

namespace vistra::pipeline {
class Font;
class Pipeline;
}  // namespace vistra::pipeline

class TextMesh : public toolbox::meta::NonCopyable {
 public:
  // Buffers of room for `capacity` quads each; a glyph is its atlas
  // rectangle times `glyph_scale` in world units. The font is not owned and
  // must outlive the mesh; so must the renderer.
  TextMesh(vistra::hal::Renderer* renderer, vistra::pipeline::Font* font, int capacity, float glyph_scale);
  ~TextMesh();

  // Width: the longest run since the last line feed; height: the last
  // glyph's height plus that of every line feed. (0, 0) for no text.
  glm::vec2 measure(const std::u16string& text);
  // Appends the text's quads mapped by the placement; `w` is written as
  // every position's fourth component. With `halo`, each glyph's halo quad
  // (its quad grown by the atlas's halo radius) in white (black behind a
  // light text) goes under every text of the frame.
  void add_text(const std::u16string& text, const glm::mat4& placement, const glm::vec4& colour, float w,
                bool halo = false);
  // Uploads what was added and submits it, halos first, one draw item per
  // buffer it fills; nothing when nothing was added.
  void draw(vistra::pipeline::Pipeline* pipeline);

  int vertex_count() const { return m_used; }
  int halo_vertex_count() const { return m_halo_used; }
  const std::vector<annotation::Vertex>& halo_vertices() const { return m_halo_vertices; }
  // Vertices one buffer holds (whole glyphs).
  int capacity_vertices() const { return m_page_vertices; }
  int buffer_count() const { return static_cast<int>(m_pages.size()); }
  vistra::pipeline::Material& material() { return m_material; }
  // What the last draw uploaded, for inspection.
  const std::vector<annotation::Vertex>& vertices() const { return m_vertices; }
  int last_drawn_vertex_count() const { return m_last_drawn; }

 private:
  void add_page();
  // Uploads `count` vertices into the buffers from `page` on, one draw item
  // each, drawn in `order` within the labels' layer.
  void submit(vistra::pipeline::Pipeline* pipeline, const annotation::Vertex* vertices, int count,
              std::uint16_t order, TechniqueId technique, int& page);

  vistra::hal::Renderer* m_renderer;
  vistra::pipeline::Font* m_font;
  // Each holds m_page_vertices of the stream; made when first filled, kept.
  std::vector<std::unique_ptr<vistra::hal::VertexBuffer>> m_pages;
  int m_page_vertices;
  // Written during the frame (grown as needed, its room kept), copied into
  // the buffers' staging once at draw.
  std::vector<annotation::Vertex> m_vertices;
  int m_used = 0;
  int m_last_drawn = 0;
  // The halos' quads, drawn before every text so that no halo covers a
  // neighbouring glyph.
  std::vector<annotation::Vertex> m_halo_vertices;
  int m_halo_used = 0;
  vistra::pipeline::Material m_material;
  vistra::hal::Texture2D* m_atlas_alias = nullptr;  // the "Font_texture" record over the font's GL texture
  float m_glyph_scale;
};
