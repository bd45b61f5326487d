// The text mesh over a font whose glyph rectangles the test chooses:
// measuring, line feeds, the quads it writes, capacity and drawing.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <map>
#include <set>

#include "Engine/hal/gles2/Handles.h"
#include "Engine/pipeline/Font.h"
#include "Engine/pipeline/Texture.h"
#include "Scene/Annotations/TextMesh.h"
#include "Scene/Appearance/Techniques.h"
#include "AnnotationGlFixture.h"

namespace {

// Glyphs of chosen pixel sizes in a 100-pixel atlas: a w x h glyph spans
// (w - 1) / 100 x (h - 1) / 100 of it. Each is solid white but for the
// blank ones, which show nothing.
class SizedProducer : public vistra::pipeline::Font::IGlyphProducer {
 public:
  std::map<std::int32_t, std::pair<int, int>> sizes;
  std::set<std::int32_t> blank;

  std::unique_ptr<std::uint32_t[]> produce(const std::int32_t* c, unsigned, std::uint16_t* w,
                                           std::uint16_t* h) override {
    auto it = sizes.find(*c);
    const auto [width, height] = it == sizes.end() ? std::pair{3, 4} : it->second;
    *w = static_cast<std::uint16_t>(width);
    *h = static_cast<std::uint16_t>(height);
    auto pixels = std::make_unique<std::uint32_t[]>(std::size_t(width) * height);
    if (!blank.count(*c)) std::fill(pixels.get(), pixels.get() + std::size_t(width) * height, 0xFFFFFFFFu);
    return pixels;
  }
};

class TextMeshTest : public annotationtest::QueueGlTest {
 protected:
  TextMeshTest() { m_make_queue = false; }
  void SetUp() override {
    annotationtest::QueueGlTest::SetUp();
    m_producer.sizes['A'] = {3, 4};   // 0.02 x 0.03 of the atlas
    m_producer.sizes['B'] = {3, 4};
    m_producer.sizes['\n'] = {1, 6};  // no width, 0.05 high
    m_producer.sizes[' '] = {3, 4};   // as wide as a letter, and blank
    m_producer.blank.insert(' ');
    m_font = std::make_unique<vistra::pipeline::Font>("test", 40, 100, &renderer(), &m_producer);
  }
  void TearDown() override {
    m_font.reset();
    annotationtest::QueueGlTest::TearDown();
  }

