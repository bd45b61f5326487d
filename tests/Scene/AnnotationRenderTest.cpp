// The annotation queue node in real frames: its one-time set-up, and what
// the queue's batches look like on screen (a dimension line with its label,
// a door swing, handles), probed on a few pixels. Set TESSARY_SCENE_PNG to a
// folder to keep the frames.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Engine/pipeline/Appearance.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Annotations/HAnnotationQueueNode.h"
#include "Scene/Annotations/TextMesh.h"
#include "Scene/CameraZoomData.h"
#include "Scene/Handles/HandleNodes.h"
#include "Scene/Handles/HandleScaleService.h"
#include "Scene/Nodes/HWorldNode.h"
#include "SceneGlFixture.h"

namespace {

using namespace annotation;

class AnnotationRenderTest : public scenetest::SceneGlTest {
 protected:
  void SetUp() override {
    scenetest::SceneGlTest::SetUp();
    if (HasFatalFailure()) return;
    // The ground the plan view shows the annotations over.
    m_scene.add_child(&m_world);
    m_scene.add_child(&m_node);
    HandleScaleService::create(&m_zoom);
  }
  void TearDown() override {
    release_all(m_scene);
    m_scene.remove_child(&m_node);
    m_scene.remove_child(&m_world);
    HandleScaleService::destroy();
    scenetest::SceneGlTest::TearDown();
  }

  // Pixels of a frame that first lets the node set up, then draws what
  // `queue` pushes.
  template <class Push>
  const std::uint8_t* frame(int size, Push push) {
    draw(m_scene, size);
    AnnotationQueue* queue = AnnotationQueue::instance();
    EXPECT_NE(queue, nullptr);
    if (queue) push(*queue);
    return draw(m_scene, size);
  }

  // The darkest and lightest luminance in a square of pixels.
  std::pair<int, int> range(const std::uint8_t* pixels, int size, int x0, int y0, int x1, int y1) {
    int lo = 255, hi = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const int l = luminance(pixels, size, x, y);
        lo = std::min(lo, l);
        hi = std::max(hi, l);
      }
    }
    return {lo, hi};
  }

  vistra::scene::Scene m_scene{"Main Scene"};
  HWorldNode m_world;
  HAnnotationQueueNode m_node;
  CameraZoomData m_zoom;
};

TEST_F(AnnotationRenderTest, SetsUpOnceAndAgainAfterARelease) {
  EXPECT_EQ(m_node.get_pickable(), nullptr);
  EXPECT_EQ(m_node.get_flags(), vistra::scene::k_flag_overlay);
  EXPECT_EQ(AnnotationQueue::instance(), nullptr);
  m_node.prepare(renderer(), &pipeline());
  AnnotationQueue* queue = AnnotationQueue::instance();
  ASSERT_NE(queue, nullptr);
  std::vector<vistra::pipeline::Appearance*> first;
  for (int id = 9; id <= 38; ++id) {
    first.push_back(pipeline().get_appearances().get_appearance(id));
    EXPECT_NE(first.back(), nullptr) << id;
  }
  m_node.prepare(renderer(), &pipeline());
  EXPECT_EQ(AnnotationQueue::instance(), queue);

  m_node.release(renderer());
  EXPECT_EQ(AnnotationQueue::instance(), nullptr);
  m_node.prepare(renderer(), &pipeline());
  EXPECT_NE(AnnotationQueue::instance(), nullptr);
  for (int id = 9; id <= 38; ++id) EXPECT_EQ(pipeline().get_appearances().get_appearance(id), first[id - 9]) << id;

  // The 3D thumbnail's overlay keeps the queue; any other flushes it.
  AnnotationQueue::instance()->push(std::make_unique<Rectangle>(k_white, glm::mat4(1.0f), k_scene_layer));
  m_node.m_render_kind = vistra::pipeline::k_render_preview_3d;
  m_node.render(&pipeline());
  EXPECT_EQ(AnnotationQueue::instance()->size(), 1u);
  m_node.m_render_kind = vistra::pipeline::k_render_main;
  m_node.render(&pipeline());
  EXPECT_EQ(AnnotationQueue::instance()->size(), 0u);
  pipeline().build();
}

