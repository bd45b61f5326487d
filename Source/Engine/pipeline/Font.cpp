#include "Engine/pipeline/Font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"

namespace vistra::pipeline {

namespace {

// A glyph for characters that have no place in the atlas.
const Font::Glyph k_empty_glyph{};

// Largest atlas side the 16-bit texture sizes allow.
constexpr int k_largest_side = 0xFFFF;

std::unique_ptr<Font::PackNode> make_node(int x0, int x1, int y0, int y1) {
  auto node = std::make_unique<Font::PackNode>();
  node->m_x0 = x0;
  node->m_x1 = x1;
  node->m_y0 = y0;
  node->m_y1 = y1;
  return node;
}

// The halo: copies of the glyph shifted all round, each partly opaque, so
// that they add up to a soft rim.
constexpr int k_halo_copies = 8;
constexpr float k_halo_copy_opacity = 0.5f;

// The glyph's cell: its image (w x h RGBA, bytes R, G, B, A) inside a
// transparent margin of m texels, with the halo's coverage written over red.
std::vector<std::uint8_t> glyph_cell(const std::uint32_t* image, int w, int h, int m) {
  const int cw = w + 2 * m;
  const int ch = h + 2 * m;
  std::vector<std::uint8_t> cell(static_cast<std::size_t>(cw) * ch * 4, 0);
  std::vector<float> coverage(static_cast<std::size_t>(cw) * ch, 0.0f);
  for (int j = 0; j < h; ++j) {
    std::memcpy(&cell[(static_cast<std::size_t>(j + m) * cw + m) * 4], image + static_cast<std::size_t>(j) * w,
                static_cast<std::size_t>(w) * 4);
    for (int i = 0; i < w; ++i) {
      coverage[static_cast<std::size_t>(j + m) * cw + i + m] =
          cell[(static_cast<std::size_t>(j + m) * cw + i + m) * 4 + 3] / 255.0f;
    }
  }
  // Coverage between texel centres, as linear filtering reads a shifted copy.
  auto at = [&](float x, float y) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = x - fx, ty = y - fy;
    auto texel = [&](int i, int k) {
      if (i < 0 || k < 0 || i >= cw || k >= ch) return 0.0f;
      return coverage[static_cast<std::size_t>(k) * cw + i];
    };
    return (texel(x0, y0) * (1 - tx) + texel(x0 + 1, y0) * tx) * (1 - ty) +
           (texel(x0, y0 + 1) * (1 - tx) + texel(x0 + 1, y0 + 1) * tx) * ty;
  };
  std::array<float, 2 * k_halo_copies> shifts{};
  for (int k = 0; k < k_halo_copies; ++k) {
    const double a = k * 2 * 3.14159265358979 / k_halo_copies;
    shifts[static_cast<std::size_t>(2 * k)] = static_cast<float>(Font::k_halo_radius * std::cos(a));
    shifts[static_cast<std::size_t>(2 * k + 1)] = static_cast<float>(Font::k_halo_radius * std::sin(a));
  }
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      // Blended one over another, each copy lets through what its opacity
      // leaves of what lies below.
      float through = 1.0f;
      for (std::size_t k = 0; k < shifts.size(); k += 2) {
        through *= 1.0f - k_halo_copy_opacity * at(static_cast<float>(x) - shifts[k], static_cast<float>(y) - shifts[k + 1]);
      }
      cell[(static_cast<std::size_t>(y) * cw + x) * 4] =
          static_cast<std::uint8_t>(std::lround(255.0f * (1.0f - through)));
    }
  }
  return cell;
}

}  // namespace

Font::PackNode::~PackNode() {
  // A full atlas makes deep trees; free them without deep recursion.
  std::vector<std::unique_ptr<PackNode>> pending;
  for (auto& child : m_children)
    if (child) pending.push_back(std::move(child));
  while (!pending.empty()) {
    std::unique_ptr<PackNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->m_children)
      if (child) pending.push_back(std::move(child));
  }
}

Font::Font(std::string name, std::uint8_t glyph_size, int atlas_side, hal::Renderer* renderer,
           IGlyphProducer* producer)
    : m_producer(producer),
      m_renderer(renderer),
      m_name(std::move(name)),
      m_glyph_size(glyph_size),
      m_side(std::clamp(atlas_side, 0, k_largest_side)) {
  m_root.m_x1 = m_side - 1;
  m_root.m_y1 = m_side - 1;
  if (!m_renderer || m_side <= 0) {
    hal::log_line("[WARNING] Font %s has no atlas (side %d)", m_name.c_str(), atlas_side);
    return;
  }
  const auto side = static_cast<std::uint16_t>(m_side);
  m_atlas = m_renderer->create_texture(side, side, hal::k_format_rgba8, hal::k_render_target_modes, nullptr);
  if (std::uint8_t* pixels = m_renderer->lock_texture(*m_atlas, true)) {
    std::memset(pixels, 0, static_cast<std::size_t>(m_side) * m_side * 4);
    m_renderer->update_texture(*m_atlas, false);
  }
}

