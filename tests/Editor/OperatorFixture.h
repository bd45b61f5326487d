/*
 * Sets up the ground every operator test stands on: a vault in a recording world, a catalogue of
 * six test records, and screens that note what operators ask of them. The fixture's constructor
 * points the magnet snapper singleton at the world's magnets and routes recorded edits to a
 * project screen that counts saves, while wire hands an operator the catalogue and the logging
 * context bar. Helpers draw walls through the real wall creation operator, find walls by their
 * ends, and check openings against their walls. The destructor returns the snapper to no scene,
 * both magnets on and reset layers, so one test's snapping state does not reach the next.
 */
#pragma once
// A vault in a recording scene world with a small catalogue, the snapper on
// the world's magnets, settings in a temp folder, and a projects screen and a
// context bar that note what the operators ask of them.
#include <gtest/gtest.h>

#include <functional>
#include <glm/geometric.hpp>
#include <memory>
#include <string>
#include <vector>

#include "Editor/Operators/FurnishingEditInterface.h"
#include "Editor/Operators/Screens.h"
#include "Editor/Operators/WallCreationInterface.h"
#include "Engine/scene/PickQuery.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Model/Vault.h"
#include "support/ModelTestWorld.h"
#include "support/TempSettings.h"

namespace editortest {

enum : std::uint64_t {
  kSofaId = 11,
  kCubeId = 12,
  kShelfId = 13,
  kFlatId = 14,
  kDoorId = 21,
  kWindowId = 22
};

// Sizes are "W x H x D" in centimetres.
inline std::unique_ptr<Object3DCollector> make_catalogue() {
  auto catalogue = std::make_unique<Object3DCollector>();
  // Each record is moved into its own heap object, which the catalogue then owns.
  auto add = [&catalogue](Object3DMetaData record) {
    catalogue->add_record(std::make_unique<Object3DMetaData>(std::move(record)));
  };
  add(testsupport::make_record(kSofaId, "Sofa", "200x80x90"));
  add(testsupport::make_record(kCubeId, "Cube", "100x100x100"));
  add(testsupport::make_record(kShelfId, "Shelf", "100x100x100", false, 1.2f));
  add(testsupport::make_record(kFlatId, "Rug", "100x0x100"));
  add(testsupport::make_record(kDoorId, "Door", "90x200x10", true, 0.0f));
  add(testsupport::make_record(kWindowId, "Window", "100x120x10", true, 0.9f));
  return catalogue;
}

class RecordingProjectScreen : public ProjectScreen {
 public:
  void save_plan() override { ++saves; }
  int saves = 0;
};

class RecordingContextBar : public ContextBar {
 public:
  void fadeIn() override { calls.push_back("fadeIn"); }
  void fadeOut() override { calls.push_back("fadeOut"); }
  void update() override { calls.push_back("update"); }
  void removeSelection() override { calls.push_back("removeSelection"); }
  // A weak pointer lets a test see whether the context it was handed is still alive, without
  // keeping it alive.
  void setDelegate(const std::shared_ptr<ObjectContext>& context) override { delegate = context; }
  std::vector<std::string> calls;
  std::weak_ptr<ObjectContext> delegate;
};

// What an action writes to standard error.
inline std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

inline vault::HWall* wall_between(const vault::LandSurveyor& engine, glm::vec2 a, glm::vec2 b) {
  for (const auto& w : engine.walls()) {
    // Either direction matches, within 1e-3: a wall drawn from (4,0) to (0,0) is found by a search
    // for (0,0) to (4,0). The first match wins, and nullptr comes back when none does.
    const auto [f, k] = w->positions();
    if ((glm::distance(f, a) < 1e-3f && glm::distance(k, b) < 1e-3f) ||
        (glm::distance(f, b) < 1e-3f && glm::distance(k, a) < 1e-3f))
      return w.get();
  }
  return nullptr;
}

// Every opening stands on its wall's axis, clear of the wall's other
// openings.
inline void expect_openings_in_place(const vault::LandSurveyor& engine) {
  for (const auto& wall : engine.walls()) {
    const auto& openings = wall->openings();
    for (std::size_t i = 0; i < openings.size(); ++i) {
      const glm::vec2 at = openings[i]->plan_position();
      glm::vec2 foot;
      // A failed assert here returns from this helper only, not from the calling test.
      ASSERT_TRUE(project_on_line(at, wall->front_position(), wall->back_position(), foot));
      EXPECT_NEAR(glm::distance(at, foot), 0.0f, 1e-4f) << "off its wall's axis";
      for (std::size_t j = 0; j < i; ++j) {
        const float apart = glm::distance(at, openings[j]->plan_position());
        // Centres must be at least half the summed widths apart: widths 0.9 and 1.0 need 0.95,
        // with 1e-4 of slack.
        EXPECT_GE(apart + 1e-4f, (openings[i]->width() + openings[j]->width()) / 2.0f) << "overlapping";
      }
    }
  }
}

inline vistra::scene::SelectionPick hit(Selection* selection, int type) {
  // Only the selection and pick type are set, which is all the operators' accepts calls are given
  // here; the other fields keep their defaults.
  vistra::scene::SelectionPick pick;
  pick.m_selection = selection;
  pick.m_pick_type = type;
  return pick;
}

class OperatorTest : public ::testing::Test {
 protected:
  OperatorTest() {
    // The body runs after every member below is built, so the world's magnets and the vault
    // already exist.
    MagnetSnapper::instance().set_magnet_scene(&world.magnets);
    // As the presenter has it: every recorded edit saved.
    save_recorded_edits(vault, project);
  }
  ~OperatorTest() override {
    MagnetSnapper& snapper = MagnetSnapper::instance();
    snapper.set_magnet_scene(nullptr);
    snapper.set_wall_magnet_enabled(true);
    snapper.set_furnishing_magnet_enabled(true);
    snapper.reset_active_layers();
  }

