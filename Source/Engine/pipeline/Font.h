#pragma once
// A glyph atlas: one square RGBA texture into which character images are
// packed on first use, and the texture rectangle of each character.
// Green, blue and alpha hold the character's image (white premultiplied by
// its coverage); red holds its halo: the coverage of eight copies of the
// glyph shifted k_halo_radius texels all round, each at half opacity, as
// they add up when blended one over another. Each glyph sits in a cell
// k_cell_margin texels larger on every side, so that a quad grown by the
// radius samples its own cell only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Engine/toolbox/NonCopyable.h"

namespace vistra::hal {
class Renderer;
struct Texture2D;
}  // namespace vistra::hal

namespace vistra::pipeline {

class Font : public toolbox::meta::NonCopyable {
 public:
  // The character's rectangle in texture coordinates; all zero for a
  // character that could not be placed. A blank glyph's cell (a space's)
  // holds no coverage and no halo: drawing it changes no pixel.
  struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool blank = false;
    friend bool operator==(const Glyph&, const Glyph&) = default;
  };

  // Binary-tree rectangle packing: a leaf is free or holds one glyph; an
  // inner node has both children. Rectangles are inclusive pixel ranges.
  struct PackNode {
    std::unique_ptr<PackNode> m_children[2];
    int m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
    const Glyph* m_glyph = nullptr;

    bool is_leaf() const { return !m_children[0]; }
    ~PackNode();
  };

  static constexpr int k_halo_radius = 4;
  // One texel more than the radius: linear filtering at a grown quad's edge
  // reads half a texel beyond it.
  static constexpr int k_cell_margin = k_halo_radius + 1;

  class IGlyphProducer {
   public:
    virtual ~IGlyphProducer() = default;
    // The character's image at the size: width x height RGBA pixels, row
    // after row, bytes R, G, B, A in memory. Null when it cannot be drawn.
    virtual std::unique_ptr<std::uint32_t[]> produce(const std::int32_t* code_point, unsigned size,
                                                     std::uint16_t* width, std::uint16_t* height) = 0;
  };

  // An N x N transparent atlas made through the renderer. The producer is
  // not owned and must outlive the font.
  Font(std::string name, std::uint8_t glyph_size, int atlas_side, hal::Renderer* renderer, IGlyphProducer* producer);
  ~Font();

  hal::Texture2D* get_texture() const { return m_atlas.get(); }
  // The character's rectangle, drawn and packed on first use. A character
  // that cannot be drawn or no longer fits gets the empty glyph, is not
  // remembered (a later call tries again) and is reported once.
  const Glyph& get_glyph(const std::int32_t& code_point);
  // Forgets every glyph so the whole atlas is free again; pixels stay.
  void reset();
  // Rises with every reset: rectangles taken before a change of it may
  // point at other glyphs now.
  std::uint64_t get_generation() const { return m_generation; }

  const std::string& get_name() const { return m_name; }
  std::uint8_t get_glyph_size() const { return m_glyph_size; }
  int get_atlas_side() const { return m_side; }
  bool has_glyph(std::int32_t code_point) const { return m_glyphs.count(code_point) != 0; }
  std::size_t glyph_count() const { return m_glyphs.size(); }
  const PackNode& get_pack_root() const { return m_root; }

  // The first free leaf of at least w x h in depth-first order, split until
  // it fits exactly; null when there is none.
  static PackNode* find_space(PackNode& node, int w, int h);

 private:
  const Glyph& fail(std::int32_t code_point, const char* why);

  IGlyphProducer* m_producer;
  hal::Renderer* m_renderer;
  std::map<std::int32_t, Glyph> m_glyphs;
  PackNode m_root;
  std::unique_ptr<hal::Texture2D> m_atlas;
  std::string m_name;
  std::uint8_t m_glyph_size;
  int m_side;
  std::set<std::int32_t> m_reported;  // characters already warned about since the last reset
  std::uint64_t m_generation = 0;
};

}  // namespace vistra::pipeline
