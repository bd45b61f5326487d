// The annotation queue on the CPU side: how cotations and door swings
// expand, what each batch writes into the shared stream, the limits of the
// stream, and the label font.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cmath>

#include "Engine/pipeline/Font.h"
#include "Engine/pipeline/Model.h"
#include "Platform/text/FontFace.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Annotations/TextMesh.h"
#include "AnnotationGlFixture.h"

namespace {

using namespace annotation;

::testing::AssertionResult near3(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-5f) {
  if (glm::length(a - b) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                       << b.y << ", " << b.z << ")";
}

glm::vec3 xyz(const Vertex& v) { return glm::vec3(v.m_position); }

bool all_finite(const Vertex* v, int n) {
  for (int i = 0; i < n; ++i) {
    const float* f = &v[i].m_position.x;
    for (int k = 0; k < 10; ++k) {
      if (!std::isfinite(f[k])) return false;
    }
  }
  return true;
}

class AnnotationQueueTest : public annotationtest::QueueGlTest {
 protected:
  template <class T>
  std::vector<const T*> queued(Kind kind) {
    std::vector<const T*> out;
    for (const Annotation* item : queue().items()) {
      if (item->m_kind == kind) out.push_back(static_cast<const T*>(item));
    }
    return out;
  }
};

TEST_F(AnnotationQueueTest, IsProcessWideAndGoneAfterDestroy) {
  EXPECT_EQ(AnnotationQueue::instance(), m_queue);
  EXPECT_EQ(AnnotationQueue::create(&renderer()), m_queue);  // a second create keeps the first
  AnnotationQueue::destroy();
  EXPECT_EQ(AnnotationQueue::instance(), nullptr);
  AnnotationQueue::destroy();  // harmless
}

TEST_F(AnnotationQueueTest, CotationExpandsIntoLinesBackingAndLabel) {
  queue().push_cotation(Cotation({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1f, "1.00 m", 1, k_scene_layer));
  ASSERT_EQ(queue().count(Kind::line), 3);
  EXPECT_EQ(queue().count(Kind::rectangle), 1);
  EXPECT_EQ(queue().count(Kind::label), 1);
  EXPECT_EQ(queue().count(Kind::cotation), 0);

  const auto lines = queued<Line>(Kind::line);
  // The dimension line, offset to the side d x n = +z, with arrowheads.
  EXPECT_TRUE(near3(lines[0]->m_from, {0, 0, 0.1f}));
  EXPECT_TRUE(near3(lines[0]->m_to, {1, 0, 0.1f}));
  EXPECT_EQ(lines[0]->m_start_cap, Line::k_arrowhead);
  EXPECT_EQ(lines[0]->m_end_cap, Line::k_arrowhead);
  EXPECT_EQ(lines[0]->m_colour, k_black);
  EXPECT_FLOAT_EQ(lines[0]->m_half_width, 0.0025f);
  // Dashed grey extension lines back to the measured points.
  for (int i : {1, 2}) {
    EXPECT_EQ(lines[i]->m_style, Line::k_dashed);
    EXPECT_EQ(lines[i]->m_colour, k_grey);
    EXPECT_FLOAT_EQ(lines[i]->m_texture_repeat, 20.0f);
  }
  EXPECT_TRUE(near3(lines[1]->m_to, {0, 0, 0}));
  EXPECT_TRUE(near3(lines[2]->m_to, {1, 0, 0}));

  const Label* label = queued<Label>(Kind::label)[0];
  EXPECT_TRUE(near3(glm::vec3(label->m_placement[3]), {0.5f, 0, 0.2f}));
  EXPECT_EQ(label->m_text, u"1.00 m");
  const Rectangle* backing = queued<Rectangle>(Kind::rectangle)[0];
  const glm::vec2 size = queue().measure_text("1.00 m");
  EXPECT_NEAR(glm::length(glm::vec3(backing->m_placement[0])), 1.05f * size.x, 1e-5f);
  EXPECT_NEAR(glm::length(glm::vec3(backing->m_placement[1])), 1.05f * size.y, 1e-5f);
  EXPECT_FLOAT_EQ(backing->m_colour.a, 0.75f);
}

// Lines and labels are kept from frame to frame for the next frame's: one
// of the next frame is only what it was given.
TEST_F(AnnotationQueueTest, ALineOrLabelOfTheNextFrameKeepsNothingOfThoseBefore) {
  queue().push_cotation(Cotation({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1f, "1.00 m", 1, k_scene_layer));
  Label named("Living room with a long name", glm::mat4(1.0f), k_black, k_scene_layer);
  named.m_halo = true;
  queue().push_label(named);
  queue().clear();
  queue().push_line(Line({0, 0, 2}, {3, 0, 2}, Line::k_solid, k_grey, {0, 1, 0}, k_scene_layer, 0.01f));
  queue().push_label(Label("7", glm::translate(glm::mat4(1.0f), {4, 0, 4}), k_grey, k_scene_layer));
  queue().push_label(Label("2.5", glm::mat4(1.0f), k_grey, k_scene_layer));
  const auto lines = queued<Line>(Kind::line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(queue().count(Kind::line), 1);
  EXPECT_TRUE(near3(lines[0]->m_to, {3, 0, 2}));
  EXPECT_EQ(lines[0]->m_start_cap, Line::k_no_cap);
  EXPECT_EQ(lines[0]->m_end_cap, Line::k_no_cap);
  EXPECT_EQ(lines[0]->m_style, Line::k_solid);
  EXPECT_FLOAT_EQ(lines[0]->m_texture_repeat, 1.0f);
  const auto labels = queued<Label>(Kind::label);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(queue().count(Kind::label), 2);
  EXPECT_EQ(labels[0]->m_text, u"7");
  EXPECT_EQ(labels[0]->m_colour, k_grey);
  EXPECT_FALSE(labels[0]->m_halo);
  EXPECT_TRUE(near3(glm::vec3(labels[0]->m_placement[3]), {4, 0, 4}));
  EXPECT_EQ(labels[1]->m_text, u"2.5");
  EXPECT_FALSE(labels[1]->m_halo);
  queue().clear();
}

TEST_F(AnnotationQueueTest, FloorLabelsReadLeftToRightOrUpwardsFromAbove) {
  // Seen from the plan camera: right is scene +x, up is scene -z.
  const glm::vec3 ends[][2] = {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 1}},
                               {{0, 0, 1}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, -1}}, {{1, 0, -1}, {0, 0, 0}}};
  for (const auto& end : ends) {
    queue().clear();
    queue().push_cotation(Cotation(end[0], end[1], {0, 1, 0}, 0.1f, "1.00 m", 1, k_scene_layer));
    const Label* label = queued<Label>(Kind::label)[0];
    const glm::vec2 along(label->m_placement[0].x, -label->m_placement[0].z);
    const glm::vec2 up(label->m_placement[1].x, -label->m_placement[1].z);
    SCOPED_TRACE(testing::Message() << "to " << end[1].x << ", " << end[1].z);
    EXPECT_TRUE(along.x > 1e-4f || (std::fabs(along.x) <= 1e-4f && along.y > 0.0f));
    // Upright, not mirrored: its up is its reading direction turned left.
    EXPECT_GT(along.x * up.y - along.y * up.x, 0.0f);
    // Still beside the line on the side it was offset to.
    EXPECT_TRUE(near3(glm::vec3(label->m_placement[3]),
                      (end[0] + end[1]) * 0.5f + glm::vec3(queued<Line>(Kind::line)[0]->m_from - end[0]) * 2.0f));
  }
  queue().clear();
}

TEST_F(AnnotationQueueTest, GreyCotationHasNoBackingAndDegenerateOnesAreSkipped) {
  queue().push_cotation(Cotation({0, 0, 0}, {0, 0, 2}, {0, 1, 0}, 0.1f, "2", 0, k_second_layer));
  EXPECT_EQ(queue().count(Kind::line), 3);
  EXPECT_EQ(queue().count(Kind::label), 1);
  EXPECT_EQ(queue().count(Kind::rectangle), 0);
  EXPECT_EQ(queued<Label>(Kind::label)[0]->m_colour, k_grey);

  queue().clear();
  // No length, or measured along its own normal: nothing to draw.
  queue().push_cotation(Cotation({1, 0, 1}, {1, 0, 1}, {0, 1, 0}, 0.1f, "0", 1, 0));
  queue().push_cotation(Cotation({0, 0, 0}, {0, 1, 0}, {0, 1, 0}, 0.1f, "1", 1, 0));
  EXPECT_EQ(queue().size(), 0u);
}

TEST_F(AnnotationQueueTest, LinesBecomeShortenedQuadsAndArrowheads) {
  auto line = std::make_unique<Line>(glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), Line::k_solid, k_black,
                                     glm::vec3(0, 1, 0), k_scene_layer, 0.005f);
  line->m_start_cap = line->m_end_cap = Line::k_arrowhead;
  queue().push(std::move(line));
  // A line of no length is skipped, never normalised into NaN.
  queue().push(std::make_unique<Line>(glm::vec3(2, 0, 0), glm::vec3(2, 0, 0), Line::k_solid, k_black,
                                      glm::vec3(0, 1, 0), k_scene_layer, 0.005f));
  queue().flush(&pipeline());

  // The band's four corners, then two arrowheads of three from the next
  // whole triangle of the stream on.
  ASSERT_EQ(queue().last_vertex_count(), 12);
  const Vertex* v = queue().vertices();
  ASSERT_TRUE(all_finite(v, 12));
  // Quad: from 0.04 to 1 - 0.04 + half width, 0.0025 either side of the
  // side n x d = -z, w = 1.
  EXPECT_TRUE(near3(xyz(v[0]), {0.04f, 0, -0.0025f}));
  EXPECT_TRUE(near3(xyz(v[1]), {0.04f, 0, 0.0025f}));
  EXPECT_TRUE(near3(xyz(v[2]), {0.9625f, 0, -0.0025f}));
  EXPECT_FLOAT_EQ(v[0].m_position.w, 1.0f);
  EXPECT_FLOAT_EQ(v[2].m_tex_coord.x, 1.0f);
  EXPECT_TRUE(near3(xyz(v[3]), {0.9625f, 0, 0.0025f}));
  // Arrowheads: the tip and two points 0.04 back and 0.01 out.
  EXPECT_TRUE(near3(xyz(v[6]), {0, 0, 0}));
  EXPECT_TRUE(near3(xyz(v[7]), {0.04f, 0, -0.01f}));
  EXPECT_TRUE(near3(xyz(v[9]), {1, 0, 0}));
  EXPECT_TRUE(near3(xyz(v[10]), {0.96f, 0, 0.01f}));

  // The band's two triangles through its indices, the arrowheads' as they are.
  const auto& items = queue().last_draw_items();
  ASSERT_EQ(items.size(), 2u);
  ASSERT_NE(items[0].m_index_buffer, nullptr);
  EXPECT_EQ(items[0].m_first_index, 0);
  EXPECT_EQ(items[0].m_count, 6);
  EXPECT_EQ(items[1].m_index_buffer, nullptr);
  EXPECT_EQ(items[1].m_first_vertex, 6);
  EXPECT_EQ(items[1].m_count, 6);
  // Both blend: the arrowheads go over their band whatever the sort meets.
  EXPECT_LT(items[0].m_order, items[1].m_order);
  for (const auto& item : items) {
    EXPECT_EQ(item.m_layer, 11);
    EXPECT_EQ(item.m_material, &queue().line_material());
  }
  EXPECT_EQ(queue().size(), 0u);  // the flush empties the queue
}

TEST_F(AnnotationQueueTest, DashedLinesUseTheDashRowAndSecondLayerHasZeroW) {
  auto line = std::make_unique<Line>(glm::vec3(0, 0, 0), glm::vec3(0, 0, 2), Line::k_dashed, k_grey,
                                     glm::vec3(0, 1, 0), k_second_layer, 0.0025f);
  line->m_texture_repeat = 20.0f;
  queue().push(std::move(line));
  queue().flush(&pipeline());
  ASSERT_EQ(queue().last_vertex_count(), 4);
  const Vertex* v = queue().vertices();
  EXPECT_FLOAT_EQ(v[0].m_tex_coord.y, 0.75f);
  EXPECT_FLOAT_EQ(v[2].m_tex_coord.x, 40.0f);
  EXPECT_FLOAT_EQ(v[0].m_position.w, 0.0f);
}

TEST_F(AnnotationQueueTest, DoorSwingExpandsIntoLeafLinesAndTwelveSegmentArcs) {
  OpeningAnnotation swing;
  swing.m_hinge = {0, 0.1f, 0};
  swing.m_open_end = {0, 0.1f, 0.8f};
  swing.m_start_angle = 360.0f;
  swing.m_sweep = 90.0f;
  swing.m_direction = 2;
  queue().push_opening(swing);
  ASSERT_EQ(queue().count(Kind::line), 2);
  ASSERT_EQ(queue().count(Kind::arc), 2);
  const auto lines = queued<Line>(Kind::line);
  EXPECT_TRUE(near3(lines[1]->m_to, {0, 0.1f, -0.8f}));  // mirrored through the hinge
  EXPECT_EQ(lines[0]->m_colour, k_grey);
  EXPECT_FLOAT_EQ(queued<Arc>(Kind::arc)[1]->m_sweep, -90.0f);

  queue().clear();
  swing.m_direction = 0;
  swing.m_selected = 1;
  queue().push_opening(swing);
  EXPECT_EQ(queued<Line>(Kind::line)[0]->m_colour, k_black);
  queue().clear();
  swing.m_direction = 3;  // no such direction
  queue().push_opening(swing);
  EXPECT_EQ(queue().size(), 0u);
}

TEST_F(AnnotationQueueTest, ArcWritesItsBandsWithoutNaN) {
  // The swing starts where its first band ends: that band has no length.
  queue().push(std::make_unique<Arc>(k_black, 0.008f, glm::vec3(0, 0, 0), glm::vec3(0, 0, 1), 90.0f, 12,
                                     glm::vec3(0, 1, 0), 0.0f, k_scene_layer));
  queue().push(std::make_unique<Arc>(k_black, 0.008f, glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), 90.0f, -1,
                                     glm::vec3(0, 1, 0), 0.0f, k_scene_layer));
  queue().flush(&pipeline());
  // Thirteen bands of four corners, six indices each.
  ASSERT_EQ(queue().last_vertex_count(), 52);
  const Vertex* v = queue().vertices();
  EXPECT_TRUE(all_finite(v, 52));
  // The last band ends at the start angle (+x), pushed on by half the width.
  EXPECT_NEAR(glm::length(xyz(v[51])), 1.0f, 0.005f);
  EXPECT_GT(v[51].m_position.x, 0.99f);
  ASSERT_EQ(queue().last_draw_items().size(), 1u);
  EXPECT_EQ(queue().last_draw_items()[0].m_count, 78);
}

