#include "Scene/Annotations/TextMesh.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/DrawItem.h"
#include "Engine/pipeline/Font.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/Texture.h"
#include "Scene/Appearance/Techniques.h"

namespace {

constexpr int k_vertices_per_glyph = 6;

// The unit at i as a code point; a surrogate pair counts as one and moves i on.
std::int32_t next_code_point(const std::u16string& text, std::size_t& i) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
    const char16_t low = text[i + 1];
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      return 0x10000 + ((std::int32_t(c) - 0xD800) << 10) + (std::int32_t(low) - 0xDC00);
    }
  }
  return c;
}

// A glyph's quad size: its atlas rectangle times the glyph scale.
glm::vec2 quad_size(const vistra::pipeline::Font::Glyph& glyph, float scale) {
  return {(glyph.u1 - glyph.u0) * scale, (glyph.v1 - glyph.v0) * scale};
}

// Appends the quad (x0, y0) - (x1, y1) of the placement's plane as two
// triangles, counter-clockwise seen from its +z; the top edge (y1) takes v0.
void put_quad(annotation::Vertex* out, const glm::mat4& placement, float w, glm::vec4 box, glm::vec4 uv,
              const glm::vec4& colour) {
  auto corner = [&](float px, float py, float u, float v) {
    glm::vec4 p = placement * glm::vec4(px, py, 0.0f, 1.0f);
    p.w = w;
    *out++ = {p, {u, v}, colour};
  };
  corner(box.x, box.y, uv.x, uv.w);
  corner(box.z, box.y, uv.z, uv.w);
  corner(box.x, box.w, uv.x, uv.y);
  corner(box.x, box.w, uv.x, uv.y);
  corner(box.z, box.y, uv.z, uv.w);
  corner(box.z, box.w, uv.z, uv.y);
}

}  // namespace

namespace annotation {

const vistra::hal::VertexLayout& vertex_layout() {
  static const vistra::hal::AttributeDesc attributes[] = {
      {vistra::hal::k_slot_position, 4, vistra::hal::k_attribute_float},
      {vistra::hal::k_slot_tex_coord0, 2, vistra::hal::k_attribute_float},
      {vistra::hal::k_slot_colour, 4, vistra::hal::k_attribute_float},
  };
  static const vistra::hal::VertexLayout layout{3, attributes};
  return layout;
}

}  // namespace annotation

TextMesh::TextMesh(vistra::hal::Renderer* renderer, vistra::pipeline::Font* font, int capacity, float glyph_scale)
    : m_renderer(renderer),
      m_font(font),
      // Whole glyphs per buffer, so that no glyph straddles two.
      m_page_vertices(std::clamp(capacity * 4, k_vertices_per_glyph, 65535) / k_vertices_per_glyph *
                      k_vertices_per_glyph),
      m_glyph_scale(glyph_scale) {
  m_vertices.resize(static_cast<std::size_t>(m_page_vertices));
  add_page();
  // The font keeps its atlas; the material gets a second record of the same
  // GL texture, which this mesh never deletes.
  vistra::hal::Texture2D* atlas = m_font ? m_font->get_texture() : nullptr;
  if (m_renderer && atlas && atlas->m_handle) {
    auto alias = m_renderer->wrap_texture(atlas->m_width, atlas->m_height, atlas->m_format, atlas->m_modes,
                                          atlas->m_handle->m_name);
    m_atlas_alias = alias.get();
    m_material.set_texture(0, std::make_shared<vistra::pipeline::Texture>("Font_texture", "", std::move(alias),
                                                                          nullptr));
  }
  m_material.set_blend(true);
  m_material.set_depth_write(false);
  m_material.set_depth_test(true);
  m_material.set_double_sided(false);
}

TextMesh::~TextMesh() {
  if (m_atlas_alias && m_atlas_alias->m_handle) {
    // Forget the name first so that only the device's binding cache is cleared.
    m_atlas_alias->m_handle->m_name = 0;
    m_renderer->destroy_texture(*m_atlas_alias);
  }
  m_material = vistra::pipeline::Material();
  for (auto& page : m_pages) {
    if (page) m_renderer->destroy_vertex_buffer(*page);
  }
}

void TextMesh::add_page() {
  if (!m_renderer) return;
  m_pages.push_back(m_renderer->create_vertex_buffer(static_cast<std::uint16_t>(m_page_vertices),
                                                     annotation::vertex_layout(), vistra::hal::k_usage_stream,
                                                     nullptr));
}

glm::vec2 TextMesh::measure(const std::u16string& text) {
  float width = 0.0f;
  float line_advance = 0.0f;
  float last_height = 0.0f;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::int32_t c = next_code_point(text, i);
    const glm::vec2 size = quad_size(m_font->get_glyph(c), m_glyph_scale);
    width += size.x;
    last_height = size.y;
    if (c == 10) {
      width = 0.0f;
      line_advance += size.y;
    }
  }
  return {width, last_height + line_advance};
}

