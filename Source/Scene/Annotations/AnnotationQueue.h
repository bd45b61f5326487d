#pragma once
// The one process-wide collector of overlay items. Plan nodes push
// annotations while they render; at the end of the main pass the annotation
// queue node flushes the queue: lines, arcs and rectangles become triangles
// in one shared stream buffer, labels glyph quads of the text mesh, handles
// model draw items; then the queue is empty for the next frame.
//
// The queue also owns what those items are drawn with (the label font, the
// line texture, the handle models and their see-through materials) and
// carries the display values the options screen sets and the wall and room
// nodes read: the cotations switch, the room-names switch and the level
// height.
//
// Callers that may run before the queue exists (nodes rendering before the
// annotation node's first prepare, exports) check `instance()` for null.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/pipeline/DrawItem.h"
#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/Material.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Platform/text/TextLayout.h"
#include "Scene/Annotations/Annotation.h"
#include "Scene/Annotations/AnnotationVertex.h"

namespace vistra::hal {
class Renderer;
struct VertexBuffer;
struct IndexBuffer;
}  // namespace vistra::hal

namespace vistra::pipeline {
class Camera;
class Font;
class Model;
class Pipeline;
class QuartzGlyphProducer;
}  // namespace vistra::pipeline

class TextMesh;

class AnnotationQueue : public toolbox::meta::NonCopyable {
 public:
  // Vertices one stream buffer holds (whole triangles and whole quads, as
  // many quads as 16-bit indices draw); a frame with more goes on in
  // further buffers.
  static constexpr int k_vertex_capacity = 43680;
  // What one frame may write at most, whatever its items ask for.
  static constexpr int k_vertex_limit = 1 << 22;
  static constexpr int k_text_capacity = 16383;
  static constexpr float k_glyph_scale = 4.0f;
  static constexpr int k_glyph_size = 40;
  static constexpr int k_atlas_side = 1024;

  // Builds the queue and its resources through the renderer and makes it the
  // process's queue; an existing queue is kept and returned.
  static AnnotationQueue* create(vistra::hal::Renderer* renderer);
  // Null before `create` and after `destroy`.
  static AnnotationQueue* instance();
  static void destroy();

  ~AnnotationQueue();

  // Takes ownership and queues the item for this frame. Cotations and
  // opening swings are expanded instead of queued.
  void push(std::unique_ptr<annotation::Annotation> item);
  // Queues a copy of the line or label, in room kept from earlier frames:
  // every wall in view gives its outline, every room its labels, every frame.
  void push_line(const annotation::Line& line);
  void push_label(const annotation::Label& label);
  // Dimension line with arrowheads, dashed extension lines back to the
  // measured points and the text (on a white backing for style 1).
  // Zero-length cotations are skipped.
  void push_cotation(const annotation::Cotation& cotation);
  // The leaf line and its arc (and/or their mirror through the hinge).
  void push_opening(const annotation::OpeningAnnotation& opening);

  // Draws and empties the queue; an empty queue submits and uploads nothing.
  // Lines and labels wholly outside the view of `view`, the camera they are
  // seen through (none: keep all), are left out, so that the overlay of a
  // large plan keeps room in the stream and the glyph buffer for what is seen.
  void flush(vistra::pipeline::Pipeline* pipeline, const vistra::pipeline::Camera* view = nullptr);
  // Empties the queue without drawing (items of passes that are not flushed).
  void clear();

  void set_cotations_visible(bool visible) { m_cotations_visible = visible; }
  bool cotations_visible() const { return m_cotations_visible; }
  void set_room_names_visible(bool visible) { m_room_names_visible = visible; }
  bool room_names_visible() const { return m_room_names_visible; }
  // Metres; read by the room node and taken as the export plan's wall height.
  float m_level_height = 2.5f;

  // Glyphs are packed again from an empty atlas (a plan was loaded).
  void reset_font();
  // World size of the text as a label draws it; the empty text measures
  // like "WWWWWWW".
  glm::vec2 measure_text(std::string_view utf8);
  // Along one line of text as a label draws it: the world distance from its
  // start to the character boundary at `offset` (bytes), and the boundary
  // nearest to a distance.
  // Where right-to-left text reorders the line, the caret stands where a
  // reader expects it and a stretch of the text may show in several pieces
  // (text_spans: left to right).
  float text_advance(std::string_view utf8, std::size_t offset);
  std::size_t offset_at_advance(std::string_view utf8, float advance);
  std::vector<std::pair<float, float>> text_spans(std::string_view utf8, std::size_t from, std::size_t to);

  // The box of a handle model; empty for an index outside 0 to 4.
  vistra::pipeline::AABox handle_model_bounds(int index) const;
  // The point node's marker box: all zero.
  const vistra::pipeline::AABox& marker_box() const { return m_marker_box; }

  // Items queued this frame, and of one kind.
  std::size_t size() const { return m_frame.size(); }
  int count(annotation::Kind kind) const { return m_counts[static_cast<std::size_t>(kind)]; }
  const std::vector<annotation::Annotation*>& items() const { return m_frame; }
  // The annotation vertices the last flush wrote, and the draw items it
  // submitted (copies), for inspection.
  const annotation::Vertex* vertices() const { return m_vertices.data(); }
  int last_vertex_count() const { return m_last_vertex_count; }
  const std::vector<vistra::pipeline::DrawItem>& last_draw_items() const { return m_last_items; }
  int last_upload_count() const { return m_upload_count; }
  // The stream's buffers and the vertices it has room for.
  int stream_buffer_count() const { return static_cast<int>(m_stream.size()); }
  std::size_t stream_room() const { return m_vertices.size(); }