  SizedProducer m_producer;
  std::unique_ptr<vistra::pipeline::Font> m_font;
};

TEST_F(TextMeshTest, MeasuresGlyphRectanglesTimesTheScale) {
  TextMesh mesh(&renderer(), m_font.get(), 8, 4.0f);
  const glm::vec2 ab = mesh.measure(u"AB");
  EXPECT_NEAR(ab.x, 0.16f, 1e-6f);
  EXPECT_NEAR(ab.y, 0.12f, 1e-6f);
  // After a line feed only the last line's width counts; the height adds
  // the line feed's.
  const glm::vec2 two_lines = mesh.measure(u"AB\nB");
  EXPECT_NEAR(two_lines.x, 0.08f, 1e-6f);
  EXPECT_NEAR(two_lines.y, 0.12f + 0.2f, 1e-6f);
  EXPECT_EQ(mesh.measure(u""), glm::vec2(0.0f));
}

TEST_F(TextMeshTest, WritesFourCornersAGlyphAlongThePlacementAndNoneForTheLineFeed) {
  TextMesh mesh(&renderer(), m_font.get(), 8, 4.0f);
  const glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  mesh.add_text(u"A\nB", placement, glm::vec4(0, 0, 0, 1), 0.0f);
  ASSERT_EQ(mesh.vertex_count(), 8);
  const auto& v = mesh.vertices();
  const auto& a = m_font->get_glyph('A');
  // The text's box spans 0 ... 0.32 up the placement's y (the line feed's
  // 0.2 and B's 0.12); "A" stands at its top, upright: the glyph's top row
  // (v0) at the quad's top edge.
  EXPECT_EQ(glm::vec3(v[0].m_position), glm::vec3(1, 2.2f, 3));
  EXPECT_EQ(v[0].m_tex_coord, glm::vec2(a.u0, a.v1));
  EXPECT_NEAR(v[3].m_position.x, 1.08f, 1e-6f);
  EXPECT_NEAR(v[3].m_position.y, 2.32f, 1e-6f);
  EXPECT_EQ(v[3].m_tex_coord, glm::vec2(a.u1, a.v0));
  EXPECT_FLOAT_EQ(v[3].m_position.w, 0.0f);
  // Both triangles of the quad's indices counter-clockwise seen from the
  // placement's +z, so that labels facing the camera are not culled.
  mesh.draw(&pipeline());
  ASSERT_EQ(pipeline().get_draw_item_count(), 1u);
  const vistra::pipeline::DrawItem& item = pipeline().get_draw_items()[0];
  ASSERT_NE(item.m_index_buffer, nullptr);
  EXPECT_EQ(item.m_count, 2 * 6);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, item.m_index_buffer->m_handle->m_buffer);
  const auto* indices = static_cast<const std::uint16_t*>(
      glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, 12 * sizeof(std::uint16_t), GL_MAP_READ_BIT));
  ASSERT_NE(indices, nullptr);
  const std::vector<std::uint16_t> quads(indices, indices + 12);
  glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  renderer().forget_bindings();
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const glm::vec3 p0(v[quads[t * 3]].m_position), p1(v[quads[t * 3 + 1]].m_position),
        p2(v[quads[t * 3 + 2]].m_position);
    EXPECT_GT(glm::cross(p1 - p0, p2 - p0).z, 0.0f);
    EXPECT_EQ(quads[t * 3] / 4, t / 2) << "each triangle within its own glyph";
  }
  // "B" starts a new line at x 0, one line-feed height down: at the bottom.
  EXPECT_NEAR(v[4].m_position.x, 1.0f, 1e-6f);
  EXPECT_NEAR(v[4].m_position.y, 2.0f, 1e-6f);
  pipeline().build();
}

TEST_F(TextMeshTest, AHaloIsEachGlyphGrownByTheHaloRadiusInTheContrastingColourUnderEveryText) {
  TextMesh mesh(&renderer(), m_font.get(), 64, 4.0f);
  mesh.add_text(u"A", glm::mat4(1.0f), glm::vec4(1.0f), 1.0f);  // no halo asked
  EXPECT_EQ(mesh.halo_vertex_count(), 0);
  const glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  mesh.add_text(u"AB", placement, glm::vec4(0.1f, 0.1f, 0.1f, 1.0f), 1.0f, true);
  mesh.add_text(u"A\nB", placement, glm::vec4(0.9f, 0.9f, 0.8f, 0.5f), 1.0f, true);
  ASSERT_EQ(mesh.vertex_count(), 5 * 4);
  // One quad a glyph; none for the line feed, which has no width.
  ASSERT_EQ(mesh.halo_vertex_count(), 4 * 4);
  const auto& text = mesh.vertices();
  const auto& halo = mesh.halo_vertices();
  // White behind the dark text, black behind the light one; the atlas holds
  // the rim's softness.
  EXPECT_EQ(halo[0].m_colour, glm::vec4(1, 1, 1, 1));
  EXPECT_EQ(halo[2 * 4].m_colour, glm::vec4(0, 0, 0, 0.5f));
  // Each halo quad is its glyph's quad grown by four pixels of the atlas
  // all round (4 world units over 100 pixels), in position and texture
  // coordinates alike, in the same corner order.
  const float grow = 4.0f * 4.0f / 100.0f;
  const float grow_uv = 4.0f / 100.0f;
  for (int glyph = 0; glyph < 2; ++glyph) {
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << glyph << " " << k);
      const auto& g = text[static_cast<std::size_t>(4 + glyph * 4 + k)];
      const auto& h = halo[static_cast<std::size_t>(glyph * 4 + k)];
      const auto& rect = m_font->get_glyph(glyph == 0 ? 'A' : 'B');
      const glm::vec2 outward(g.m_tex_coord.x == rect.u0 ? -1.0f : 1.0f, g.m_tex_coord.y == rect.v1 ? -1.0f : 1.0f);
      EXPECT_NEAR(h.m_position.x, g.m_position.x + outward.x * grow, 1e-5f);
      EXPECT_NEAR(h.m_position.y, g.m_position.y + outward.y * grow, 1e-5f);
      EXPECT_EQ(h.m_position.z, g.m_position.z);
      EXPECT_EQ(h.m_position.w, 1.0f);
      EXPECT_NEAR(h.m_tex_coord.x, g.m_tex_coord.x + outward.x * grow_uv, 1e-6f);
      EXPECT_NEAR(h.m_tex_coord.y, g.m_tex_coord.y - outward.y * grow_uv, 1e-6f);
    }
  }

  // Halos are drawn first, with the halo technique: the text items come
  // after them in the layer.
  mesh.draw(&pipeline());
  ASSERT_EQ(pipeline().get_draw_item_count(), 2u);
  const auto& items = pipeline().get_draw_items();
  // Six indices a glyph.
  EXPECT_EQ(items[0].m_count, 4 * 6);
  EXPECT_EQ(items[1].m_count, 5 * 6);
  EXPECT_LT(items[0].m_order, items[1].m_order);
  EXPECT_EQ(items[0].m_layer, items[1].m_layer);
  EXPECT_EQ(items[0].m_appearance, technique_appearance(pipeline(), TechniqueId::annotation_tex_halo_blend));
  EXPECT_EQ(items[1].m_appearance, technique_appearance(pipeline(), TechniqueId::annotation_tex_colour_blend));
  EXPECT_NE(items[0].m_appearance, nullptr);
  EXPECT_NE(items[0].m_appearance, items[1].m_appearance);
  EXPECT_EQ(mesh.halo_vertex_count(), 0);
  pipeline().build();
}

