/*
 * Collects one frame's annotations and turns them into draw items at flush. Pushing records items:
 * dimension lines and door swings are expanded at once into lines, rectangles, labels and arcs;
 * lines and labels are copied into reusable pools, other kinds are owned in m_owned, and each
 * item's pointer goes into m_frame with a count per kind. flush sorts the frame by kind, reserves
 * vertex room, writes each kind's geometry into one vertex array, uploads it in buffer-sized pages
 * and adds the draw items, then clear empties the frame for the next. One process-wide queue lives
 * behind create, instance and destroy; text measurement and caret queries use the same text mesh
 * that draws labels.
 */
#include "Scene/Annotations/AnnotationQueue.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Font.h"
#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/Pipeline.h"
#include "Engine/pipeline/QuartzGlyphProducer.h"
#include "Engine/pipeline/Texture.h"
#include "Platform/text/FontFace.h"
#include "Platform/text/TextLayout.h"
#include "Platform/ui/TextField.h"
#include "Scene/Appearance/Techniques.h"
#include "Scene/Nodes/NodeHelpers.h"
#include "Scene/Annotations/TextMesh.h"

using namespace annotation;
using vistra::pipeline::DrawItem;
using vistra::pipeline::Pipeline;

namespace {

constexpr std::uint16_t k_batch_layer = 11;
constexpr float k_dimension_width = 0.005f;
constexpr float k_extension_width = 0.0025f;
constexpr float k_extension_repeat = 20.0f;
constexpr float k_arrowhead_length = 16.0f;  // in half widths
constexpr float k_arrowhead_half = 4.0f;
// A band or rectangle: four corners, drawn through the quads' indices.
constexpr int k_line_quad = 4;
constexpr int k_quad_indices = 6;
// An arrowhead is one triangle drawn straight from its vertices, without indices.
constexpr int k_cap_vertices = 3;

// Indexed by HandleModel; loaded once in the constructor.
const char* const k_handle_model_names[k_handle_model_count] = {
    "Data//Objects//DUMMY_arrow_2", "Data//Objects//DUMMY_arrow_rotate_small", "Data//Objects//DUMMY_move",
    "Data//Objects//DUMMY_move_X", "Data//Objects//DUMMY_arrow"};

// Returned by reference so create and destroy can set the one pointer that instance reads.
AnnotationQueue*& slot() {
  static AnnotationQueue* queue = nullptr;
  return queue;
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The unit side vector of a band along d with the given normal; false when
// the band has no length or runs along the normal.
bool band_side(const glm::vec3& normal, const glm::vec3& d, glm::vec3& side) {
  // The cross product is zero when d is zero or parallel to the normal; the negated test also
  // turns NaN away.
  const glm::vec3 cross = glm::cross(normal, d);
  const float length = glm::length(cross);
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  side = cross / length;
  return true;
}

void put(Vertex& vertex, const glm::vec3& p, float w, float u, float v, const glm::vec4& colour) {
  vertex.m_position = glm::vec4(p, w);
  vertex.m_tex_coord = {u, v};
  vertex.m_colour = colour;
}

// The corners of a band from a to b, `half` either side, the far end
// pushed on by `extend`; texture u from 0 to `length`. Drawn through the
// band indices: the triangles (start left, start right, end left) and
// (start right, end right, end left).
void put_band(Vertex* out, const glm::vec3& a, const glm::vec3& b, const glm::vec3& side, float half, float extend_b,
              const glm::vec3& along, float length, float v, float w, const glm::vec4& colour) {
  // Only the far end is pushed on; the start corners sit exactly on a.
  const glm::vec3 far = b + along * extend_b;
  put(out[0], a + side * half, w, 0.0f, v, colour);
  put(out[1], a - side * half, w, 0.0f, v, colour);
  put(out[2], far + side * half, w, length, v, colour);
  put(out[3], far - side * half, w, length, v, colour);
}

}  // namespace

// --- the process-wide queue ---------------------------------------------------

AnnotationQueue* AnnotationQueue::create(vistra::hal::Renderer* renderer) {
  // A second create returns the existing queue and ignores its renderer.
  if (!slot()) slot() = new AnnotationQueue(renderer);
  return slot();
}

AnnotationQueue* AnnotationQueue::instance() { return slot(); }

void AnnotationQueue::destroy() {
  // After destroy, instance gives null until create runs again.
  delete slot();
  slot() = nullptr;
}

AnnotationQueue::AnnotationQueue(vistra::hal::Renderer* renderer) : m_renderer(renderer) {
  m_vertices.resize(k_vertex_capacity);
  // Every stream buffer's quads, bands and rectangles, share these.
  m_band_indices = annotation::make_quad_indices(m_renderer, k_vertex_capacity / k_line_quad, annotation::k_band_corners);
  m_quad_indices = annotation::make_quad_indices(m_renderer, k_vertex_capacity / k_line_quad, annotation::k_quad_corners);
  // The first stream buffer is made up front; without a renderer none is.
  stream_buffer(0);

  // Row 0 solid, row 1 half on, half off: the dash of dashed lines.
  static const std::uint32_t k_line_pixels[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000000u, 0x00000000u};
  if (m_renderer) {
    auto line = m_renderer->create_texture(4, 2, vistra::hal::k_format_rgba8, vistra::hal::Texture2DModes(0x40),
                                           k_line_pixels);
    m_line_material.set_texture(
        0, std::make_shared<vistra::pipeline::Texture>("Line_texture", "", std::move(line), m_renderer));
  }
  m_line_material.set_double_sided(true);
  m_line_material.set_blend(true);
  m_line_material.set_depth_write(false);
  m_line_material.set_depth_test(true);

  // Handles show through what hides them with a tinted copy of every
  // material, drawn before the solid model.
  vistra::pipeline::Material see_through;
  see_through.set_diffuse_colour({0.2431f, 0.6941f, 0.8784f, 0.25f});
  see_through.set_blend(true);
  see_through.set_depth_write(false);
  see_through.set_depth_test(false);
  see_through.set_double_sided(true);
  see_through.set_front_face_ccw(false);
  // try_emplace keeps the first entry for a submesh name shared by several models, all with the
  // same tint.
  for (int i = 0; i < k_handle_model_count; ++i) {
    m_handle_models[static_cast<std::size_t>(i)] = vistra::pipeline::load_model(m_renderer, k_handle_model_names[i]);
    const vistra::pipeline::Model& model = *m_handle_models[static_cast<std::size_t>(i)];
    for (std::size_t k = 0; k < model.get_submesh_count(); ++k) {
      m_handle_materials.try_emplace(model.get_submesh(k).m_name, see_through);
    }
  }

  m_glyph_producer = std::make_unique<vistra::pipeline::QuartzGlyphProducer>();
  // The producer is made before the font that uses it, and the font before the text mesh.
  m_font = std::make_unique<vistra::pipeline::Font>("AnnotationQueue_font", k_glyph_size, k_atlas_side, m_renderer,
                                                    m_glyph_producer.get());
  m_text_mesh = std::make_unique<TextMesh>(m_renderer, m_font.get(), k_text_capacity, k_glyph_scale);

  m_rectangle_material.set_blend(true);
  m_rectangle_material.set_double_sided(false);
  m_rectangle_material.set_depth_write(false);
}

AnnotationQueue::~AnnotationQueue() {
  // Items are released before the resources they were drawn with.
  clear();
  m_last_items.clear();
  // The text mesh refers to the font's texture; the font to the producer.
  m_text_mesh.reset();
  m_font.reset();
  m_glyph_producer.reset();
  for (auto& model : m_handle_models) model.reset();
  m_handle_materials.clear();
  m_line_material = vistra::pipeline::Material();
  m_rectangle_material = vistra::pipeline::Material();
  // Buffers exist only when a renderer made them, so it is there to destroy them.
  for (auto& buffer : m_stream) {
    if (buffer) m_renderer->destroy_vertex_buffer(*buffer);
  }
  for (auto* indices : {&m_band_indices, &m_quad_indices}) {
    if (*indices) m_renderer->destroy_index_buffer(**indices);
  }
}

vistra::hal::VertexBuffer* AnnotationQueue::stream_buffer(std::size_t index) {
  if (!m_renderer) return nullptr;
  // Grows the list up to the asked page, so pages are made only when a frame needs them.
  while (m_stream.size() <= index) {
    m_stream.push_back(
        m_renderer->create_vertex_buffer(k_vertex_capacity, vertex_layout(), vistra::hal::k_usage_stream, nullptr));
  }
  return m_stream[index].get();
}

// --- queuing --------------------------------------------------------------------

void AnnotationQueue::push(std::unique_ptr<Annotation> item) {
  // A null item is ignored.
  if (!item) return;
  switch (item->m_kind) {
    // Cotations and openings are expanded into copies here; the pushed item itself is destroyed on
    // return.
    case Kind::cotation:
      push_cotation(static_cast<const Cotation&>(*item));
      return;
    case Kind::opening:
      push_opening(static_cast<const OpeningAnnotation&>(*item));
      return;
    default:
      break;
  }
  if (item->m_kind == Kind::dummy) {
    const int model = static_cast<const Dummy&>(*item).m_model;
    // A handle with no such model is dropped here with a warning.
    if (model < 0 || model >= k_handle_model_count) {
      vistra::hal::log_line("[WARNING] AnnotationQueue: handle model %d does not exist", model);
      return;
    }
  }
  const auto index = static_cast<std::size_t>(item->m_kind);
  // Guards kinds past the per-kind counts.
  if (index >= m_counts.size()) return;
  ++m_counts[index];
  // The raw pointer is taken before the item moves into m_owned; moving the unique_ptr leaves the
  // object where it is.
  m_frame.push_back(item.get());
  m_owned.push_back(std::move(item));
}

template <class Item>
Item* AnnotationQueue::Kept<Item>::put(const Item& item) {
  // Pooled objects of earlier frames are overwritten; the pool grows only past its largest frame.
  if (used == items.size()) {
    items.push_back(std::make_unique<Item>(item));
  } else {
    *items[used] = item;
  }
  return items[used++].get();
}

template <class Item>
void AnnotationQueue::Kept<Item>::clear() {
  // What a frame of many more items (a whole plan's) kept is given back.
  if (items.size() > 1024 && items.size() > 2 * used) items.resize(used);
  used = 0;
}

// Labels and lines are copied into the pools rather than allocated one by one.
void AnnotationQueue::push_label(const Label& label) {
  ++m_counts[static_cast<std::size_t>(Kind::label)];
  m_frame.push_back(m_labels.put(label));
}

void AnnotationQueue::push_line(const Line& line) {
  ++m_counts[static_cast<std::size_t>(Kind::line)];
  m_frame.push_back(m_lines.put(line));
}

void AnnotationQueue::push_cotation(const Cotation& c) {
  const glm::vec3 span = c.m_to - c.m_from;
  const float length = glm::length(span);
  // A dimension of nothing has no direction to draw along.
  if (!(length > 0.0f) || !finite(c.m_from) || !finite(c.m_to)) return;
  const glm::vec3 d = span / length;
  glm::vec3 s;
  // s = normalize(d x normal); the dimension line is moved along it by m_offset.
  if (!band_side(d, c.m_normal, s)) return;
  const float normal_length = glm::length(c.m_normal);
  // The normal is nonzero here, as band_side found a nonzero cross product with it.
  const glm::vec3 n = c.m_normal / normal_length;
  const glm::vec3 a = c.m_from + s * c.m_offset;
  const glm::vec3 b = c.m_to + s * c.m_offset;
  const bool strong = c.m_style == 1;

  Line dimension(a, b, Line::k_solid, strong ? k_black : k_grey, c.m_normal, c.m_layer, k_dimension_width);
  dimension.m_start_cap = Line::k_arrowhead;
  dimension.m_end_cap = Line::k_arrowhead;
  push_line(dimension);
  for (const auto& [from, to] : {std::pair{a, c.m_from}, std::pair{b, c.m_to}}) {
    // Each extension joins a dimension end back to its measured point; its texture u runs to 20
    // times its length, repeating the dash row.
    Line extension(from, to, Line::k_dashed, k_grey, c.m_normal, c.m_layer, k_extension_width);
    extension.m_texture_repeat = k_extension_repeat;
    push_line(extension);
  }

  // Axes: x runs back along the span, y along the offset side, z along the normal. The text sits
  // at the span's middle, twice as far out as the dimension line. From (0,0,0) to (2,0,0) with
  // normal +y and offset 0.1: s = (0,0,1) and the origin is (1,0,0.2).
  glm::mat4 placement(1.0f);
  placement[0] = glm::vec4(-d, 0.0f);
  placement[1] = glm::vec4(s, 0.0f);
  placement[2] = glm::vec4(n, 0.0f);
  placement[3] = glm::vec4((c.m_from + c.m_to) * 0.5f + s * c.m_offset * 2.0f, 1.0f);
  // A label lying on the floor is read from above, where the plan's x runs
  // right and its y up (scene -z): turned half round about its centre when
  // it would read right to left, or top to bottom along a vertical line.
  if (n.y > 0.5f) {
    const glm::vec3 along = -d;
    constexpr float k_vertical = 1e-3f;
    // In that example `along` is (-1,0,0), so x and y are negated: the text reads along +x with
    // its up towards -z.
    if (along.x < -k_vertical || (std::fabs(along.x) <= k_vertical && along.z > 0.0f)) {
      placement[0] = -placement[0];
      placement[1] = -placement[1];
    }
  }
  if (strong) {
    // The white backing is 5% larger than the measured text and three quarters opaque.
    const glm::vec2 size = measure_text(c.m_text);
    push(std::make_unique<Rectangle>(glm::vec4(1.0f, 1.0f, 1.0f, 0.75f),
                                     glm::scale(placement, glm::vec3(1.05f * size.x, 1.05f * size.y, 1.0f)),
                                     c.m_layer));
    push_label(Label(c.m_text, placement, k_black, c.m_layer));
  } else {
    push_label(Label(c.m_text, placement, k_grey, c.m_layer));
  }
}

void AnnotationQueue::push_opening(const OpeningAnnotation& o) {
  // A selected opening is black, any other grey.
  const glm::vec4 colour = o.m_selected ? k_black : k_grey;
  constexpr float width = 0.008f;
  const glm::vec3 up(0.0f, 1.0f, 0.0f);
  constexpr int segments = 12;
  // A leaf is a line from hinge to end and an arc starting from that end.
  auto leaf = [&](const glm::vec3& end, float sweep) {
    push_line(Line(o.m_hinge, end, Line::k_solid, colour, up, o.m_layer, width));
    push(std::make_unique<Arc>(colour, width, o.m_hinge, end, sweep, segments, up, o.m_start_angle, o.m_layer));
  };
  if (o.m_direction == 0 || o.m_direction == 2) leaf(o.m_open_end, o.m_sweep);
  // The mirror reflects the end through the hinge: hinge (0,0,0) and end (0.9,0,0) give
  // (-0.9,0,0), with the sweep negated. Direction 2 draws both leaves; other values draw none.
  if (o.m_direction == 1 || o.m_direction == 2) leaf(o.m_hinge - (o.m_open_end - o.m_hinge), -o.m_sweep);
}

void AnnotationQueue::clear() {
  // Pools are emptied but keep their objects; the overflow flag resets so each frame warns at most
  // once.
  m_counts.fill(0);
  m_frame.clear();
  m_owned.clear();
  m_lines.clear();
  m_labels.clear();
  m_used = 0;
  m_overflow_reported = false;
}

// --- text -----------------------------------------------------------------------

void AnnotationQueue::reset_font() { m_font->reset(); }

glm::vec2 AnnotationQueue::measure_text(std::string_view utf8) {
  // Empty text is measured as seven W characters, so an empty dimension still gets a backing.
  return m_text_mesh->measure(utf8_to_utf16(utf8.empty() ? std::string_view("WWWWWWW") : utf8));
}

platform::text::CaretMap AnnotationQueue::label_carets(std::string_view utf8) {
  // Each character's box where the label draws it: the atlas's characters
  // side by side in their visual order.
  std::vector<std::size_t> offsets;
  // offsets gets each code point's byte offset in the UTF-8.
  const std::u32string logical = platform::text::decodeUtf8(utf8, &offsets);
  std::vector<std::size_t> source;
  std::vector<bool> rtl, paragraphs;
  // source[v] is the logical index of visual character v; rtl gives each logical character's
  // direction.
  const std::u32string visual = platform::text::visualForAtlas(logical, &source, &rtl, &paragraphs);
  platform::text::CaretMap map;
  map.length = utf8.size();
  map.rtl_paragraph = !paragraphs.empty() && paragraphs.front();
  map.chars.resize(logical.size());
  std::vector<bool> boxed(logical.size(), false);
  for (std::size_t i = 0; i < logical.size(); ++i) {
    map.chars[i].offset = offsets[i];
    map.chars[i].rtl = rtl[i];
  }
  double x = 0;
  for (std::size_t v = 0; v < visual.size(); ++v) {
    std::u16string one;
    // Code points past U+FFFF become a surrogate pair, as in utf8_to_utf16.
    if (visual[v] >= 0x10000) {
      one = {static_cast<char16_t>(0xD800 + ((visual[v] - 0x10000) >> 10)),
             static_cast<char16_t>(0xDC00 + ((visual[v] - 0x10000) & 0x3FF))};
    } else {
      one = {static_cast<char16_t>(visual[v])};
    }
    // A line break takes no width.
    const double w = visual[v] == U'\n' ? 0.0 : double(m_text_mesh->measure(one).x);
    const std::size_t i = source[v];
    // Boxes are laid side by side in visual order: widths 5 and 6 give [0, 5] and [5, 11], and an
    // advance of 11.
    map.chars[i].left = x;
    map.chars[i].right = x + w;
    boxed[i] = true;
    x += w;
  }
  // A letter a ligature took in shares the box of the one before it.
  for (std::size_t i = 1; i < logical.size(); ++i) {
    // A character that got no box of its own takes half of the box before it: left to right, a box
    // [0, 10] keeps [0, 5] and gives [5, 10]; right to left the taken one gets the left half.
    if (boxed[i] || !boxed[i - 1]) continue;
    platform::text::CaretMap::Char& before = map.chars[i - 1];
    platform::text::CaretMap::Char& taken = map.chars[i];
    const double middle = (before.left + before.right) / 2;
    if (before.rtl) {
      taken.left = before.left, taken.right = middle, before.left = middle;
    } else {
      taken.left = middle, taken.right = before.right, before.right = middle;
    }
    boxed[i] = true;
  }
  map.advance = x;
  return map;
}

float AnnotationQueue::text_advance(std::string_view utf8, std::size_t offset) {
  offset = std::min(offset, utf8.size());
  // Right-to-left text goes through the caret map; other text measures the prefix up to the
  // offset.
  if (platform::text::hasRightToLeft(utf8)) return static_cast<float>(label_carets(utf8).caretX(offset));
  return offset == 0 ? 0.0f : m_text_mesh->measure(utf8_to_utf16(utf8.substr(0, offset))).x;
}

std::size_t AnnotationQueue::offset_at_advance(std::string_view utf8, float advance) {
  if (platform::text::hasRightToLeft(utf8)) return label_carets(utf8).offsetAt(advance);
  // Measured from the start each time, as the label is drawn whole.
  return ui::offsetNearest(utf8, {0, utf8.size()}, advance, [&](std::size_t from, std::size_t to) {
    // A range's width is the difference of the two prefix widths.
    return double(text_advance(utf8, to)) - double(text_advance(utf8, from));
  });
}

std::vector<std::pair<float, float>> AnnotationQueue::text_spans(std::string_view utf8, std::size_t from,
                                                                 std::size_t to) {
  // Left-to-right text gives one span; otherwise the caret map's spans are converted to float.
  if (!platform::text::hasRightToLeft(utf8)) return {{text_advance(utf8, from), text_advance(utf8, to)}};
  std::vector<std::pair<float, float>> spans;
  for (const auto& span : label_carets(utf8).spans(from, to))
    spans.emplace_back(static_cast<float>(span.first), static_cast<float>(span.second));
  return spans;
}

vistra::pipeline::AABox AnnotationQueue::handle_model_bounds(int index) const {
  // Out of range gives an empty box at the origin.
  if (index < 0 || index >= k_handle_model_count) return vistra::pipeline::AABox(glm::vec3(0.0f));
  return m_handle_models[static_cast<std::size_t>(index)]->get_bounds();
}

vistra::pipeline::Model* AnnotationQueue::handle_model(int index) const {
  if (index < 0 || index >= k_handle_model_count) return nullptr;
  return m_handle_models[static_cast<std::size_t>(index)].get();
}

// --- flush ----------------------------------------------------------------------

void AnnotationQueue::flush(Pipeline* pipeline, const vistra::pipeline::Camera* view) {
  // The last items are cleared on every flush, even an empty one.
  m_last_items.clear();
  if (m_frame.empty()) return;
  m_last_vertex_count = 0;
  // With no pipeline nothing is drawn, but the frame is still cleared.
  if (pipeline) {
    // Without a camera the clip matrix stays unset and outside_view culls nothing.
    if (view) m_view_clip = view->get_view_projection_matrix();
    m_next_order = 0;
    // After grouping, each kind's items are contiguous and in kind order, so `at` walks them run
    // by run using the counts.
    group_by_kind();
    reserve_stream();
    std::size_t at = 0;
    for (int kind = 0; kind < k_kind_count; ++kind) {
      const int n = m_counts[static_cast<std::size_t>(kind)];
      if (n == 0) continue;
      Annotation* const* run = m_frame.data() + at;
      at += static_cast<std::size_t>(n);
      switch (static_cast<Kind>(kind)) {
        case Kind::line: draw_lines(*pipeline, run, n); break;
        case Kind::arc: draw_arcs(*pipeline, run, n); break;
        case Kind::rectangle: draw_rectangles(*pipeline, run, n); break;
        case Kind::label: draw_labels(*pipeline, run, n); break;
        case Kind::dummy: draw_dummies(*pipeline, run, n); break;
        // Cotations and openings were expanded at push; other kinds draw nothing.
        default: break;
      }
    }
    if (m_used > 0 && m_renderer) {
      // One upload per page: m_used of a buffer's capacity plus 10 writes a full first page and 10
      // vertices into the second.
      for (int first = 0; first < m_used; first += k_vertex_capacity) {
        vistra::hal::VertexBuffer& buffer = *stream_buffer(static_cast<std::size_t>(first / k_vertex_capacity));
        const int count = std::min(k_vertex_capacity, m_used - first);
        // When the lock gives no memory nothing is copied.
        if (void* staging = m_renderer->lock_vertex_buffer(buffer)) {
          std::memcpy(staging, m_vertices.data() + first, static_cast<std::size_t>(count) * sizeof(Vertex));
        }
        m_renderer->unlock_vertex_buffer(buffer, count);
      }
      ++m_upload_count;
    }
    m_last_vertex_count = m_used;
    // What an oversized frame (a whole plan's dimension lines) made is
    // given back; room for what this frame's items could ask is kept.
    const std::size_t needed = (static_cast<std::size_t>(m_used) + k_vertex_capacity - 1) / k_vertex_capacity;
    std::size_t freed = annotation::release_buffers(m_renderer, m_stream, needed);
    freed += annotation::shrink_room(m_vertices, std::max<std::size_t>(m_reserved, k_vertex_capacity));
    annotation::return_freed(freed);
    // Cleared so a later flush without a camera doesn't cull with this frame's matrix.
    m_view_clip.reset();
  }
  clear();
}

void AnnotationQueue::group_by_kind() {
  // A counting sort: each kind's items keep the order they came in, in one
  // pass over a whole plan's tens of thousands.
  std::array<std::size_t, k_kind_count + 1> start{};
  // start[k + 1] counts kind k; the prefix sums turn counts into starts. For [line, label, line]:
  // the label goes to slot 0 and the lines to slots 1 and 2.
  for (const Annotation* item : m_frame) ++start[static_cast<std::size_t>(item->m_kind) + 1];
  for (std::size_t kind = 1; kind < start.size(); ++kind) start[kind] += start[kind - 1];
  m_grouped.resize(m_frame.size());
  for (Annotation* item : m_frame) m_grouped[start[static_cast<std::size_t>(item->m_kind)]++] = item;
  // Swapping keeps both vectors' capacity for the next frame.
  m_frame.swap(m_grouped);
}

bool AnnotationQueue::outside_view(std::initializer_list<glm::vec3> points) const {
  if (!m_view_clip) return false;
  // One bit per side of the view; a side that every point is beyond hides
  // the item. A point behind the eye can't be placed: the item is kept.
  unsigned beyond_all = 0xF;
  for (const glm::vec3& p : points) {
    const glm::vec4 c = *m_view_clip * glm::vec4(p, 1.0f);
    // A w of zero, below zero or NaN keeps the item.
    if (!(c.w > 0.0f)) return false;
    const unsigned beyond = (c.x < -c.w ? 1u : 0u) | (c.x > c.w ? 2u : 0u) | (c.y < -c.w ? 4u : 0u) |
                            (c.y > c.w ? 8u : 0u);
    beyond_all &= beyond;
    if (!beyond_all) return false;
  }
  return beyond_all != 0;
}

void AnnotationQueue::reserve_stream() {
  // The most each kind writes: a line's band and two arrowheads, an arc's
  // bands, a rectangle's two triangles.
  std::size_t most = 0;
  for (const Annotation* item : m_frame) {
    switch (item->m_kind) {
      // Ten vertices: four for the band, three for each possible head.
      case Kind::line: most += k_line_quad + 2 * k_cap_vertices; break;
      case Kind::arc: {
        const long segments = static_cast<const Arc*>(item)->m_segments;
        // One band per step plus one, clamped to the frame's limit.
        if (segments >= 0) most += static_cast<std::size_t>(std::min<long>(segments + 1, k_vertex_limit)) * k_line_quad;
        break;
      }
      case Kind::rectangle: most += k_line_quad; break;
      default: break;
    }
    // Counting stops once past the limit, which caps the reservation anyway.
    if (most > static_cast<std::size_t>(k_vertex_limit)) break;
  }
  // Each block starts on a whole quad or triangle of the stream: a few
  // vertices skipped before lines, arrowheads, arcs and rectangles.
  most = std::min<std::size_t>(most + 4 * (k_line_quad - 1), k_vertex_limit);
  m_reserved = static_cast<std::size_t>(m_used) + most;
  // The array only grows here; flush shrinks it after upload.
  if (m_vertices.size() < static_cast<std::size_t>(m_used) + most) m_vertices.resize(static_cast<std::size_t>(m_used) + most);
}

Vertex* AnnotationQueue::allocate(int n, int* first) {
  // Negative counts, more than the frame limit or more than the array holds are refused.
  if (n < 0 || m_used + n > k_vertex_limit || static_cast<std::size_t>(m_used + n) > m_vertices.size()) {
    if (!m_overflow_reported) {
      vistra::hal::log_line("[WARNING] AnnotationQueue: more annotation vertices than a frame may hold; the rest "
                            "are dropped this frame");
      m_overflow_reported = true;
    }
    return nullptr;
  }
  *first = m_used;
  m_used += n;
  return m_vertices.data() + *first;
}

Vertex* AnnotationQueue::allocate_whole(int n, int whole, int* first) {
  // Buffers hold whole triangles and quads: a block that starts on one of
  // its kind never straddles two buffers, and quads' indices reach it. The
  // vertices skipped are written too (never drawn), so that what is
  // uploaded follows only what the frame drew.
  const int skip = (whole - m_used % whole) % whole;
  if (skip > 0) {
    int at = 0;
    // Skipped vertices are zeroed, so uploads never carry a previous frame's data.
    if (Vertex* padding = allocate(skip, &at)) std::fill(padding, padding + skip, Vertex{});
  }
  return allocate(n, first);
}

void AnnotationQueue::submit(Pipeline& pipeline, int first, int count, int technique,
                             vistra::pipeline::Material* material, vistra::hal::IndexBuffer* quads) {
  // Blocks are whole triangles (or quads) and buffers hold whole triangles
  // and quads: a block that runs into the next buffer goes on there.
  while (count > 0) {
    // Each piece is drawn from the page holding it, at its offset within that page.
    const int page = first / k_vertex_capacity;
    const int offset = first % k_vertex_capacity;
    const int n = std::min(count, k_vertex_capacity - offset);
    DrawItem* item = pipeline.add_draw_item();
    item->m_vertex_buffer = stream_buffer(static_cast<std::size_t>(page));
    item->m_primitive = vistra::hal::k_primitive_triangles;
    if (quads) {
      item->m_index_buffer = quads;
      item->m_index_type = vistra::hal::k_index_16;
      // Six indices per four vertices: offset 8 starts at index 12, and 16 vertices draw 24
      // indices.
      item->m_first_index = static_cast<std::uint16_t>(offset / k_line_quad * k_quad_indices);
      item->m_count = static_cast<std::uint16_t>(n / k_line_quad * k_quad_indices);
    } else {
      // Triangles (arrowheads) are drawn straight from the vertices.
      item->m_first_vertex = static_cast<std::uint16_t>(offset);
      item->m_count = static_cast<std::uint16_t>(n);
    }
    item->m_world = glm::mat4(1.0f);
    item->m_appearance = pipeline.get_appearances().get_appearance(technique);
    item->m_layer = k_batch_layer;
    // All pieces of one block share an order; it advances once per submit.
    item->m_order = m_next_order;
    item->m_material = material;
    // A copy of each draw item is kept, read back as the last flush's items.
    m_last_items.push_back(*item);
    first += n;
    count -= n;
  }
  ++m_next_order;
}

void AnnotationQueue::draw_lines(Pipeline& pipeline, Annotation* const* items, int n) {
  // Direction, side and length are kept from the culling pass for the writing pass.
  struct Prepared {
    const Line* line;
    glm::vec3 u, s;
    float length;
  };
  std::vector<Prepared> lines;
  lines.reserve(static_cast<std::size_t>(n));
  int caps = 0;
  for (int i = 0; i < n; ++i) {
    const auto* line = static_cast<const Line*>(items[i]);
    const glm::vec3 d = line->m_to - line->m_from;
    const float g = glm::length(d);
    glm::vec3 s;
    // A line of no length has no direction: skipped, never normalised.
    if (!(g > 0.0f) || !std::isfinite(g) || !band_side(line->m_normal, d, s)) continue;
    // The band and its arrowheads stay within this far of the centre line,
    // across it and past either end.
    const glm::vec3 across = s * (line->m_half_width * k_arrowhead_half);
    const glm::vec3 along = d / g * (line->m_half_width * k_arrowhead_length);
    const glm::vec3 a = line->m_from - along, b = line->m_to + along;
    if (outside_view({a + across, a - across, b + across, b - across})) continue;
    lines.push_back({line, d / g, s, g});
    // Heads are counted so their block can be allocated whole.
    caps += (line->m_start_cap == Line::k_arrowhead) + (line->m_end_cap == Line::k_arrowhead);
  }
  if (lines.empty()) return;

  int quad_first = 0;
  // Bands and heads are two blocks, each aligned to its own shape.
  Vertex* quads = allocate_whole(static_cast<int>(lines.size()) * k_line_quad, k_line_quad, &quad_first);
  if (!quads) return;
  int cap_first = 0;
  Vertex* cap = caps > 0 ? allocate_whole(caps * k_cap_vertices, k_cap_vertices, &cap_first) : nullptr;

  for (const Prepared& p : lines) {
    const Line& line = *p.line;
    const float hw = line.m_half_width;
    const float w = layer_w(line.m_layer);
    // v picks the dash texture's solid or dashed row.
    const float v = m_style_rows[line.m_style == Line::k_dashed ? 1 : 0];
    float a = 0.0f;
    float b = 0.0f;
    if (line.m_start_cap == Line::k_arrowhead) {
      // The head's apex is at the end point and its base 16 half widths in; the band starts at
      // that base.
      a = k_arrowhead_length * hw;
      if (cap) {
        put(cap[0], line.m_from, w, 0.0f, 0.0f, line.m_colour);
        put(cap[1], line.m_from + p.u * a + p.s * (k_arrowhead_half * hw), w, 0.0f, 0.0f, line.m_colour);
        put(cap[2], line.m_from + p.u * a - p.s * (k_arrowhead_half * hw), w, 0.0f, 0.0f, line.m_colour);
        cap += k_cap_vertices;
      }
    }
    if (line.m_end_cap == Line::k_arrowhead) {
      b = k_arrowhead_length * hw;
      if (cap) {
        put(cap[0], line.m_to, w, 0.0f, 0.0f, line.m_colour);
        put(cap[1], line.m_to - p.u * b - p.s * (k_arrowhead_half * hw), w, 0.0f, 0.0f, line.m_colour);
        put(cap[2], line.m_to - p.u * b + p.s * (k_arrowhead_half * hw), w, 0.0f, 0.0f, line.m_colour);
        cap += k_cap_vertices;
      }
    }
    const glm::vec3 start = line.m_from + p.u * a;
    const glm::vec3 end = line.m_to - p.u * b;
    // The band's far end is pushed half a width on, overlapping a head's base or overhanging a
    // capless end; u runs to length times the repeat.
    put_band(quads, start, end, p.s, hw, hw, p.u, p.length * line.m_texture_repeat, v, w, line.m_colour);
    quads += k_line_quad;
  }
  submit(pipeline, quad_first, static_cast<int>(lines.size()) * k_line_quad,
         static_cast<int>(TechniqueId::annotation_tex_colour_blend), &m_line_material, m_band_indices.get());
  if (caps > 0 && cap) {
    submit(pipeline, cap_first, caps * k_cap_vertices, static_cast<int>(TechniqueId::annotation_tex_colour_blend), &m_line_material);
  }
}

void AnnotationQueue::draw_arcs(Pipeline& pipeline, Annotation* const* items, int n) {
  // Each arc has one band more than its segments; arcs with negative segments draw nothing.
  int total = 0;
  for (int i = 0; i < n; ++i) {
    const auto* arc = static_cast<const Arc*>(items[i]);
    if (arc->m_segments >= 0) total += arc->m_segments + 1;
  }
  if (total == 0) return;
  int first = 0;
  Vertex* out = allocate_whole(total * k_line_quad, k_line_quad, &first);
  if (!out) return;
  for (int i = 0; i < n; ++i) {
    const Arc& arc = *static_cast<const Arc*>(items[i]);
    if (arc.m_segments < 0) continue;
    const float r = glm::length(arc.m_start_point - arc.m_centre);
    // Sweep 90 over 12 segments gives steps of 7.5 degrees; 0 segments gives one band.
    const float step = arc.m_segments > 0 ? arc.m_sweep / static_cast<float>(arc.m_segments) : 0.0f;
    const float half = arc.m_width / 2.0f;
    const float w = layer_w(arc.m_layer);
    // The first band runs from the start point to the point at start angle plus the whole sweep;
    // each later one goes back a step.
    glm::vec3 previous = arc.m_start_point;
    // From the open end back to where the swing starts.
    for (int k = arc.m_segments; k >= 0; --k) {
      const float theta = glm::radians(arc.m_start_angle + static_cast<float>(k) * step);
      // Points lie at the centre's height, at the start point's distance.
      const glm::vec3 next = arc.m_centre + glm::vec3(r * std::cos(theta), 0.0f, r * std::sin(theta));
      const glm::vec3 d = next - previous;
      const float length = glm::length(d);
      glm::vec3 side;
      if (length > 0.0f && std::isfinite(length) && band_side(arc.m_normal, d, side)) {
        put_band(out, previous, next, side, half, half, d / length, length, 0.0f, w, arc.m_colour);
      } else {
        // A band of no length (the swing's first one starts where the arc
        // does): degenerate triangles at the point.
        for (int v = 0; v < k_line_quad; ++v) put(out[v], previous, w, 0.0f, 0.0f, arc.m_colour);
      }
      out += k_line_quad;
      previous = next;
    }
  }
  submit(pipeline, first, total * k_line_quad, static_cast<int>(TechniqueId::annotation_tex_colour_blend),
         &m_line_material, m_band_indices.get());
}

void AnnotationQueue::draw_rectangles(Pipeline& pipeline, Annotation* const* items, int n) {
  int first = 0;
  Vertex* out = allocate_whole(n * k_line_quad, k_line_quad, &first);
  if (!out) return;
  // Corners in the quads' order: the triangles (0, 1, 3) and (3, 1, 2) of
  // the square.
  static const glm::vec2 k_uv[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}};
  for (int i = 0; i < n; ++i) {
    const Rectangle& rect = *static_cast<const Rectangle*>(items[i]);
    const float w = layer_w(rect.m_layer);
    const glm::vec3 c[4] = {glm::vec3(rect.m_placement * glm::vec4(-0.5f, -0.5f, 0.0f, 1.0f)),
                            glm::vec3(rect.m_placement * glm::vec4(0.5f, -0.5f, 0.0f, 1.0f)),
                            glm::vec3(rect.m_placement * glm::vec4(0.5f, 0.5f, 0.0f, 1.0f)),
                            glm::vec3(rect.m_placement * glm::vec4(-0.5f, 0.5f, 0.0f, 1.0f))};
    // Corners go in the band order: bottom left, bottom right, top left, top right.
    const int order[4] = {0, 1, 3, 2};
    for (int v = 0; v < 4; ++v) put(out[v], c[order[v]], w, k_uv[v].x, k_uv[v].y, rect.m_colour);
    out += k_line_quad;
  }
  submit(pipeline, first, n * k_line_quad, static_cast<int>(TechniqueId::annotation_colour_blend),
         &m_rectangle_material, m_quad_indices.get());
}