TEST_F(AnnotationRenderTest, CotationShowsItsLineAndItsLabelOnAWhiteBacking) {
  // 1.2 m of plan across 240 pixels, centred on (0.5, 0.15): 200 px a metre.
  look_down(1.2f, 0.5f, 0.15f);
  const int size = 240;
  const std::uint8_t* pixels = frame(size, [](AnnotationQueue& queue) {
    queue.push_cotation(Cotation({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1f, "1.00 m", 1, k_scene_layer));
  });
  ASSERT_NE(pixels, nullptr);
  auto px = [](float x) { return static_cast<int>((x - 0.5f + 0.6f) * 200.0f); };
  auto row = [](float z) { return static_cast<int>((0.15f - z + 0.6f) * 200.0f); };  // rows from the bottom
  const auto [background, unused] = range(pixels, size, 5, 5, 10, 10);
  (void)unused;
  // Dark along the dimension line (z = 0.1), away from the label.
  EXPECT_LT(range(pixels, size, px(0.2f), row(0.1f) - 2, px(0.2f), row(0.1f) + 2).first, background - 60);
  EXPECT_LT(range(pixels, size, px(0.8f), row(0.1f) - 2, px(0.8f), row(0.1f) + 2).first, background - 60);
  // The label centred at (0.5, 0.2): a light backing with dark glyphs on it.
  const auto [dark, light] = range(pixels, size, px(0.45f), row(0.2f) - 3, px(0.55f), row(0.2f) + 3);
  EXPECT_GT(light, 200);
  EXPECT_LT(dark, 80);
  // Nothing beside it (off the grid's lines).
  EXPECT_GT(range(pixels, size, px(0.3f), row(0.45f), px(0.3f), row(0.45f)).first, background - 10);
}

TEST_F(AnnotationRenderTest, AHaloedLabelKeepsAContrastingRimAndItsGlyphsOnTop) {
  look_down(1.2f, 0.5f, 0.15f);
  const int size = 240;
  auto px = [](float x) { return static_cast<int>((x - 0.5f + 0.6f) * 200.0f); };
  auto row = [](float z) { return static_cast<int>((0.15f - z + 0.6f) * 200.0f); };
  auto label = [](const char* text, float z, const glm::vec4& colour, bool halo) {
    glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.0f, z));
    placement = glm::rotate(placement, -1.5707963f, glm::vec3(1, 0, 0));  // flat on the ground, read from above
    Label item(text, placement, colour, k_scene_layer);
    item.m_halo = halo;
    return item;
  };
  // A light text on the light ground: unreadable without a halo, ringed in
  // dark with one.
  const glm::vec4 light(0.97f, 0.97f, 0.97f, 1.0f);
  const std::uint8_t* pixels = frame(size, [&](AnnotationQueue& queue) { queue.push_label(label("Hall", 0.15f, light, false)); });
  ASSERT_NE(pixels, nullptr);
  const int bare = range(pixels, size, px(0.4f), row(0.15f) - 6, px(0.6f), row(0.15f) + 6).first;
  pixels = frame(size, [&](AnnotationQueue& queue) { queue.push_label(label("Hall", 0.15f, light, true)); });
  ASSERT_NE(pixels, nullptr);
  EXPECT_LT(range(pixels, size, px(0.4f), row(0.15f) - 6, px(0.6f), row(0.15f) + 6).first, bare - 100);
  // A dark text keeps its glyphs dark over the white rim of its neighbours.
  pixels = frame(size, [&](AnnotationQueue& queue) { queue.push_label(label("Hall", 0.15f, k_black, true)); });
  ASSERT_NE(pixels, nullptr);
  const auto [dark, bright] = range(pixels, size, px(0.4f), row(0.15f) - 6, px(0.6f), row(0.15f) + 6);
  EXPECT_LT(dark, 60);
  EXPECT_GT(bright, 240);
}