TEST_F(AnnotationQueueTest, RectangleIsTheUnitSquareUnderItsMatrix) {
  const glm::mat4 placement = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(2, 0, 3)), glm::vec3(2, 4, 1));
  queue().push(std::make_unique<Rectangle>(k_white, placement, k_second_layer));
  queue().flush(&pipeline());
  ASSERT_EQ(queue().last_vertex_count(), 4);
  const Vertex* v = queue().vertices();
  EXPECT_TRUE(near3(xyz(v[0]), {1, -2, 3}));
  EXPECT_TRUE(near3(xyz(v[1]), {3, -2, 3}));
  EXPECT_TRUE(near3(xyz(v[2]), {1, 2, 3}));
  EXPECT_TRUE(near3(xyz(v[3]), {3, 2, 3}));
  EXPECT_EQ(v[1].m_tex_coord, glm::vec2(0, 1));
  ASSERT_EQ(queue().last_draw_items().size(), 1u);
  EXPECT_EQ(queue().last_draw_items()[0].m_count, 6);
  EXPECT_EQ(queue().last_draw_items()[0].m_layer, 11);
}

TEST_F(AnnotationQueueTest, EmptyFrameSubmitsAndUploadsNothing) {
  const int uploads = queue().last_upload_count();
  queue().flush(&pipeline());
  EXPECT_EQ(pipeline().get_draw_item_count(), 0u);
  EXPECT_EQ(queue().last_upload_count(), uploads);
  EXPECT_TRUE(queue().last_draw_items().empty());
}

TEST_F(AnnotationQueueTest, AStreamLongerThanOneBufferGoesOnInTheNextAndDropsNothing) {
  // 11,000 lines need 44,000 vertices: more than one buffer's 43,680.
  for (int i = 0; i < 11000; ++i) {
    queue().push(std::make_unique<Line>(glm::vec3(0, 0, i), glm::vec3(1, 0, i), Line::k_solid, k_black,
                                        glm::vec3(0, 1, 0), k_scene_layer, 0.005f));
  }
  queue().push(std::make_unique<Rectangle>(k_white, glm::mat4(1.0f), k_scene_layer));
  testing::internal::CaptureStderr();
  queue().flush(&pipeline());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(queue().last_vertex_count(), 11000 * 4 + 4);
  // The lines' block split where the first buffer ends (between two
  // lines), then the rectangle after them in the second buffer; six
  // indices a quad.
  const int first_lines = AnnotationQueue::k_vertex_capacity / 4;
  const auto& items = queue().last_draw_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].m_first_index, 0);
  EXPECT_EQ(items[0].m_count, first_lines * 6);
  EXPECT_EQ(items[1].m_first_index, 0);
  EXPECT_EQ(items[1].m_count, (11000 - first_lines) * 6);
  EXPECT_NE(items[1].m_vertex_buffer, items[0].m_vertex_buffer);
  EXPECT_EQ(items[2].m_vertex_buffer, items[1].m_vertex_buffer);
  EXPECT_EQ(items[2].m_first_index, items[1].m_count);
  EXPECT_EQ(items[2].m_count, 6);
  EXPECT_NE(items[2].m_index_buffer, items[1].m_index_buffer) << "a rectangle's corners go round, a band's across";
  // One block drawn in two parts, then the rectangle over them.
  EXPECT_EQ(items[0].m_order, items[1].m_order);
  EXPECT_LT(items[1].m_order, items[2].m_order);
  // The last line is where it should be, at the start of the second buffer's part.
  const Vertex* v = queue().vertices();
  EXPECT_NEAR(v[11000 * 4 - 1].m_position.z, 10999.0f, 0.01f);
  EXPECT_EQ(queue().size(), 0u);
}