Font::~Font() {
  if (m_atlas && m_renderer) m_renderer->destroy_texture(*m_atlas);
}

Font::PackNode* Font::find_space(PackNode& root, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  std::vector<PackNode*> stack{&root};
  while (!stack.empty()) {
    PackNode* node = stack.back();
    stack.pop_back();
    if (!node->is_leaf()) {
      stack.push_back(node->m_children[1].get());
      stack.push_back(node->m_children[0].get());
      continue;
    }
    if (node->m_glyph) continue;
    int width = node->m_x1 - node->m_x0 + 1;
    int height = node->m_y1 - node->m_y0 + 1;
    if (width < w || height < h) continue;
    // Split until the first child fits exactly: a column when more room is
    // left across than down, else a row (ties included).
    while (width != w || height != h) {
      if (height - h < width - w) {
        node->m_children[0] = make_node(node->m_x0, node->m_x0 + w - 1, node->m_y0, node->m_y1);
        node->m_children[1] = make_node(node->m_x0 + w, node->m_x1, node->m_y0, node->m_y1);
      } else {
        node->m_children[0] = make_node(node->m_x0, node->m_x1, node->m_y0, node->m_y0 + h - 1);
        node->m_children[1] = make_node(node->m_x0, node->m_x1, node->m_y0 + h, node->m_y1);
      }
      node = node->m_children[0].get();
      width = node->m_x1 - node->m_x0 + 1;
      height = node->m_y1 - node->m_y0 + 1;
    }
    return node;
  }
  return nullptr;
}

const Font::Glyph& Font::fail(std::int32_t code_point, const char* why) {
  if (m_reported.insert(code_point).second) {
    hal::log_line("[WARNING] Font::get_glyph %s: character %d %s", m_name.c_str(), static_cast<int>(code_point), why);
  }
  return k_empty_glyph;
}

const Font::Glyph& Font::get_glyph(const std::int32_t& code_point) {
  if (auto it = m_glyphs.find(code_point); it != m_glyphs.end()) return it->second;
  if (!m_atlas || !m_producer) return fail(code_point, "has no atlas or producer");

  std::uint16_t w = 0, h = 0;
  std::unique_ptr<std::uint32_t[]> pixels = m_producer->produce(&code_point, m_glyph_size, &w, &h);
  if (!pixels || w == 0 || h == 0) return fail(code_point, "could not be drawn");
  const int m = k_cell_margin;
  PackNode* node = find_space(m_root, w + 2 * m, h + 2 * m);
  if (!node) return fail(code_point, "does not fit in the atlas");
  std::uint8_t* atlas = m_renderer->lock_texture(*m_atlas, true);
  if (!atlas) return fail(code_point, "could not be written to the atlas");

  const float side = static_cast<float>(m_side);
  const int x0 = node->m_x0 + m;
  const int y0 = node->m_y0 + m;
  Glyph& glyph = m_glyphs[code_point];
  glyph = {x0 / side, y0 / side, (x0 + w - 1) / side, (y0 + h - 1) / side};
  node->m_glyph = &glyph;

  // The whole cell, margin included: after a reset it may lie over an
  // earlier glyph's pixels.
  const int cell_w = w + 2 * m;
  const int cell_h = h + 2 * m;
  const std::vector<std::uint8_t> cell = glyph_cell(pixels.get(), w, h, m);
  glyph.blank = std::all_of(cell.begin(), cell.end(), [](std::uint8_t byte) { return byte == 0; });
  const std::size_t row_bytes = static_cast<std::size_t>(cell_w) * 4;
  for (int j = 0; j < cell_h; ++j) {
    std::uint8_t* to = atlas + ((static_cast<std::size_t>(node->m_y0) + j) * m_side + node->m_x0) * 4;
    std::memcpy(to, &cell[static_cast<std::size_t>(j) * row_bytes], row_bytes);
  }
  // Only the rows the glyph went into: the whole atlas is megabytes, and a
  // plan's first frame meets dozens of new glyphs.
  m_renderer->upload_texture_rows(*m_atlas, node->m_y0, cell_h,
                                  atlas + static_cast<std::size_t>(node->m_y0) * m_side * 4);
  return glyph;
}

void Font::reset() {
  ++m_generation;
  m_glyphs.clear();
  m_reported.clear();
  m_root.m_children[0].reset();
  m_root.m_children[1].reset();
  m_root.m_glyph = nullptr;
}

}  // namespace vistra::pipeline
