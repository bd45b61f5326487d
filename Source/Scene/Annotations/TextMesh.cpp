#include "Scene/Annotations/TextMesh.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <malloc.h>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/DrawItem.h"
#include "Engine/pipeline/Font.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/Texture.h"
#include "Platform/text/TextLayout.h"
#include "Scene/Appearance/Techniques.h"

namespace {

// A glyph is a quad: four corners, drawn as two triangles through a shared
// index buffer. Sixteen-bit index counts bound a buffer's quads.
constexpr int k_vertices_per_glyph = 4;
constexpr int k_indices_per_glyph = 6;
constexpr int k_most_page_glyphs = annotation::k_most_quads;
// Layouts kept however few texts a frame shows: a plan's names and areas.
constexpr std::size_t k_layouts_kept = 4096;
// Given back to the system past this much freed after an oversized frame.
constexpr std::size_t k_trim_bytes = 8u << 20;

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

// Writes the quad (x0, y0) - (x1, y1) of the placement's plane as its four
// corners: lower left, lower right, upper left, upper right. The quad's
// indices make them two triangles counter-clockwise seen from its +z; the
// top edge (y1) takes v0.
void put_quad(annotation::Vertex* out, const glm::mat4& placement, float w, glm::vec4 box, glm::vec4 uv,
              const glm::vec4& colour) {
  auto corner = [&](float px, float py) {
    glm::vec4 p = placement * glm::vec4(px, py, 0.0f, 1.0f);
    p.w = w;
    return p;
  };
  const glm::vec4 p00 = corner(box.x, box.y), p10 = corner(box.z, box.y), p01 = corner(box.x, box.w),
                  p11 = corner(box.z, box.w);
  out[0] = {p00, {uv.x, uv.w}, colour};
  out[1] = {p10, {uv.z, uv.w}, colour};
  out[2] = {p01, {uv.x, uv.y}, colour};
  out[3] = {p11, {uv.z, uv.y}, colour};
}

// A text with right-to-left characters as the atlas draws it: each line in
// the order it reads from the left, Arabic letters in their joined forms.
std::u16string visual_text(const std::u16string& text) {
  std::u32string logical;
  logical.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) logical.push_back(static_cast<char32_t>(next_code_point(text, i)));
  std::u16string out;
  out.reserve(text.size());
  for (const char32_t c : platform::text::visualForAtlas(logical)) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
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

std::size_t release_buffers(vistra::hal::Renderer* renderer,
                            std::vector<std::unique_ptr<vistra::hal::VertexBuffer>>& buffers, std::size_t needed) {
  std::size_t freed = 0;
  while (buffers.size() > needed + 1) {
    if (buffers.back() && renderer) {
      // The GL's storage, the staging copy and the copy of what was sent.
      freed += 3 * static_cast<std::size_t>(buffers.back()->m_vertex_count) * sizeof(Vertex);
      renderer->destroy_vertex_buffer(*buffers.back());
    }
    buffers.pop_back();
  }
  return freed;
}

std::size_t shrink_room(std::vector<Vertex>& stream, std::size_t room) {
  if (stream.size() <= 2 * room) return 0;
  const std::size_t freed = (stream.capacity() - room) * sizeof(Vertex);
  stream.resize(room);
  stream.shrink_to_fit();
  return freed;
}

void return_freed(std::size_t bytes) {
  if (bytes > k_trim_bytes) malloc_trim(0);
}

std::unique_ptr<vistra::hal::IndexBuffer> make_quad_indices(vistra::hal::Renderer* renderer, int quads,
                                                            const QuadCorners& corners) {
  if (!renderer) return nullptr;
  quads = std::clamp(quads, 1, k_most_quads);
  std::vector<std::uint16_t> indices;
  indices.reserve(static_cast<std::size_t>(quads) * corners.size());
  for (int q = 0; q < quads; ++q) {
    for (const std::uint16_t corner : corners) indices.push_back(static_cast<std::uint16_t>(4 * q + corner));
  }
  return renderer->create_index_buffer(static_cast<std::uint16_t>(indices.size()), vistra::hal::k_index_16,
                                       vistra::hal::k_usage_static, indices.data());
}

}  // namespace annotation