TEST_F(AnnotationQueueTest, ArrowheadsRunningIntoTheNextBufferStayWholeTriangles) {
  // 5,000 lines with both arrowheads: 20,000 corners, then 30,000
  // arrowhead vertices that run past the first buffer's 43,680.
  for (int i = 0; i < 5000; ++i) {
    auto line = std::make_unique<Line>(glm::vec3(0, 0, i), glm::vec3(1, 0, i), Line::k_solid, k_black,
                                       glm::vec3(0, 1, 0), k_scene_layer, 0.005f);
    line->m_start_cap = line->m_end_cap = Line::k_arrowhead;
    queue().push(std::move(line));
  }
  queue().flush(&pipeline());
  int arrowhead_vertices = 0;
  for (const auto& item : queue().last_draw_items()) {
    if (item.m_index_buffer) continue;
    EXPECT_EQ(item.m_first_vertex % 3, 0);
    EXPECT_EQ(item.m_count % 3, 0);
    arrowhead_vertices += item.m_count;
  }
  EXPECT_EQ(arrowhead_vertices, 5000 * 2 * 3);
  // Each arrowhead's tip is a line's end, on whichever buffer it lies.
  const Vertex* v = queue().vertices();
  const int last = queue().last_vertex_count() - 3;
  EXPECT_TRUE(near3(xyz(v[last]), {1, 0, 4999}, 1e-3f));
}