TEST_F(TextMeshTest, DrawSubmitsAnItemPerBufferFilledAndDropsNoGlyph) {
  // Buffers of room for 1 quad hold one glyph of 4 vertices each.
  TextMesh mesh(&renderer(), m_font.get(), 1, 4.0f);
  EXPECT_EQ(mesh.capacity_vertices(), 4);
  mesh.draw(&pipeline());
  EXPECT_EQ(pipeline().get_draw_item_count(), 0u);

  testing::internal::CaptureStderr();
  mesh.add_text(u"AB", glm::mat4(1.0f), glm::vec4(1.0f), 1.0f);
  mesh.add_text(u"AB", glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)), glm::vec4(1.0f), 1.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mesh.vertex_count(), 16);
  mesh.draw(&pipeline());
  // Four glyphs in four buffers, each drawn whole, in the order written.
  ASSERT_EQ(pipeline().get_draw_item_count(), 4u);
  EXPECT_EQ(mesh.buffer_count(), 4);
  EXPECT_EQ(mesh.last_drawn_vertex_count(), 16);
  EXPECT_EQ(mesh.vertex_count(), 0);
  std::set<const vistra::hal::VertexBuffer*> buffers;
  for (const vistra::pipeline::DrawItem& item : pipeline().get_draw_items()) {
    EXPECT_EQ(item.m_count, 6);
    EXPECT_EQ(item.m_first_vertex, 0);
    EXPECT_EQ(item.m_first_index, 0);
    buffers.insert(item.m_vertex_buffer);
  }
  EXPECT_EQ(buffers.size(), 4u);
  EXPECT_NEAR(mesh.vertices()[12].m_position.y, 1.0f, 1e-6f);  // the second label's second glyph
  ASSERT_NE(mesh.material().get_texture(0), nullptr);
  EXPECT_EQ(mesh.material().get_texture(0)->get_name(), "Font_texture");

  // A smaller frame uses the first buffer again; of the buffers it does
  // not need, one is kept to spare and the rest are given back.
  const vistra::hal::VertexBuffer* first_buffer = pipeline().get_draw_items()[0].m_vertex_buffer;
  pipeline().build();
  mesh.add_text(u"A", glm::mat4(1.0f), glm::vec4(1.0f), 1.0f);
  mesh.draw(&pipeline());
  ASSERT_EQ(pipeline().get_draw_item_count(), 1u);
  EXPECT_EQ(pipeline().get_draw_items()[0].m_vertex_buffer, first_buffer);
  EXPECT_EQ(mesh.buffer_count(), 2);
  pipeline().build();
}