TextMesh::TextMesh(vistra::hal::Renderer* renderer, vistra::pipeline::Font* font, int capacity, float glyph_scale)
    : m_renderer(renderer),
      m_font(font),
      // Whole glyphs per buffer, so that no glyph straddles two.
      m_page_vertices(std::clamp(capacity, 1, k_most_page_glyphs) * k_vertices_per_glyph),
      m_glyph_scale(glyph_scale) {
  m_vertices.resize(static_cast<std::size_t>(m_page_vertices));
  if (m_font) m_font_generation = m_font->get_generation();
  add_page();
  // Every buffer's quads share one index buffer.
  m_quad_indices = annotation::make_quad_indices(m_renderer, m_page_vertices / k_vertices_per_glyph,
                                                 annotation::k_quad_corners);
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
  if (m_quad_indices) m_renderer->destroy_index_buffer(*m_quad_indices);
}

void TextMesh::add_page() {
  if (!m_renderer) return;
  m_pages.push_back(m_renderer->create_vertex_buffer(static_cast<std::uint16_t>(m_page_vertices),
                                                     annotation::vertex_layout(), vistra::hal::k_usage_stream,
                                                     nullptr));
  m_page_sources.emplace_back();
}

void TextMesh::forget_layouts() {
  m_layouts.clear();
  m_placed.clear();
  m_diverged = true;
  m_dirty_from = 0;
  m_halo_dirty_from = 0;
  if (m_font) m_font_generation = m_font->get_generation();
}

const TextMesh::Layout& TextMesh::layout(const std::u16string& text) {
  // After a reset the font packs its glyphs anew: kept rectangles are stale.
  if (m_font && m_font->get_generation() != m_font_generation) forget_layouts();
  auto [it, fresh] = m_layouts.try_emplace(text);
  Layout& layout = it->second;
  layout.used = m_draws;
  if (!fresh && layout.complete) return layout;

  layout.glyphs.clear();
  layout.complete = true;
  layout.making = ++m_layouts_made;
  // Kept under the text as typed; drawn in the order it is read.
  std::u16string visual;
  if (platform::text::hasRightToLeft(std::u16string_view(text))) visual = visual_text(text);
  const std::u16string& drawn = visual.empty() ? text : visual;
  // The measured box: the width since the last line feed, the last glyph's
  // height plus every line feed's.
  float width = 0.0f;
  float line_advance = 0.0f;
  float last_height = 0.0f;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const std::int32_t c = next_code_point(drawn, i);
    const glm::vec2 size = quad_size(m_font->get_glyph(c), m_glyph_scale);
    width += size.x;
    last_height = size.y;
    if (c == 10) {
      width = 0.0f;
      line_advance += size.y;
    }
  }
  layout.size = {width, last_height + line_advance};

  // Lines run down from the top of the text's box (0 ... height in the
  // placement's y); each glyph stands upright in the placement's x-y plane.
  // The atlas keeps a glyph's top row at its first v, so the tops of the
  // quads take v0: the other way round the labels read mirrored.
  const float top = layout.size.y;
  float x = 0.0f;
  float y = 0.0f;
  line_advance = 0.0f;
  layout.glyphs.reserve(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const std::int32_t c = next_code_point(drawn, i);
    const vistra::pipeline::Font::Glyph& glyph = m_font->get_glyph(c);
    // Not kept by the font (no room, not drawable): it may be had later.
    if (!m_font->has_glyph(c)) layout.complete = false;
    const glm::vec2 size = quad_size(glyph, m_glyph_scale);
    const float gw = size.x;
    const float gh = size.y;
    const float upper = top - y;
    const float lower = upper - gh;
    // A glyph that shows nothing (a space, a line feed, one not had) only
    // advances: its quads would draw no pixel, text or halo.
    if (!glyph.blank && gw > 0.0f && gh > 0.0f) {
      layout.glyphs.push_back({glm::vec4(x, lower, x + gw, upper), glm::vec4(glyph.u0, glyph.v0, glyph.u1, glyph.v1)});
    }
    x += gw;
    if (c == 10) {
      x = 0.0f;
      line_advance += gh;
      y = line_advance;
    }
  }
  return layout;
}