// The stream's bands and rectangles drawn through their shared indices
// look exactly as the same corners drawn as six vertices a quad (start
// left, start right, end left; start right, end right, end left for a band;
// the square's (0, 1, 3) and (3, 1, 2) for a rectangle).
TEST_F(AnnotationQueueTest, BandsAndRectanglesThroughTheirIndicesDrawAsTheirSixVertexTriangles) {
  m_camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
  m_camera.set_position({0.5f, 5, 0.5f});
  m_camera.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0, 0)));
  m_camera.set_ortho_box(-0.7f, 0.7f, -0.7f, 0.7f, 0.1f, 10.0f);
  m_camera.update_view();
  m_camera.update_projection();
  auto dashed = std::make_unique<Line>(glm::vec3(0, 0, 0.2f), glm::vec3(1, 0, 0.3f), Line::k_dashed, k_white,
                                       glm::vec3(0, 1, 0), k_scene_layer, 0.05f);
  dashed->m_texture_repeat = 8.0f;
  dashed->m_start_cap = Line::k_arrowhead;
  queue().push(std::move(dashed));
  queue().push(std::make_unique<Arc>(k_grey, 0.04f, glm::vec3(0.5f, 0, 0.5f), glm::vec3(0.5f, 0, 0.9f), 90.0f, 12,
                                     glm::vec3(0, 1, 0), 90.0f, k_scene_layer));
  // Flat on the ground, as a dimension's backing lies.
  glm::mat4 flat = glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, 0, 0.7f));
  flat = glm::rotate(flat, -glm::half_pi<float>(), glm::vec3(1, 0, 0));
  queue().push(std::make_unique<Rectangle>(k_white, glm::scale(flat, glm::vec3(0.3f, 0.2f, 1)), k_scene_layer));
  queue().flush(&pipeline());
  const std::vector<vistra::pipeline::DrawItem> items = queue().last_draw_items();
  const std::vector<Vertex> stream(queue().vertices(), queue().vertices() + queue().last_vertex_count());
  const std::vector<std::uint8_t> indexed = drawn_frame();

  std::vector<std::unique_ptr<vistra::hal::VertexBuffer>> buffers;
  for (const vistra::pipeline::DrawItem& item : items) {
    std::vector<Vertex> triangles;
    if (item.m_index_buffer) {
      const bool band = item.m_material == &queue().line_material();
      const std::array<int, 6> corners = band ? std::array<int, 6>{0, 1, 2, 1, 3, 2} : std::array<int, 6>{0, 1, 2, 2, 1, 3};
      for (int q = item.m_first_index / 6; q < (item.m_first_index + item.m_count) / 6; ++q) {
        for (const int c : corners) triangles.push_back(stream[static_cast<std::size_t>(4 * q + c)]);
      }
    } else {
      triangles.assign(stream.begin() + item.m_first_vertex, stream.begin() + item.m_first_vertex + item.m_count);
    }
    buffers.push_back(renderer().create_vertex_buffer(static_cast<std::uint16_t>(triangles.size()), vertex_layout(),
                                                      vistra::hal::k_usage_static, triangles.data()));
    vistra::pipeline::DrawItem* copy = pipeline().add_draw_item();
    *copy = item;
    copy->m_vertex_buffer = buffers.back().get();
    copy->m_index_buffer = nullptr;
    copy->m_index_type = 2;
    copy->m_first_vertex = 0;
    copy->m_count = static_cast<std::uint16_t>(triangles.size());
  }
  const std::vector<std::uint8_t> reference = drawn_frame();
  for (auto& buffer : buffers) renderer().destroy_vertex_buffer(*buffer);
  EXPECT_TRUE(same_and_shown(indexed, reference));
}