  vault::LandSurveyor& engine() { return vault.land_surveyor(); }
  // The plan as it would be saved.
  std::string plan_bytes() const {
    std::string bytes;
    vault.land_surveyor().save_bytes(bytes);
    return bytes;
  }
  // The history's size, which the gesture tests compare before and after a gesture to notice lost
  // redo steps.
  std::size_t undo_steps() const { return vault.land_surveyor().undo_redo().size(); }
  const Object3DMetaData* record(std::uint64_t id) const { return catalogue->find_by_id(id); }

  template <class Operator>
  void wire(Operator& op) {
    op.set_context_view_controller(bar);
    op.set_catalogue(catalogue.get());
  }

  // A wall drawn by the wall creation operator, as a pan makes it.
  void draw(glm::vec2 a, glm::vec2 b) {
    // A midpoint change before the last one makes the drag a pan rather than a jump. The operator
    // is local and ends before the call returns.
    WallCreationInterface drawing(vault);
    drawing.begin({a, 0.0f}, nullptr);
    drawing.change({(a + b) / 2.0f, 0.0f});
    drawing.change({b, 0.0f});
    drawing.end();
  }
  void draw_square(glm::vec2 origin = {0, 0}, float side = 4.0f) {
    // Each side starts where the last ended, so the four walls share their corners; origin (4,0)
    // gives (4,0)-(8,0), (8,0)-(8,4), (8,4)-(4,4), (4,4)-(4,0).
    draw(origin, origin + glm::vec2(side, 0));
    draw(origin + glm::vec2(side, 0), origin + glm::vec2(side, side));
    draw(origin + glm::vec2(side, side), origin + glm::vec2(0, side));
    draw(origin + glm::vec2(0, side), origin);
  }
  vault::HWall* wall_between(glm::vec2 a, glm::vec2 b) {
    return editortest::wall_between(engine(), a, b);
  }

  testsupport::TempSettings settings;
  testsupport::ModelTestWorld world;
  // Declared before the vault, so the catalogue is destroyed after it.
  std::unique_ptr<Object3DCollector> catalogue = make_catalogue();
  Vault vault;
  std::shared_ptr<RecordingProjectScreen> project = std::make_shared<RecordingProjectScreen>();
  std::shared_ptr<RecordingContextBar> bar = std::make_shared<RecordingContextBar>();
};

}  // namespace editortest