TEST_F(AnnotationRenderTest, AHaloReachesAsFarPastAGlyphsSideAsAboveIt) {
  // Close up: the bar of a "T" runs almost to the sides of its glyph's
  // rectangle, far below its top.
  look_down(0.3f, 0.5f, 0.15f);
  const int size = 240;
  auto label = [](const glm::vec4& colour, bool halo) {
    glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.0f, 0.15f));
    placement = glm::rotate(placement, -1.5707963f, glm::vec3(1, 0, 0));
    Label item("T", placement, colour, k_scene_layer);
    item.m_halo = halo;
    return item;
  };
  // Where the ink is: a dark "T" alone.
  const std::uint8_t* pixels = frame(size, [&](AnnotationQueue& queue) { queue.push_label(label(k_black, false)); });
  ASSERT_NE(pixels, nullptr);
  // Rows are read bottom up: the bar is the ink's last row.
  int left = size, right = -1, top = -1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      if (luminance(pixels, size, x, y) >= 100) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::max(top, y);
    }
  }
  ASSERT_GT(left, 30);
  ASSERT_LT(right, size - 30);
  ASSERT_LT(top, size - 30);

  // A light "T" ringed in dark: how far the rim reaches from the ink's edge
  // along a row or column (the ink's own soft edge may come first).
  pixels = frame(size, [&](AnnotationQueue& queue) { queue.push_label(label(glm::vec4(0.97f, 0.97f, 0.97f, 1.0f), true)); });
  ASSERT_NE(pixels, nullptr);
  const int ground = luminance(pixels, size, 5, 5);
  auto reach = [&](int x, int y, int dx, int dy) {
    int far = 0;
    for (int n = 1; n <= 25; ++n) {
      if (luminance(pixels, size, x + dx * n, y + dy * n) < ground - 60) far = n;
    }
    return far;
  };
  const int bar = top - 3;
  const int above = reach((left + right) / 2, top, 0, 1);
  EXPECT_GT(above, 6);
  // The bar's ends are short edges, under fewer of the rim's copies than its
  // top; cut off at the rectangle, the rim would reach only about a texel.
  EXPECT_GT(reach(left, bar, -1, 0), above * 2 / 3);
  EXPECT_GT(reach(right, bar, 1, 0), above * 2 / 3);
}