void TextMesh::add_text(const std::u16string& text, const glm::mat4& placement, const glm::vec4& colour, float w,
                        bool halo) {
  // Lines run down from the top of the text's box (0 ... height in the
  // placement's y); each glyph stands upright in the placement's x-y plane.
  // The atlas keeps a glyph's top row at its first v, so the tops of the
  // quads take v0: the other way round the labels read mirrored.
  const float top = measure(text).y;
  // The halo: one quad a glyph, grown by the atlas's halo radius, showing
  // the halo's coverage: white behind a dark text and black behind a light one.
  float grow = 0.0f;
  float grow_uv = 0.0f;
  glm::vec4 halo_colour(0.0f);
  if (halo && m_font && m_font->get_atlas_side() > 0) {
    grow_uv = static_cast<float>(vistra::pipeline::Font::k_halo_radius) / static_cast<float>(m_font->get_atlas_side());
    grow = grow_uv * m_glyph_scale;
    const float luminance = 0.2126f * colour.r + 0.7152f * colour.g + 0.0722f * colour.b;
    halo_colour = glm::vec4(glm::vec3(luminance < 0.5f ? 1.0f : 0.0f), colour.a);
  } else {
    halo = false;
  }
  float x = 0.0f;
  float y = 0.0f;
  float line_advance = 0.0f;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::int32_t c = next_code_point(text, i);
    const vistra::pipeline::Font::Glyph& glyph = m_font->get_glyph(c);
    const glm::vec2 size = quad_size(glyph, m_glyph_scale);
    const float gw = size.x;
    const float gh = size.y;
    if (m_used + k_vertices_per_glyph > static_cast<int>(m_vertices.size())) {
      m_vertices.resize(m_vertices.size() * 2);
    }
    const float upper = top - y;
    const float lower = upper - gh;
    const glm::vec4 box(x, lower, x + gw, upper);
    const glm::vec4 uv(glyph.u0, glyph.v0, glyph.u1, glyph.v1);
    put_quad(&m_vertices[static_cast<std::size_t>(m_used)], placement, w, box, uv, colour);
    m_used += k_vertices_per_glyph;
    if (halo && gw > 0.0f) {
      const std::size_t needed = static_cast<std::size_t>(m_halo_used + k_vertices_per_glyph);
      if (needed > m_halo_vertices.size()) m_halo_vertices.resize(std::max(needed, m_halo_vertices.size() * 2));
      put_quad(&m_halo_vertices[static_cast<std::size_t>(m_halo_used)], placement, w,
               box + glm::vec4(-grow, -grow, grow, grow), uv + glm::vec4(-grow_uv, -grow_uv, grow_uv, grow_uv),
               halo_colour);
      m_halo_used += k_vertices_per_glyph;
    }
    x += gw;
    if (c == 10) {
      x = 0.0f;
      line_advance += gh;
      y = line_advance;
    }
  }
}

void TextMesh::submit(vistra::pipeline::Pipeline* pipeline, const annotation::Vertex* vertices, int count,
                      std::uint16_t order, TechniqueId technique, int& page) {
  vistra::pipeline::Appearance* appearance = technique_appearance(*pipeline, technique);
  for (int first = 0; first < count; first += m_page_vertices, ++page) {
    if (page >= static_cast<int>(m_pages.size())) add_page();
    vistra::hal::VertexBuffer& buffer = *m_pages[static_cast<std::size_t>(page)];
    const int n = std::min(m_page_vertices, count - first);
    if (void* staging = m_renderer->lock_vertex_buffer(buffer)) {
      std::memcpy(staging, vertices + first, static_cast<std::size_t>(n) * sizeof(annotation::Vertex));
    }
    m_renderer->unlock_vertex_buffer(buffer, n);
    vistra::pipeline::DrawItem* item = pipeline->add_draw_item();
    item->m_vertex_buffer = &buffer;
    item->m_primitive = vistra::hal::k_primitive_triangles;
    item->m_first_vertex = 0;
    item->m_count = static_cast<std::uint16_t>(n);
    item->m_world = glm::mat4(1.0f);
    item->m_appearance = appearance;
    item->m_layer = 65535;
    item->m_order = order;
    item->m_material = &m_material;
  }
}

void TextMesh::draw(vistra::pipeline::Pipeline* pipeline) {
  m_last_drawn = m_used;
  if (m_used == 0) {
    m_halo_used = 0;
    return;
  }
  const int used = m_used;
  const int halo_used = m_halo_used;
  m_used = 0;
  m_halo_used = 0;
  if (!m_renderer || !pipeline) return;
  // Every halo goes under every text, so that none covers a neighbouring glyph.
  int page = 0;
  submit(pipeline, m_halo_vertices.data(), halo_used, 0, TechniqueId::annotation_tex_halo_blend, page);
  submit(pipeline, m_vertices.data(), used, 1, TechniqueId::annotation_tex_colour_blend, page);
}