TEST_F(TextMeshTest, ABlankGlyphMakesNoQuadsAndOnlyMovesTheNextOn) {
  TextMesh mesh(&renderer(), m_font.get(), 8, 4.0f);
  mesh.add_text(u"A B", glm::mat4(1.0f), glm::vec4(0, 0, 0, 1), 0.0f, true);
  EXPECT_EQ(mesh.vertex_count(), 2 * 4);
  EXPECT_EQ(mesh.halo_vertex_count(), 2 * 4);
  // "B" stands past the space's width (0.08) after "A" (0.08).
  EXPECT_NEAR(mesh.vertices()[4].m_position.x, 0.16f, 1e-6f);
  EXPECT_NEAR(mesh.measure(u"A B").x, 0.24f, 1e-6f);
  EXPECT_TRUE(m_font->get_glyph(' ').blank);
  EXPECT_FALSE(m_font->get_glyph('A').blank);
  mesh.draw(&pipeline());
  pipeline().build();
}

// The labels drawn as the mesh submits them (four corners a glyph through
// the shared indices, nothing for a blank glyph) look exactly as the same
// quads drawn as six vertices a glyph, the space's quads included.
TEST_F(TextMeshTest, IndexedQuadsWithoutBlankGlyphsDrawAsEveryGlyphsSixVertices) {
  m_camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
  m_camera.set_position(glm::vec3(0.2f, 0.1f, 5.0f));
  m_camera.look_at(glm::vec3(0.2f, 0.1f, 0.0f));
  m_camera.set_ortho_box(-0.3f, 0.3f, -0.3f, 0.3f, 0.1f, 10.0f);
  m_camera.update_view();
  m_camera.update_projection();
  const glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.05f, 0.0f));
  const glm::vec4 colour(0.1f, 0.2f, 0.3f, 1.0f);
  TextMesh mesh(&renderer(), m_font.get(), 8, 4.0f);
  mesh.add_text(u"A B", placement, colour, 1.0f, true);
  const std::vector<annotation::Vertex> text(mesh.vertices().begin(), mesh.vertices().begin() + mesh.vertex_count());
  const std::vector<annotation::Vertex> halo(mesh.halo_vertices().begin(),
                                             mesh.halo_vertices().begin() + mesh.halo_vertex_count());
  mesh.draw(&pipeline());
  const std::vector<std::uint8_t> indexed = drawn_frame();

  // Each stream's glyphs as two triangles of their corners, with the
  // space's quads (its atlas cell, the halo's grown by the radius) between.
  TextMesh space_mesh(&renderer(), m_font.get(), 8, 4.0f);
  const auto& a = m_font->get_glyph('A');
  const auto& sp = m_font->get_glyph(' ');
  const glm::vec2 shift(0.08f, 0.0f);  // the space's corners: A's moved on by A's width
  const glm::vec2 uv_shift(sp.u0 - a.u0, sp.v0 - a.v0);
  const auto six = [&](const std::vector<annotation::Vertex>& corners) {
    std::vector<annotation::Vertex> out;
    const auto quad = [&](const annotation::Vertex* c) {
      for (int i : {0, 1, 2, 2, 1, 3}) out.push_back(c[i]);
    };
    quad(&corners[0]);
    annotation::Vertex space[4];
    for (int i = 0; i < 4; ++i) {
      space[i] = corners[static_cast<std::size_t>(i)];
      space[i].m_position += glm::vec4(shift, 0.0f, 0.0f);
      space[i].m_tex_coord += uv_shift;
    }
    quad(space);
    quad(&corners[4]);
    return out;
  };
  std::vector<std::unique_ptr<vistra::hal::VertexBuffer>> buffers;
  std::uint16_t order = 0;
  for (const auto* stream : {&halo, &text}) {
    const std::vector<annotation::Vertex> triangles = six(*stream);
    buffers.push_back(renderer().create_vertex_buffer(static_cast<std::uint16_t>(triangles.size()),
                                                      annotation::vertex_layout(), vistra::hal::k_usage_static,
                                                      triangles.data()));
    vistra::pipeline::DrawItem* item = pipeline().add_draw_item();
    item->m_vertex_buffer = buffers.back().get();
    item->m_primitive = vistra::hal::k_primitive_triangles;
    item->m_count = static_cast<std::uint16_t>(triangles.size());
    item->m_appearance = technique_appearance(pipeline(), order == 0 ? TechniqueId::annotation_tex_halo_blend
                                                                     : TechniqueId::annotation_tex_colour_blend);
    item->m_layer = 65535;
    item->m_order = order++;
    item->m_material = &space_mesh.material();
  }
  const std::vector<std::uint8_t> reference = drawn_frame();
  for (auto& buffer : buffers) renderer().destroy_vertex_buffer(*buffer);

  EXPECT_TRUE(same_and_shown(indexed, reference));
}