void TextMesh::add_layout(const Layout& layout, const glm::mat4& placement, const glm::vec4& colour, float w,
                          bool halo) {
  halo = halo && m_font && m_font->get_atlas_side() > 0;
  const int text_count = static_cast<int>(layout.glyphs.size()) * k_vertices_per_glyph;
  const int halo_count = halo ? text_count : 0;
  const Placed placed{&layout, layout.making, placement, colour, w, halo};
  const std::size_t index = m_labels++;
  // Where the stream already holds this label, as the last draw left it.
  if (!m_diverged && index < m_placed.size() && m_placed[index] == placed) {
    m_used += text_count;
    m_halo_used += halo_count;
    return;
  }
  if (!m_diverged) {
    m_diverged = true;
    m_dirty_from = m_used;
    m_halo_dirty_from = m_halo_used;
  }
  if (m_placed.size() > index) m_placed.resize(index);
  m_placed.push_back(placed);
  ++m_labels_written;

  // The halo: one quad a glyph, grown by the atlas's halo radius, showing
  // the halo's coverage: white behind a dark text and black behind a light one.
  float grow = 0.0f;
  float grow_uv = 0.0f;
  glm::vec4 halo_colour(0.0f);
  if (halo) {
    grow_uv = static_cast<float>(vistra::pipeline::Font::k_halo_radius) / static_cast<float>(m_font->get_atlas_side());
    grow = grow_uv * m_glyph_scale;
    const float luminance = 0.2126f * colour.r + 0.7152f * colour.g + 0.0722f * colour.b;
    halo_colour = glm::vec4(glm::vec3(luminance < 0.5f ? 1.0f : 0.0f), colour.a);
  }
  const auto grow_to = [](std::vector<annotation::Vertex>& stream, int needed) {
    if (static_cast<std::size_t>(needed) > stream.size()) {
      stream.resize(std::max(static_cast<std::size_t>(needed), stream.size() * 2));
    }
  };
  grow_to(m_vertices, m_used + text_count);
  grow_to(m_halo_vertices, m_halo_used + halo_count);
  for (const Layout::Glyph& glyph : layout.glyphs) {
    put_quad(&m_vertices[static_cast<std::size_t>(m_used)], placement, w, glyph.box, glyph.uv, colour);
    m_used += k_vertices_per_glyph;
    if (halo) {
      put_quad(&m_halo_vertices[static_cast<std::size_t>(m_halo_used)], placement, w,
               glyph.box + glm::vec4(-grow, -grow, grow, grow),
               glyph.uv + glm::vec4(-grow_uv, -grow_uv, grow_uv, grow_uv), halo_colour);
      m_halo_used += k_vertices_per_glyph;
    }
  }
}

void TextMesh::submit(vistra::pipeline::Pipeline* pipeline, int stream, const annotation::Vertex* vertices, int count,
                      int dirty_from, std::uint16_t order, TechniqueId technique, int& page) {
  vistra::pipeline::Appearance* appearance = technique_appearance(*pipeline, technique);
  for (int first = 0; first < count; first += m_page_vertices, ++page) {
    const int n = std::min(m_page_vertices, count - first);
    const bool made = page >= static_cast<int>(m_pages.size());
    if (made) {
      // Made holding its stretch: no staging copy until a later frame
      // changes it (an oversized frame's buffers never get one).
      m_pages.push_back(m_renderer->create_vertex_buffer(static_cast<std::uint16_t>(m_page_vertices),
                                                         annotation::vertex_layout(), vistra::hal::k_usage_stream,
                                                         vertices + first));
      m_page_sources.push_back({stream, first, n, false});
      m_vertices_uploaded += static_cast<std::uint64_t>(n);
    }
    vistra::hal::VertexBuffer& buffer = *m_pages[static_cast<std::size_t>(page)];
    PageSource& source = m_page_sources[static_cast<std::size_t>(page)];
    // A buffer filled from the same stretch holds it up to where the stream
    // changed (and no further than it was filled): only the rest is sent.
    int from = first;
    if (source.stream == stream && source.first == first) {
      from = std::max(first, std::min(dirty_from, first + source.count));
      if (from < first + n && !source.staged) from = first;
    }
    if (!made && from < first + n) {
      // The buffer's memory is raw bytes, not vertices made there.
      if (auto* staging = static_cast<std::byte*>(m_renderer->lock_vertex_buffer(buffer))) {
        std::memcpy(staging + static_cast<std::size_t>(from - first) * sizeof(annotation::Vertex), vertices + from,
                    static_cast<std::size_t>(first + n - from) * sizeof(annotation::Vertex));
      }
      m_renderer->unlock_vertex_buffer(buffer, n);
      m_vertices_uploaded += static_cast<std::uint64_t>(first + n - from);
      source = {stream, first, n, true};
    }
    vistra::pipeline::DrawItem* item = pipeline->add_draw_item();
    item->m_vertex_buffer = &buffer;
    item->m_index_buffer = m_quad_indices.get();
    item->m_index_type = vistra::hal::k_index_16;
    item->m_primitive = vistra::hal::k_primitive_triangles;
    item->m_first_vertex = 0;
    item->m_first_index = 0;
    item->m_count = static_cast<std::uint16_t>(n / k_vertices_per_glyph * k_indices_per_glyph);
    item->m_world = glm::mat4(1.0f);
    item->m_appearance = appearance;
    item->m_layer = 65535;
    item->m_order = order;
    item->m_material = &m_material;
  }
}

