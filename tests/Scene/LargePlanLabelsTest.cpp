// A plan of about 10,000 walls (70 x 70 rooms of 3 m) loaded into the plan
// model with the real scene nodes: every room's name, with the whole plan in
// view, reaches the label stream, however many buffers that takes.
#include <gtest/gtest.h>

#include <string>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "PlanSceneFixture.h"
#include "Engine/pipeline/Font.h"
#include "Scene/Annotations/TextMesh.h"

namespace {

constexpr int k_side = 70;
constexpr float k_cell = 3.0f;

std::string point_id(int i, int j) { return "p" + std::to_string(i) + "_" + std::to_string(j); }

// The grid as a saved plan: walls between neighbouring lattice points, each
// room by its four walls, named "Room <n>".
protocol::Plan grid_plan() {
  protocol::Plan plan;
  plan.set_id(1);
  plan.set_version(1);
  plan.set_name("grid");
  plan.set_description("");
  int next = 0;
  auto wall = [&](int i0, int j0, int i1, int j1) {
    protocol::HWall* w = plan.add_hwalls();
    w->set_id(next);
    for (auto [hpoint, i, j] : {std::tuple{w->mutable_front_hpoint(), i0, j0}, std::tuple{w->mutable_back_hpoint(), i1, j1}}) {
      hpoint->set_id(point_id(i, j));
      hpoint->mutable_point()->set_x(k_cell * static_cast<float>(i));
      hpoint->mutable_point()->set_y(k_cell * static_cast<float>(j));
    }
    w->set_is_visible(true);
    w->set_width(0.2f);
    return next++;
  };
  std::vector<int> across((k_side + 1) * k_side), up((k_side + 1) * k_side);
  for (int j = 0; j <= k_side; ++j)
    for (int i = 0; i < k_side; ++i) across[static_cast<std::size_t>(j * k_side + i)] = wall(i, j, i + 1, j);
  for (int i = 0; i <= k_side; ++i)
    for (int j = 0; j < k_side; ++j) up[static_cast<std::size_t>(i * k_side + j)] = wall(i, j, i, j + 1);
  for (int j = 0; j < k_side; ++j) {
    for (int i = 0; i < k_side; ++i) {
      protocol::HRoom* room = plan.add_hrooms();
      room->set_id(j * k_side + i);
      room->set_name("Room " + std::to_string(j * k_side + i));
      for (int w : {across[static_cast<std::size_t>(j * k_side + i)], up[static_cast<std::size_t>((i + 1) * k_side + j)],
                    across[static_cast<std::size_t>((j + 1) * k_side + i)], up[static_cast<std::size_t>(i * k_side + j)]})
        room->add_connected_hwalls(w);
    }
  }
  return plan;
}

class LargePlanLabelsTest : public scenetest::PlanSceneTest {};

TEST_F(LargePlanLabelsTest, EveryRoomNameOfATenThousandWallPlanReachesTheLabelStream) {
  const Object3DCollector catalogue;
  m_vault->load(grid_plan(), catalogue);
  ASSERT_EQ(plan().walls().size(), 2u * k_side * (k_side + 1));
  ASSERT_EQ(plan().rooms().size(), static_cast<std::size_t>(k_side * k_side));

  // The names only; the whole plan under the camera.
  m_queue->set_cotations_visible(false);
  const float side = k_cell * k_side;
  look_down(side + 10.0f, side / 2.0f, -side / 2.0f);
  std::size_t glyphs = 0;
  for (const auto& room : plan().rooms()) {
    HRoomNode* node = node_of(room.get());
    ASSERT_NE(node, nullptr);
    node->m_render_kind = vistra::pipeline::k_render_main;
    node->render(&pipeline());
    for (const char c : room->name()) glyphs += m_queue->font().get_glyph(c).blank ? 0 : 1;
  }
  ASSERT_EQ(labels().size(), plan().rooms().size());
  testing::internal::CaptureStderr();
  m_queue->flush(&pipeline(), &camera());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Four vertices a glyph that shows, none left out; more than one buffer's worth.
  const TextMesh& text = m_queue->text_mesh();
  EXPECT_EQ(text.last_drawn_vertex_count(), static_cast<int>(4 * glyphs));
  EXPECT_GT(text.last_drawn_vertex_count(), text.capacity_vertices());
  EXPECT_GT(text.buffer_count(), 1);
}

}  // namespace
