/*
 * Checks that points and segments made through MagnetDispatcherSlot join the current space of the
 * scene set on the process-wide dispatcher, and leave it when destroyed. It also checks that
 * without a dispatcher or scene they join nothing, and that magnets outliving their scene or
 * dispatcher are left detached. Plan objects are checked to put their magnets on fixed layers.
 * Each test sets the slot back to null so later tests never reach a dispatcher that has gone.
 */
#include <gtest/gtest.h>

#include "Model/Magnets/MagnetScene.h"
#include "PlanFixture.h"

using modeltest::PlanTest;
using testsupport::make_record;

TEST(Magnets, RegisterWithTheSlotsDispatcherAndLeaveOnDestruction) {
  MagnetScene scene;
  MagnetDispatcher dispatcher;
  dispatcher.set_magnet_scene(&scene);
  MagnetDispatcherSlot::set(&dispatcher);
  auto& space = scene.current_space();
  // A fresh scene's current space starts with layer 1 active; reset_active_layers restores exactly
  // that set after it is cleared.
  EXPECT_EQ(space.active_layers(), std::set<int>{1});
  {
    auto point = MagnetDispatcherSlot::create_point();
    auto segment = MagnetDispatcherSlot::create_segment();
    // A new point carries no layers, so it shares none with the active set {1}.
    EXPECT_TRUE(point->layers().empty());
    EXPECT_FALSE(point->shares_layer(space.active_layers()));
    EXPECT_EQ(space.points().count(point.get()), 1u);
    EXPECT_EQ(space.segments().count(segment.get()), 1u);
    EXPECT_EQ(point->position(), glm::vec2(0.0f));
  }
  // Leaving the block destroys both magnets, and destruction takes them back out of the space.
  EXPECT_TRUE(space.points().empty());
  EXPECT_TRUE(space.segments().empty());
  space.active_layers().clear();
  space.reset_active_layers();
  EXPECT_EQ(space.active_layers(), std::set<int>{1});
  // The slot still points at the stack dispatcher, which dies at the end of this test.
  MagnetDispatcherSlot::set(nullptr);
}

TEST(Magnets, WithoutADispatcherAMagnetRegistersNowhere) {
  MagnetDispatcherSlot::set(nullptr);
  auto point = MagnetDispatcherSlot::create_point();
  auto segment = MagnetDispatcherSlot::create_segment();
  EXPECT_EQ(point->dispatcher(), nullptr);
  // With no dispatcher, changing the point's layers must not reach any space.
  point->add_layer(3);
  point.reset();
  segment.reset();

  // A dispatcher with no scene yet, likewise.
  MagnetDispatcher dispatcher;
  MagnetDispatcherSlot::set(&dispatcher);
  // The dispatcher has no scene yet, so this point also registers nowhere.
  auto early = MagnetDispatcherSlot::create_point();
  early.reset();
  MagnetDispatcherSlot::set(nullptr);
}

// A plan world drops its magnet scene before its plan, and the central object
// its dispatcher before the main world: magnets that outlive either must not
// reach them.
TEST(Magnets, OutlivingTheSceneOrTheDispatcherIsSafe) {
  std::unique_ptr<vault::MagnetPoint> orphan;
  {
    auto scene = std::make_unique<MagnetScene>();
    auto dispatcher = std::make_unique<MagnetDispatcher>();
    dispatcher->set_magnet_scene(scene.get());
    MagnetDispatcherSlot::set(dispatcher.get());
    orphan = MagnetDispatcherSlot::create_point();
    // Destroying the scene clears the dispatcher's pointer to it, so the orphan's later
    // destruction must not reach the freed scene.
    scene.reset();
    EXPECT_EQ(dispatcher->magnet_scene(), nullptr);
    auto late = MagnetDispatcherSlot::create_point();  // registers nowhere
    late.reset();
    // Destroying the dispatcher also clears the slot.
    dispatcher.reset();
    EXPECT_EQ(MagnetDispatcherSlot::instance(), nullptr);
  }
  orphan.reset();

  auto scene = std::make_unique<MagnetScene>();
  auto dispatcher = std::make_unique<MagnetDispatcher>();
  dispatcher->set_magnet_scene(scene.get());
  MagnetDispatcherSlot::set(dispatcher.get());
  orphan = MagnetDispatcherSlot::create_point();
  // Here the scene outlives the dispatcher: the orphan is detached and already gone from the
  // space.
  dispatcher.reset();
  EXPECT_EQ(orphan->dispatcher(), nullptr);
  EXPECT_TRUE(scene->current_space().points().empty());
  orphan.reset();
}

TEST_F(PlanTest, ObjectsPutTheirMagnetsOnTheirLayers) {
  vault::HWall* w = wall({0, 0}, {4, 0});
  const auto& space = world.space();
  // One wall gives three segments (axis, left and right sides) and two end points.
  EXPECT_EQ(space.segments().size(), 3u);
  EXPECT_EQ(space.points().size(), 2u);
  EXPECT_EQ(w->axis_magnet()->layers(), std::set<int>{3});
  EXPECT_EQ(w->left_magnet()->layers(), std::set<int>{2});
  EXPECT_EQ(w->right_magnet()->layers(), std::set<int>{2});
  EXPECT_EQ(w->front_point()->magnet()->layers(), std::set<int>{3});
  EXPECT_EQ(w->axis_magnet()->a(), glm::vec2(0, 0));
  EXPECT_EQ(w->axis_magnet()->b(), glm::vec2(4, 0));
  // The left side runs 0.125 off the axis, here at y 0.125.
  EXPECT_EQ(w->left_magnet()->a(), glm::vec2(0, 0.125f));

  // The layer hooks act on the axis only.
  w->add_magnet_layer(4);
  w->remove_magnet_layer(3);
  EXPECT_EQ(w->axis_magnet()->layers(), std::set<int>{4});
  EXPECT_EQ(w->left_magnet()->layers(), std::set<int>{2});

  auto a = vault::HPoint::create({1, 1}, &plan.points(), plan.id_factory(), "TEMP_POINT");
  auto b = vault::HPoint::create({2, 1}, &plan.points(), plan.id_factory(), "TEMP_POINT");
  {
    // The new wall and its end point come out on layer 4, the set the first wall's axis was moved
    // to, not the 3 of a fresh plan.
    vault::HWall drawn(a, b, plan, "TEMP_WALL");
    EXPECT_EQ(drawn.id(), "TEMP_WALL_0");
    EXPECT_EQ(drawn.axis_magnet()->layers(), std::set<int>{4});
    EXPECT_EQ(a->magnet()->layers(), std::set<int>{4});
  }

  const auto record = make_record(1, "Sofa", "200x80x90");
  vault::HFurnishing* sofa = plan.create_furnishing(&record, {0, 0, 0}, 0, "");
  for (const auto& magnet : sofa->magnets()) EXPECT_EQ(magnet->layers(), std::set<int>{2});
  sofa->remove_magnet_layer(2);
  for (const auto& magnet : sofa->magnets()) EXPECT_TRUE(magnet->layers().empty());

  const std::size_t before = space.points().size();
  plan.remove_furnishing(sofa);
  // Removing the sofa takes its 4 points out of the space.
  EXPECT_EQ(space.points().size(), before - 4);
  plan.clear_model();
  // The two temporary points are still held here, so they are released before the space can be
  // empty.
  a.reset();
  b.reset();
  EXPECT_TRUE(space.points().empty());
  EXPECT_TRUE(space.segments().empty());
}