// Frames of labels through a small mesh (one glyph a buffer), drawn and
// read back from the GL's buffers.
class TextMeshStreamTest : public TextMeshTest {
 protected:
  void SetUp() override {
    TextMeshTest::SetUp();
    // Each build only clears the frame's items.
    pipeline().disable_all_passes();
  }
  struct Text {
    std::u16string text;
    glm::mat4 placement;
    bool halo = false;
  };
  // Draws the frame and returns every vertex the draw items reach (six
  // indices a glyph, four vertices), in order.
  std::vector<annotation::Vertex> frame(TextMesh& mesh, const std::vector<Text>& texts) {
    for (const Text& t : texts) mesh.add_text(t.text, t.placement, glm::vec4(0, 0, 0, 1), 1.0f, t.halo);
    mesh.draw(&pipeline());
    std::vector<annotation::Vertex> drawn;
    for (const vistra::pipeline::DrawItem& item : pipeline().get_draw_items()) {
      const int count = item.m_count / 6 * 4;
      glBindBuffer(GL_ARRAY_BUFFER, item.m_vertex_buffer->m_handle->m_buffer);
      const auto* v = static_cast<const annotation::Vertex*>(
          glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(item.m_first_vertex * sizeof(annotation::Vertex)),
                           static_cast<GLsizeiptr>(count * sizeof(annotation::Vertex)), GL_MAP_READ_BIT));
      if (!v) {
        ADD_FAILURE() << "a buffer could not be read";
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return {};
      }
      drawn.insert(drawn.end(), v, v + count);
      glUnmapBuffer(GL_ARRAY_BUFFER);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    pipeline().build();
    return drawn;
  }
  // The same frame written from scratch by a mesh of its own.
  std::vector<annotation::Vertex> fresh(const std::vector<Text>& texts) {
    TextMesh mesh(&renderer(), m_font.get(), 1, 4.0f);
    return frame(mesh, texts);
  }
  static bool same(const std::vector<annotation::Vertex>& a, const std::vector<annotation::Vertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(annotation::Vertex)) == 0;
  }
  static glm::mat4 at(float x, float y) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0)); }
};

