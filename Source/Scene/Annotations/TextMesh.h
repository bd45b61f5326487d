#pragma once
// Label texts as one textured quad per character that shows (four corners,
// drawn through a shared index buffer), cut from a font's glyph atlas. Every label of a frame goes into one stream of vertices, drawn
// from as many buffers as it fills (one draw item each): however many
// labels a plan shows, none is dropped. A line feed starts a new line.
//
// A text is laid out once (its glyphs looked up, advanced and boxed) and
// kept while the font keeps its glyphs; a frame only places the layouts.
// The streams and their buffers live across frames: a label placed as in
// the last draw, at the same point of the stream, is not written again,
// and only the stretch from the first change on goes to the buffers. What
// an oversized frame needed (a whole plan's labels) is given back after it.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/pipeline/Material.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Scene/Annotations/AnnotationVertex.h"

enum class TechniqueId : int;
namespace vistra::hal {
class Renderer;
struct VertexBuffer;
struct IndexBuffer;
struct Texture2D;
}  // namespace vistra::hal

namespace vistra::pipeline {
class Font;
class Pipeline;
}  // namespace vistra::pipeline

class TextMesh : public toolbox::meta::NonCopyable {
 public:
  // A text's glyphs in its own plane: the measured box runs from (0, 0) to
  // `size`; each glyph that shows has its quad there and its atlas
  // rectangle (blank ones, such as spaces, only advance the next).
  struct Layout {
    struct Glyph {
      glm::vec4 box;  // x0, y0, x1, y1
      glm::vec4 uv;   // u0, v0, u1, v1
    };
    std::vector<Glyph> glyphs;
    glm::vec2 size{0.0f};
    // A glyph the font could not give: laid out again at the next use.
    bool complete = true;
    // Made anew each time it is laid out: a label placed from an earlier
    // making of the same text is not what the stream holds.
    std::uint64_t making = 0;
    std::uint64_t used = 0;
  };

  // Buffers of room for `capacity` quads each (at most 10,922); a glyph is its atlas
  // rectangle times `glyph_scale` in world units. The font is not owned and
  // must outlive the mesh; so must the renderer.
  TextMesh(vistra::hal::Renderer* renderer, vistra::pipeline::Font* font, int capacity, float glyph_scale);
  ~TextMesh();

  // The text laid out, from the kept layouts when it was laid out before.
  const Layout& layout(const std::u16string& text);
  // Width: the longest run since the last line feed; height: the last
  // glyph's height plus that of every line feed. (0, 0) for no text.
  glm::vec2 measure(const std::u16string& text) { return layout(text).size; }
  // Appends the text's quads mapped by the placement; `w` is written as
  // every position's fourth component. With `halo`, each glyph's halo quad
  // (its quad grown by the atlas's halo radius) in white (black behind a
  // light text) goes under every text of the frame.
  void add_text(const std::u16string& text, const glm::mat4& placement, const glm::vec4& colour, float w,
                bool halo = false) {
    add_layout(layout(text), placement, colour, w, halo);
  }
  // The same for a layout this mesh gave since the last draw.
  void add_layout(const Layout& layout, const glm::mat4& placement, const glm::vec4& colour, float w, bool halo);
  // Uploads what changed since the last draw and submits it, halos first,
  // one draw item per buffer it fills; nothing when nothing was added.
  // Buffers, room and layouts the frame did not need are given back.
  void draw(vistra::pipeline::Pipeline* pipeline);

  int vertex_count() const { return m_used; }
  int halo_vertex_count() const { return m_halo_used; }
  const std::vector<annotation::Vertex>& halo_vertices() const { return m_halo_vertices; }
  // Vertices one buffer holds (whole glyphs, four vertices each).
  int capacity_vertices() const { return m_page_vertices; }
  int buffer_count() const { return static_cast<int>(m_pages.size()); }
  vistra::pipeline::Material& material() { return m_material; }
  // What the last draw uploaded, for inspection.
  const std::vector<annotation::Vertex>& vertices() const { return m_vertices; }
  int last_drawn_vertex_count() const { return m_last_drawn; }
  // Texts laid out so far (each once while the font is unchanged), and
  // the layouts kept.
  std::uint64_t layouts_made() const { return m_layouts_made; }
  std::size_t layouts_kept() const { return m_layouts.size(); }
  // Labels written into the stream (not found in place from the last
  // draw), and vertices sent to the buffers, since the mesh was made.
  std::uint64_t labels_written() const { return m_labels_written; }
  std::uint64_t vertices_uploaded() const { return m_vertices_uploaded; }

 private:
  // A label as the stream holds it.
  struct Placed {
    const Layout* layout;
    std::uint64_t making;
    glm::mat4 placement;
    glm::vec4 colour;
    float w;
    bool halo;
    bool operator==(const Placed&) const = default;
  };
  // What a buffer was last filled from: a stretch of one of the streams.
  struct PageSource {
    int stream = -1;  // 0 halos, 1 texts
    int first = 0;
    int count = 0;
    // The device's staging copy holds it too (not for a buffer made holding
    // its stretch): else a change sends the whole stretch.
    bool staged = false;
  };

  void add_page();
  // The font was reset: every kept layout and placed label is stale.
  void forget_layouts();
  // Sends `count` vertices of the stream from `page` on to the buffers
  // (each only from what changed since it was last filled), one draw item
  // each, drawn in `order` within the labels' layer.
  void submit(vistra::pipeline::Pipeline* pipeline, int stream, const annotation::Vertex* vertices, int count,
              int dirty_from, std::uint16_t order, TechniqueId technique, int& page);
  // Gives back what the frame just drawn (its buffers and stream lengths)
  // did not need.
  void trim(int pages_needed, int used, int halo_used);

  vistra::hal::Renderer* m_renderer;
  vistra::pipeline::Font* m_font;
  // Each holds m_page_vertices of the stream; made when first filled and
  // kept while frames need them.
  std::vector<std::unique_ptr<vistra::hal::VertexBuffer>> m_pages;
  // The quads' indices, as many as one buffer holds, for every buffer.
  std::unique_ptr<vistra::hal::IndexBuffer> m_quad_indices;
  std::vector<PageSource> m_page_sources;
  int m_page_vertices;
  // Written during the frame where it differs from the last (grown as
  // needed), sent to the buffers' staging at draw.
  std::vector<annotation::Vertex> m_vertices;
  int m_used = 0;
  int m_last_drawn = 0;
  // The halos' quads, drawn before every text so that no halo covers a
  // neighbouring glyph.
  std::vector<annotation::Vertex> m_halo_vertices;
  int m_halo_used = 0;
  // The labels the streams hold from the last draw, and how many of this
  // frame's matched them in order so far; from the first that did not, the
  // streams are written anew.
  std::vector<Placed> m_placed;
  std::size_t m_labels = 0;
  bool m_diverged = false;
  int m_dirty_from = 0;
  int m_halo_dirty_from = 0;
  std::unordered_map<std::u16string, Layout> m_layouts;
  std::uint64_t m_font_generation = 0;
  std::uint64_t m_draws = 1;
  std::uint64_t m_layouts_made = 0;
  std::uint64_t m_labels_written = 0;
  std::uint64_t m_vertices_uploaded = 0;
  vistra::pipeline::Material m_material;
  vistra::hal::Texture2D* m_atlas_alias = nullptr;  // the "Font_texture" record over the font's GL texture
  float m_glyph_scale;
};