  vistra::hal::Renderer* renderer() const { return m_renderer; }
  vistra::pipeline::Font& font() { return *m_font; }
  TextMesh& text_mesh() { return *m_text_mesh; }
  vistra::pipeline::Material& line_material() { return m_line_material; }
  const std::map<std::string, vistra::pipeline::Material>& handle_materials() const { return m_handle_materials; }
  vistra::pipeline::Model* handle_model(int index) const;

 private:
  // Each character's box along a label with right-to-left text.
  platform::text::CaretMap label_carets(std::string_view utf8);
  explicit AnnotationQueue(vistra::hal::Renderer* renderer);

  // n vertices at the end of the stream, in room set aside at the start of
  // the flush (earlier pointers stay good); null (one warning a frame) past
  // the frame's limit.
  annotation::Vertex* allocate(int n, int* first);
  // What the queued items may write at most.
  void reserve_stream();
  // The same, from a multiple of `whole` on (3 for triangles, 4 for quads).
  annotation::Vertex* allocate_whole(int n, int whole, int* first);
  // The stretch [first, first + count) of the stream as draw items, one per
  // buffer it lies in: triangles, or quads through their indices.
  void submit(vistra::pipeline::Pipeline& pipeline, int first, int count, int technique,
              vistra::pipeline::Material* material, vistra::hal::IndexBuffer* quads = nullptr);
  vistra::hal::VertexBuffer* stream_buffer(std::size_t index);
  void draw_lines(vistra::pipeline::Pipeline& pipeline, annotation::Annotation* const* items, int n);
  void draw_arcs(vistra::pipeline::Pipeline& pipeline, annotation::Annotation* const* items, int n);
  void draw_rectangles(vistra::pipeline::Pipeline& pipeline, annotation::Annotation* const* items, int n);
  void draw_labels(vistra::pipeline::Pipeline& pipeline, annotation::Annotation* const* items, int n);
  void draw_dummies(vistra::pipeline::Pipeline& pipeline, annotation::Annotation* const* items, int n);

  // Orders the frame's items by kind, each kind's in the order queued.
  void group_by_kind();
  // True when the points all lie beyond one side of the flush's view.
  bool outside_view(std::initializer_list<glm::vec3> points) const;

  // The flush view's view-projection; none outside a flush or without a
  // view, when nothing is left out.
  std::optional<glm::mat4> m_view_clip;
  std::vector<annotation::Annotation*> m_frame;
  // Scratch of group_by_kind, kept for the next frames.
  std::vector<annotation::Annotation*> m_grouped;
  std::vector<std::unique_ptr<annotation::Annotation>> m_owned;
  // Items queued by value into room kept from earlier frames: every node in
  // view gives its outline and labels every frame. The frame's items are
  // the first `used`; the rest wait for the next frames.
  template <class Item>
  struct Kept {
    std::vector<std::unique_ptr<Item>> items;
    std::size_t used = 0;
    Item* put(const Item& item);
    void clear();
  };
  Kept<annotation::Line> m_lines;
  Kept<annotation::Label> m_labels;
  std::array<int, annotation::k_kind_count> m_counts{};
  vistra::hal::Renderer* m_renderer;
  // The stream's buffers, k_vertex_capacity vertices each, made when first
  // filled and kept.
  std::vector<std::unique_ptr<vistra::hal::VertexBuffer>> m_stream;
  // The indices of a buffer's worth of bands (lines, arcs) and of quads
  // (rectangles).
  std::unique_ptr<vistra::hal::IndexBuffer> m_band_indices;
  std::unique_ptr<vistra::hal::IndexBuffer> m_quad_indices;
  // The frame's vertices, copied into the buffers' staging once per flush.
  std::vector<annotation::Vertex> m_vertices;
  int m_used = 0;
  // The draw order of the flush's next block. Blended blocks overlap (the
  // cover of an opening over the wall's outline, arrowheads over their
  // line), so they are drawn in the order they were made, never in the
  // order of their materials' addresses.
  std::uint16_t m_next_order = 0;
  // The room the last flush set aside for its items.
  std::size_t m_reserved = 0;
  int m_last_vertex_count = 0;
  int m_upload_count = 0;
  bool m_overflow_reported = false;
  vistra::pipeline::Material m_line_material;
  float m_style_rows[2] = {0.0f, 0.75f};
  vistra::pipeline::Material m_rectangle_material;
  std::map<std::string, vistra::pipeline::Material> m_handle_materials;
  std::array<std::unique_ptr<vistra::pipeline::Model>, annotation::k_handle_model_count> m_handle_models;
  std::unique_ptr<vistra::pipeline::QuartzGlyphProducer> m_glyph_producer;
  std::unique_ptr<vistra::pipeline::Font> m_font;
  std::unique_ptr<TextMesh> m_text_mesh;
  vistra::pipeline::AABox m_marker_box{glm::vec3(0.0f)};
  bool m_cotations_visible = true;
  bool m_room_names_visible = true;
  std::vector<vistra::pipeline::DrawItem> m_last_items;
};