void AnnotationQueue::draw_labels(Pipeline& pipeline, Annotation* const* items, int n) {
  for (int i = 0; i < n; ++i) {
    const Label& label = *static_cast<const Label*>(items[i]);
    // The label is centred on its placement's origin by moving it back half its measured size.
    const TextMesh::Layout& layout = m_text_mesh->layout(label.m_text);
    const glm::vec2 size = layout.size;
    const glm::mat4 matrix =
        glm::translate(label.m_placement, glm::vec3(-size.x / 2.0f, -size.y / 2.0f, 0.0f));
    // The measured box with half a line to spare for glyphs that overhang it.
    const float m = size.y / 2.0f;
    auto corner = [&](float x, float y) { return glm::vec3(matrix * glm::vec4(x, y, 0.0f, 1.0f)); };
    if (outside_view({corner(-m, -m), corner(size.x + m, -m), corner(-m, size.y + m), corner(size.x + m, size.y + m)}))
      continue;
    // Labels are only collected here; the text mesh draws them all below.
    m_text_mesh->add_layout(layout, matrix, label.m_colour, layer_w(label.m_layer), label.m_halo);
  }
  // A record of the text draw, with its vertex count and material, is kept only when the mesh
  // added draw items.
  const std::size_t before = pipeline.get_draw_item_count();
  m_text_mesh->draw(&pipeline);
  if (pipeline.get_draw_item_count() > before) {
    DrawItem copy;
    copy.m_count = static_cast<std::uint16_t>(m_text_mesh->last_drawn_vertex_count());
    copy.m_layer = 65535;
    copy.m_material = &m_text_mesh->material();
    m_last_items.push_back(copy);
  }
}

void AnnotationQueue::draw_dummies(Pipeline& pipeline, Annotation* const* items, int n) {
  for (int i = 0; i < n; ++i) {
    const Dummy& dummy = *static_cast<const Dummy*>(items[i]);
    vistra::pipeline::Model* model = handle_model(dummy.m_model);
    if (!model) continue;
    // The tint first, without depth test, so the handle shows through what
    // hides it; then the handle itself.
    ModelSubmission tint;
    tint.m_world = dummy.m_placement;
    tint.m_overrides = &m_handle_materials;
    submit_model(pipeline, *model, tint);
    ModelSubmission solid;
    solid.m_world = dummy.m_placement;
    solid.m_order = 20;
    submit_model(pipeline, *model, solid);
  }
}