TEST_F(AnnotationQueueTest, WhatAnOversizedFrameMadeIsGivenBackAfterItAndTheNextFrameIsWhole) {
  // 25,000 lines: 100,000 vertices in three buffers.
  for (int i = 0; i < 25000; ++i) {
    queue().push(std::make_unique<Line>(glm::vec3(0, 0, i), glm::vec3(1, 0, i), Line::k_solid, k_black,
                                        glm::vec3(0, 1, 0), k_scene_layer, 0.005f));
  }
  queue().flush(&pipeline());
  pipeline().build();
  EXPECT_EQ(queue().stream_buffer_count(), 3);
  EXPECT_GE(queue().stream_room(), 100000u);

  // One line: its buffer and one to spare stay, the room falls back.
  queue().push(std::make_unique<Line>(glm::vec3(0, 0, 7), glm::vec3(2, 0, 7), Line::k_solid, k_black,
                                      glm::vec3(0, 1, 0), k_scene_layer, 0.005f));
  queue().flush(&pipeline());
  EXPECT_EQ(queue().stream_buffer_count(), 2);
  EXPECT_EQ(queue().stream_room(), static_cast<std::size_t>(AnnotationQueue::k_vertex_capacity));
  ASSERT_EQ(queue().last_vertex_count(), 4);
  ASSERT_EQ(queue().last_draw_items().size(), 1u);
  EXPECT_EQ(queue().last_draw_items()[0].m_count, 6);
  const Vertex* v = queue().vertices();
  EXPECT_NEAR(v[2].m_position.x, 2.0025f, 1e-4f);
  EXPECT_NEAR(v[2].m_position.z, 7.0f, 0.01f);
  pipeline().build();
}