void TextMesh::draw(vistra::pipeline::Pipeline* pipeline) {
  m_last_drawn = m_used;
  const int used = m_used;
  const int halo_used = m_halo_used;
  // Nothing changed: the streams hold this frame's labels from the last.
  const int dirty_from = m_diverged ? m_dirty_from : used;
  const int halo_dirty_from = m_diverged ? m_halo_dirty_from : halo_used;
  // Short only when the layouts were forgotten during the frame: then no
  // record may be taken for what the stream holds.
  if (m_placed.size() < m_labels) {
    m_placed.clear();
  } else {
    m_placed.resize(m_labels);
  }
  m_labels = 0;
  m_diverged = false;
  m_used = 0;
  m_halo_used = 0;
  if (used == 0) {
    ++m_draws;
    return;
  }
  if (!m_renderer || !pipeline) {
    // Not sent: the buffers no longer hold what the streams say.
    for (PageSource& source : m_page_sources) source = PageSource{};
    ++m_draws;
    return;
  }
  // A buffer is made from a whole page's worth of its stream.
  const auto whole_pages = [&](std::vector<annotation::Vertex>& stream, int count) {
    const std::size_t pages = (static_cast<std::size_t>(count) + m_page_vertices - 1) / m_page_vertices;
    if (stream.size() < pages * m_page_vertices) stream.resize(pages * m_page_vertices);
  };
  whole_pages(m_halo_vertices, halo_used);
  whole_pages(m_vertices, used);
  // Every halo goes under every text, so that none covers a neighbouring glyph.
  int page = 0;
  submit(pipeline, 0, m_halo_vertices.data(), halo_used, halo_dirty_from, 0, TechniqueId::annotation_tex_halo_blend,
         page);
  submit(pipeline, 1, m_vertices.data(), used, dirty_from, 1, TechniqueId::annotation_tex_colour_blend, page);
  trim(page, used, halo_used);
  ++m_draws;
}

void TextMesh::trim(int pages_needed, int used, int halo_used) {
  std::size_t freed = annotation::release_buffers(m_renderer, m_pages, static_cast<std::size_t>(pages_needed));
  m_page_sources.resize(m_pages.size());
  // Whole pages, as buffers are made from.
  const auto page = static_cast<std::size_t>(m_page_vertices);
  const auto room = [&](int count) { return std::max<std::size_t>(1, (static_cast<std::size_t>(count) + page - 1) / page) * page; };
  freed += annotation::shrink_room(m_vertices, room(used));
  freed += annotation::shrink_room(m_halo_vertices, room(halo_used));
  // Texts not drawn this time, once far more are kept than a frame shows.
  if (m_layouts.size() > std::max<std::size_t>(k_layouts_kept, 2 * m_placed.size())) {
    std::erase_if(m_layouts, [&](const auto& entry) { return entry.second.used != m_draws; });
  }
  annotation::return_freed(freed);
}