TEST_F(AnnotationRenderTest, LabelsKeptFromTheLastFrameOrDrawnAfterAnOversizedOneLookAsWhenFirstDrawn) {
  look_down(1.2f, 0.5f, 0.15f);
  const int size = 240;
  auto px = [](float x) { return static_cast<int>((x - 0.5f + 0.6f) * 200.0f); };
  auto row = [](float z) { return static_cast<int>((0.15f - z + 0.6f) * 200.0f); };
  auto label = [](const char* text, float x, float z) {
    glm::mat4 placement = glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, z));
    placement = glm::rotate(placement, -1.5707963f, glm::vec3(1, 0, 0));
    Label item(text, placement, k_black, k_scene_layer);
    item.m_halo = true;
    return item;
  };
  // A room's name and area, and a dimension line with its label.
  auto room = [&](AnnotationQueue& queue) {
    queue.push_label(label("Hall", 0.5f, 0.15f));
    queue.push_label(label("12.0 m²", 0.5f, 0.3f));
    queue.push_cotation(Cotation({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.1f, "1.00 m", 0, k_scene_layer));
  };
  const std::uint8_t* pixels = frame(size, room);
  ASSERT_NE(pixels, nullptr);
  const std::vector<std::uint8_t> first(pixels, pixels + static_cast<std::size_t>(size) * size * 4);
  const auto [ink, rim] = range(first.data(), size, px(0.45f), row(0.15f) - 6, px(0.55f), row(0.15f) + 6);
  EXPECT_LT(ink, 60);
  EXPECT_GT(rim, 240);
  auto differing = [&](const std::uint8_t* p) {
    int n = 0;
    for (std::size_t i = 0; i < first.size(); ++i) n += std::abs(int(p[i]) - int(first[i])) > 2;
    return n;
  };
  const TextMesh& text = AnnotationQueue::instance()->text_mesh();

  // The same labels again: found in the stream, not written, drawn the same.
  const std::uint64_t written = text.labels_written();
  pixels = frame(size, room);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(text.labels_written(), written);
  EXPECT_EQ(differing(pixels), 0);

  // Thousands of labels in view fill many buffers; the frame after them
  // gives those back and still draws its own whole.
  pixels = frame(size, [&](AnnotationQueue& queue) {
    for (int i = 0; i < 3000; ++i) {
      queue.push_label(label("Hall", 0.1f + 0.016f * static_cast<float>(i % 50), -0.3f + 0.015f * static_cast<float>(i / 50)));
    }
  });
  ASSERT_NE(pixels, nullptr);
  const int oversized = text.buffer_count();
  EXPECT_GE(oversized, 4);
  pixels = frame(size, room);
  ASSERT_NE(pixels, nullptr);
  EXPECT_LT(text.buffer_count(), oversized);
  EXPECT_LE(text.buffer_count(), 3);
  EXPECT_EQ(differing(pixels), 0);
}

TEST_F(AnnotationRenderTest, DoorSwingAndHandlesAreDrawn) {
  look_down(2.4f, 0.0f, 0.0f);  // 100 px a metre over 240 pixels
  const int size = 240;
  HMoveDummyNode marker(nullptr, vistra::scene::k_pick_furnishing_marker);
  marker.set_target(vistra::pipeline::AABox({-0.2f, 0, -0.2f}, {0.2f, 0.5f, 0.2f}),
                    glm::translate(glm::mat4(1.0f), glm::vec3(0.6f, 0, 0.6f)));
  const std::uint8_t* pixels = frame(size, [&](AnnotationQueue& queue) {
    OpeningAnnotation swing;
    // Off the grid's half-metre line, and with the thin leaf over pixel
    // centres rather than between them.
    swing.m_hinge = {-0.455f, 0.1f, 0};
    swing.m_open_end = {-0.455f, 0.1f, 0.8f};
    swing.m_start_angle = 360.0f;
    swing.m_sweep = 90.0f;
    swing.m_selected = 1;
    queue.push_opening(swing);
    marker.prepare(renderer(), &pipeline());
    marker.render(&pipeline());
  });
  ASSERT_NE(pixels, nullptr);
  auto px = [](float x) { return static_cast<int>((x + 1.2f) * 100.0f); };
  auto row = [](float z) { return static_cast<int>((-z + 1.2f) * 100.0f); };
  const int background = range(pixels, size, 5, 5, 10, 10).first;
  // The leaf along +z from the hinge, and the arc half way round (45 degrees).
  EXPECT_LT(range(pixels, size, px(-0.455f) - 1, row(0.4f), px(-0.455f) + 1, row(0.4f)).first, background - 60);
  const float c = 0.8f * 0.7071f;
  EXPECT_LT(range(pixels, size, px(-0.455f + c) - 2, row(c) - 2, px(-0.455f + c) + 2, row(c) + 2).first,
            background - 60);
  // The move marker's tinted cross over (0.6, 0.6).
  const auto [lo, hi] = range(pixels, size, px(0.6f) - 3, row(0.6f) - 3, px(0.6f) + 3, row(0.6f) + 3);
  EXPECT_TRUE(lo < background - 20 || hi > background + 20) << lo << " " << hi << " " << background;
}

}  // namespace