TEST_F(AnnotationQueueTest, DummiesDrawTheirHandleModelTwice) {
  queue().push(std::make_unique<Dummy>(glm::mat4(1.0f), k_handle_move, k_second_layer));
  queue().push(std::make_unique<Dummy>(glm::mat4(1.0f), 7, k_second_layer));  // no such model: refused
  EXPECT_EQ(queue().count(Kind::dummy), 1);
  const std::size_t parts = queue().handle_model(k_handle_move)->get_submesh_count();
  ASSERT_GT(parts, 0u);
  queue().flush(&pipeline());
  EXPECT_EQ(pipeline().get_draw_item_count(), 2 * parts);
  // Every handle material has its see-through copy.
  for (int i = 0; i < k_handle_model_count; ++i) {
    const vistra::pipeline::Model* model = queue().handle_model(i);
    for (std::size_t k = 0; k < model->get_submesh_count(); ++k) {
      const auto found = queue().handle_materials().find(model->get_submesh(k).m_name);
      ASSERT_NE(found, queue().handle_materials().end());
      EXPECT_FALSE(found->second.get_depth_test());
      EXPECT_TRUE(found->second.get_blend());
    }
  }
  EXPECT_GT(queue().handle_model_bounds(k_handle_arrow_scale).get_size().z, 0.0f);
  EXPECT_EQ(queue().handle_model_bounds(9).get_size(), glm::vec3(0.0f));
}

TEST_F(AnnotationQueueTest, LabelMeasuresFromTheFontsGlyphs) {
  // "AB" in the pinned face: each glyph is its atlas rectangle (inclusive
  // pixel ranges) times the glyph scale 4.
  auto face = platform::text::FontFace::named("Helvetica");
  ASSERT_NE(face, nullptr);
  auto glyph = [&](char32_t c) { return face->renderCharacter(static_cast<std::int32_t>(c), 40); };
  const auto a = glyph(U'A');
  const auto b = glyph(U'B');
  const float width = ((a.width - 1) + (b.width - 1)) / 1024.0f * 4.0f;
  const float height = (b.height - 1) / 1024.0f * 4.0f;
  const glm::vec2 size = queue().measure_text("AB");
  EXPECT_NEAR(size.x, width, 1e-6f);
  EXPECT_NEAR(size.y, height, 1e-6f);
  EXPECT_EQ(queue().measure_text(""), queue().measure_text("WWWWWWW"));

  // A plan load forgets the packed glyphs; the next label packs them anew.
  EXPECT_TRUE(queue().font().has_glyph('A'));
  queue().reset_font();
  EXPECT_FALSE(queue().font().has_glyph('A'));
  queue().measure_text("A");
  EXPECT_TRUE(queue().font().has_glyph('A'));
}

TEST_F(AnnotationQueueTest, LabelsGoThroughTheTextMeshCentredOnTheirPlacement) {
  queue().push_label(Label("AB", glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)), k_black, k_scene_layer));
  queue().flush(&pipeline());
  // Four corners a glyph.
  ASSERT_EQ(queue().text_mesh().last_drawn_vertex_count(), 8);
  const auto& v = queue().text_mesh().vertices();
  const glm::vec2 size = queue().measure_text("AB");
  EXPECT_TRUE(near3(xyz(v[0]), {5 - size.x / 2, -size.y / 2, 0}));
  EXPECT_TRUE(near3(xyz(v[7]), {5 + size.x / 2, size.y / 2, 0}));
  EXPECT_EQ(pipeline().get_draw_item_count(), 1u);
}