TEST_F(TextMeshStreamTest, ATextIsLaidOutOnceAndAFrameLikeTheLastWritesAndSendsNothing) {
  TextMesh mesh(&renderer(), m_font.get(), 1, 4.0f);
  std::vector<Text> texts = {{u"AB", at(0, 0), true}, {u"BA", at(1, 0), true}, {u"AB", at(2, 0), false}};
  EXPECT_TRUE(same(frame(mesh, texts), fresh(texts)));
  EXPECT_EQ(mesh.layouts_made(), 2u);
  EXPECT_EQ(mesh.labels_written(), 3u);
  const std::uint64_t uploaded = mesh.vertices_uploaded();

  // The same labels again: nothing laid out, written or sent.
  EXPECT_TRUE(same(frame(mesh, texts), fresh(texts)));
  EXPECT_EQ(mesh.layouts_made(), 2u);
  EXPECT_EQ(mesh.labels_written(), 3u);
  EXPECT_EQ(mesh.vertices_uploaded(), uploaded);

  // One label moved: it and what follows it are placed anew from their
  // layouts; only from it on are vertices sent: its halo (8) and its and
  // the last label's texts (16), not the first label's 16.
  texts[1].placement = at(1, 5);
  EXPECT_TRUE(same(frame(mesh, texts), fresh(texts)));
  EXPECT_EQ(mesh.layouts_made(), 2u);
  EXPECT_EQ(mesh.labels_written(), 5u);
  EXPECT_EQ(mesh.vertices_uploaded() - uploaded, 24u);

  // A new text is laid out; fewer labels draw fewer vertices from what the
  // buffers already hold.
  texts[0].text = u"AAB";
  EXPECT_TRUE(same(frame(mesh, texts), fresh(texts)));
  EXPECT_EQ(mesh.layouts_made(), 3u);
  texts.pop_back();
  EXPECT_TRUE(same(frame(mesh, texts), fresh(texts)));

  // After the font is reset its glyphs may lie elsewhere: laid out again.
  m_font->reset();
  EXPECT_TRUE(same(frame(mesh, texts), fresh(texts)));
  EXPECT_EQ(mesh.layouts_made(), 5u);
}

TEST_F(TextMeshStreamTest, AnOversizedFramesBuffersAndRoomAreGivenBackAndTheNextFrameDrawsItsLabelsWhole) {
  TextMesh mesh(&renderer(), m_font.get(), 1, 4.0f);
  const std::vector<Text> few = {{u"AB", at(0, 0), true}};
  const std::vector<annotation::Vertex> expected = fresh(few);
  EXPECT_TRUE(same(frame(mesh, few), expected));

  std::vector<Text> many;
  for (int i = 0; i < 100; ++i) many.push_back({u"AB", at(0.0f, static_cast<float>(i)), true});
  EXPECT_TRUE(same(frame(mesh, many), fresh(many)));
  // A glyph a buffer: 200 halos and 200 texts.
  EXPECT_EQ(mesh.buffer_count(), 400);
  EXPECT_GE(mesh.vertices().size(), 100u * 8u);

  // Two halos and two texts, and one buffer to spare.
  EXPECT_TRUE(same(frame(mesh, few), expected));
  EXPECT_EQ(mesh.buffer_count(), 5);
  EXPECT_LT(mesh.vertices().size(), 100u * 8u);
  EXPECT_LT(mesh.halo_vertices().size(), 100u * 8u);
}

}  // namespace

// Right-to-left text: the glyphs the atlas holds for Arabic's joined forms,
// laid out in the order the line is read from the left.
TEST_F(TextMeshTest, RightToLeftTextIsLaidOutLeftToRightFromItsJoinedFormsInVisualOrder) {
  TextMesh mesh(&renderer(), m_font.get(), 8, 4.0f);
  struct Case {
    std::u16string text;
    std::u16string drawn;  // blanks left out
  };
  const std::vector<Case> cases = {
      {u"\u0628\u064A\u062A", u"\uFE96\uFEF4\uFE91"},                       // بيت
      {u"\u063A\u0631\u0641\u0629 12", u"12\uFE94\uFED3\uFEAE\uFECF"},       // غرفة 12
      {u"\u05D7\u05D3\u05E8 B", u"B\u05E8\u05D3\u05D7"},                     // חדר B
      {u"AB", u"AB"},
  };
  for (const Case& c : cases) {
    const TextMesh::Layout& layout = mesh.layout(c.text);
    ASSERT_EQ(layout.glyphs.size(), c.drawn.size());
    for (std::size_t i = 0; i < c.drawn.size(); ++i) {
      const vistra::pipeline::Font::Glyph& glyph = m_font->get_glyph(c.drawn[i]);
      EXPECT_EQ(layout.glyphs[i].uv, glm::vec4(glyph.u0, glyph.v0, glyph.u1, glyph.v1)) << "glyph " << i;
      if (i > 0) EXPECT_GT(layout.glyphs[i].box.x, layout.glyphs[i - 1].box.x);
    }
  }
}
