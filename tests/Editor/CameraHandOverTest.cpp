// The two-finger pan moves the plan again however an operator's drag
// finished: lifted, given up, or refused. Drags and pans go through the
// editing screen's recognisers with frames passing between touches, as in
// the application.
#include <string>
#include <tuple>

#include "EditingScreenFixture.h"
#include "Model/Plan/HFurnishing.h"

using namespace editortest;

namespace {

enum class Operator { WallCreation, WallMove, PointMove, RoomMove, FurnishingEdit };
// Refused: begun off the operator's object or, for a drawn wall, across
// the room's walls, which the tool drops.
enum class Finish { Lifted, GivenUp, Refused };

const char* const k_operator_names[] = {"WallCreation", "WallMove", "PointMove", "RoomMove",
                                        "FurnishingEdit"};
const char* const k_finish_names[] = {"Lifted", "GivenUp", "Refused"};

using HandOverCase = std::tuple<Operator, Finish>;

class CameraHandOverTest : public EditingScreenTest,
                           public ::testing::WithParamInterface<HandOverCase> {
 protected:
  // Puts the presenter in the operator's mode on its object; the drag from
  // and to (plan points).
  std::pair<glm::vec2, glm::vec2> enter(Operator op, bool refused) {
    draw_square();
    switch (op) {
      case Operator::WallCreation:
        touch_view(*main->wallCreationButton());
        return refused ? std::pair{glm::vec2(2, -1), glm::vec2(2, 5)}
                       : std::pair{glm::vec2(-5, -3), glm::vec2(-3, -3)};
      case Operator::WallMove:
        touch_tap({2, 0});
        presenter->start_wall_edit();
        break;
      case Operator::PointMove:
        touch_tap({2, 0});
        presenter->start_point_move();
        if (!refused) return {{4, 0}, {5, -1}};
        break;
      case Operator::RoomMove: {
        touch_tap({2, 2});
        ui::Button move;
        presenter->toggle_room_move(move);
        if (!refused) return {{2, 2}, {3, 2}};
        break;
      }
      case Operator::FurnishingEdit: {
        vault::HFurnishing* cube = vault().add_furnishing(catalogue->find_by_id(kCubeId), {-4, 3, 0}, 0);
        vault().commit_edit_with_ids({cube->id()}, 0);
        touch_tap({-4, 3});
        presenter->set_furnishing_edit(true);
        if (!refused) return {{-4, 3}, {-3, 2}};
        break;
      }
    }
    if (refused) return {{-5, -3}, {-3, -4}};
    return {{2, 0}, {2, -1}};
  }

  // One finger down at `from`, moved to `to` a frame at a time, then lifted
  // or taken away.
  void drag(glm::vec2 from, glm::vec2 to, bool lifted) {
    driver.down(1, screen_point(from));
    for (int i = 1; i <= 8; ++i) {
      driver.advance(ui::TouchDriver::step);
      driver.move(1, screen_point(from + (to - from) * (float(i) / 8)));
    }
    if (lifted) driver.up(1);
    else ui::Application::shared().touchDispatcher().touchesCancelled({1}, driver.now());
    driver.advance(1.0);
  }
};

}  // namespace

TEST_P(CameraHandOverTest, TwoFingerPanMovesThePlanAfterTheDrag) {
  const auto [op, finish] = GetParam();
  const auto [from, to] = enter(op, finish == Finish::Refused);
  ASSERT_NE(presenter->current_operator(), nullptr);
  const std::size_t steps = undo_steps();
  drag(from, to, finish != Finish::GivenUp);
  EXPECT_EQ(undo_steps(), steps + (finish == Finish::Lifted ? 1 : 0)) << "the drag did not do its part";
  EXPECT_TRUE(presenter->camera_gestures_enabled());

  // Two fingers 4 m to the right, below the bar: the floor follows them.
  const glm::vec3 before = camera.get_position();
  driver.pan(screen_point({-2, -3.5f}), screen_point({2, -3.5f}), 10, 2);
  EXPECT_NEAR(camera.get_position().x - before.x, -4.0f, 1e-3f);
  EXPECT_EQ(camera.get_position().z, before.z);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperatorAndFinish, CameraHandOverTest,
    ::testing::Combine(::testing::Values(Operator::WallCreation, Operator::WallMove, Operator::PointMove,
                                         Operator::RoomMove, Operator::FurnishingEdit),
                       ::testing::Values(Finish::Lifted, Finish::GivenUp, Finish::Refused)),
    [](const ::testing::TestParamInfo<HandOverCase>& info) {
      return std::string(k_operator_names[int(std::get<0>(info.param))]) +
             k_finish_names[int(std::get<1>(info.param))];
    });