TEST_F(AnnotationQueueTest, WhatLiesWhollyOutsideTheViewIsLeftOutSoWhatIsSeenFits) {
  // The plan camera over a 20 m square round the origin.
  m_camera.set_projection_type(vistra::pipeline::Camera::k_orthographic);
  m_camera.set_position({0, 20, 0});
  m_camera.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0, 0)));
  m_camera.update_view();
  m_camera.update_projection();
  // A large plan's overlay: far more lines and labels than the stream and
  // the glyph buffer hold, all off to the east, then what is in view.
  for (int i = 0; i < 12000; ++i) {
    const glm::vec3 at(100.0f + static_cast<float>(i % 100), 0, static_cast<float>(i / 100));
    queue().push(std::make_unique<Line>(at, at + glm::vec3(1, 0, 0), Line::k_solid, k_black, glm::vec3(0, 1, 0),
                                        k_scene_layer, 0.005f));
    queue().push_label(Label("3.00 m", glm::translate(glm::mat4(1.0f), at), k_black, k_scene_layer));
  }
  queue().push(std::make_unique<Line>(glm::vec3(-1, 0, 0), glm::vec3(1, 0, 0), Line::k_solid, k_black,
                                      glm::vec3(0, 1, 0), k_scene_layer, 0.005f));
  // Across the whole view with both ends outside it: kept.
  queue().push(std::make_unique<Line>(glm::vec3(-50, 0, 2), glm::vec3(50, 0, 2), Line::k_solid, k_black,
                                      glm::vec3(0, 1, 0), k_scene_layer, 0.005f));
  // Centred just past the edge, but its text reaches into the view: kept.
  const float past = 10.0f + queue().measure_text("AB").x / 4;
  queue().push_label(Label("AB", glm::translate(glm::mat4(1.0f), glm::vec3(past, 0, 0)), k_black, k_scene_layer));
  testing::internal::CaptureStderr();
  queue().flush(&pipeline(), &m_camera);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("[WARNING]"), std::string::npos);
  EXPECT_EQ(queue().last_vertex_count(), 2 * 4);
  EXPECT_EQ(queue().text_mesh().last_drawn_vertex_count(), 2 * 4);
}

TEST(AnnotationText, Utf8BecomesUtf16Units) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"4.00 m", u"4.00 m"},
      {"12.0 m\xC2\xB2", u"12.0 m\u00B2"},
      {"\xF0\x9F\x8F\xA0", u"\U0001F3E0"},         // above U+FFFF: a surrogate pair
      {"a\xFF" "b", u"a\uFFFD" "b"},                // a byte that starts nothing
      {"\xE2\x82", u"\uFFFD\uFFFD"},                 // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                 // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},       // an encoded surrogate
      {"a\xEF\xBF\xBE" "b\xF0\x9F\xBF\xBF", u"a\uFFFD" "b\uFFFD"},  // noncharacters: shown as U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(annotation::utf8_to_utf16(c.in), c.out) << c.in;
}

}  // namespace

// The caret in a room's name typed on the plan, for Arabic and Hebrew names:
// at the right end before the first letter, at the left after the last.
TEST_F(AnnotationQueueTest, TheCaretInARightToLeftLabelStandsWhereAReaderExpectsIt) {
  for (const std::string name : {"\xD8\xA8\xD9\x8A\xD8\xAA", "\xD7\x97\xD7\x93\xD7\xA8"}) {  // بيت, חדר
    const float width = queue().measure_text(name).x;
    ASSERT_GT(width, 0.0f);
    EXPECT_NEAR(queue().text_advance(name, 0), width, 1e-4f);
    EXPECT_NEAR(queue().text_advance(name, name.size()), 0.0f, 1e-4f);
    const float second = queue().text_advance(name, 2);
    EXPECT_GT(second, 0.0f);
    EXPECT_LT(second, width);
    EXPECT_EQ(queue().offset_at_advance(name, 0.02f * width), name.size());
    EXPECT_EQ(queue().offset_at_advance(name, 0.98f * width), 0u);
    // The first letter selected: the rightmost stretch.
    const auto spans = queue().text_spans(name, 0, 2);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(spans[0].first, second, 1e-4f);
    EXPECT_NEAR(spans[0].second, width, 1e-4f);
  }
  // A Latin name as before.
  EXPECT_NEAR(queue().text_advance("Hall", 2), queue().measure_text("Ha").x, 1e-6f);
}
