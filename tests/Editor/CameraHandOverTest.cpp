// The two-finger pan moves the plan again however an operator's drag
// finished: lifted, given up, or refused. Drags and pans go through the
// editing screen's recognisers with frames passing between touches, as in
// the application.
#include "EditingScreenFixture.h"
#include "Model/Plan/HFurnishing.h"

using namespace editortest;

namespace {

enum class Operator { WallCreation, WallMove, PointMove, RoomMove, FurnishingEdit };
// Refused: begun off the operator's object or, for a drawn wall, across
// the room's walls, which the tool drops.
enum class Finish { Lifted, GivenUp, Refused };

struct HandOverCase {
  Operator op;
  Finish finish;
  const char* name;
};
void PrintTo(const HandOverCase& c, std::ostream* out) { *out << c.name; }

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
  const HandOverCase& c = GetParam();
  const auto [from, to] = enter(c.op, c.finish == Finish::Refused);
  ASSERT_NE(presenter->current_operator(), nullptr);
  const std::size_t steps = undo_steps();
  drag(from, to, c.finish != Finish::GivenUp);
  EXPECT_EQ(undo_steps(), steps + (c.finish == Finish::Lifted ? 1 : 0)) << "the drag did not do its part";
  EXPECT_TRUE(presenter->camera_gestures_enabled());

  // Two fingers 4 m to the right, below the bar: the floor follows them.
  const glm::vec3 before = camera.get_position();
  driver.pan(screen_point({-2, -3.5f}), screen_point({2, -3.5f}), 10, 2);
  EXPECT_NEAR(camera.get_position().x - before.x, -4.0f, 1e-3f);
  EXPECT_EQ(camera.get_position().z, before.z);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperatorAndFinish, CameraHandOverTest,
    ::testing::Values(HandOverCase{Operator::WallCreation, Finish::Lifted, "WallCreationLifted"},
                      HandOverCase{Operator::WallCreation, Finish::GivenUp, "WallCreationGivenUp"},
                      HandOverCase{Operator::WallCreation, Finish::Refused, "WallCreationRefused"},
                      HandOverCase{Operator::WallMove, Finish::Lifted, "WallMoveLifted"},
                      HandOverCase{Operator::WallMove, Finish::GivenUp, "WallMoveGivenUp"},
                      HandOverCase{Operator::WallMove, Finish::Refused, "WallMoveRefused"},
                      HandOverCase{Operator::PointMove, Finish::Lifted, "PointMoveLifted"},
                      HandOverCase{Operator::PointMove, Finish::GivenUp, "PointMoveGivenUp"},
                      HandOverCase{Operator::PointMove, Finish::Refused, "PointMoveRefused"},
                      HandOverCase{Operator::RoomMove, Finish::Lifted, "RoomMoveLifted"},
                      HandOverCase{Operator::RoomMove, Finish::GivenUp, "RoomMoveGivenUp"},
                      HandOverCase{Operator::RoomMove, Finish::Refused, "RoomMoveRefused"},
                      HandOverCase{Operator::FurnishingEdit, Finish::Lifted, "FurnishingEditLifted"},
                      HandOverCase{Operator::FurnishingEdit, Finish::GivenUp, "FurnishingEditGivenUp"},
                      HandOverCase{Operator::FurnishingEdit, Finish::Refused, "FurnishingEditRefused"}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });
