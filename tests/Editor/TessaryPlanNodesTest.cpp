// The central object's plan worlds make the plan scene's real nodes: a wall
// of the main plan gets its wall node (with its room's node) under the main
// scene, one made during an export load under the export scene, and the
// main scene has the node that flushes the annotations.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Editor/Tessary.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Plan/LandSurveyor.h"
#include "Platform/foundation/Bundle.h"
#include "support/TempSettings.h"
#include "support/VirtualMainLoop.h"
#include "support/SourceDir.h"

namespace {

std::size_t count(vistra::scene::Scene* scene, const char* name) {
  return vistra::scene::collect_nodes_by_name(scene, name).size();
}

void draw_square(Vault& vault) {
  const glm::vec2 corners[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  for (int i = 0; i < 4; ++i) {
    vault.begin_edit(nullptr);
    bool resolved = false;
    vault.land_surveyor().add_walls(corners[i], corners[(i + 1) % 4], resolved);
    vault.commit_or_cancel_edit();
  }
}

TEST(TessaryPlanNodes, EachWorldsObjectsGetTheirNodesUnderTheirOwnScene) {
  testsupport::VirtualMainLoop loop;
  testsupport::TempSettings settings;
  {
    Tessary tessary(platform::Bundle(testsupport::sourceResources()), {"en"});
    vistra::scene::Scene* main = tessary.getScene();
    vistra::scene::Scene* exported = tessary.getSceneExport();
    EXPECT_EQ(count(main, "AnnotationQueueNode"), 1u);
    EXPECT_EQ(count(exported, "AnnotationQueueNode"), 0u);

    draw_square(tessary.getPlan().vault());
    EXPECT_EQ(count(main, "HWallNode"), 4u);
    EXPECT_EQ(count(main, "HRoomNode"), 1u);
    EXPECT_EQ(count(exported, "HWallNode"), 0u);

    scene_exporting_flag = 1;
    draw_square(tessary.getPlanExport().vault());
    scene_exporting_flag = 0;
    EXPECT_EQ(count(exported, "HWallNode"), 4u);
    EXPECT_EQ(count(main, "HWallNode"), 4u);

    // Removing a plan's objects takes their nodes away.
    tessary.getPlanExport().vault().clear_model();
    EXPECT_EQ(count(exported, "HWallNode"), 0u);
    EXPECT_EQ(count(exported, "HRoomNode"), 0u);
  }
  // Gone with the central object: a plan made now draws nowhere.
  EXPECT_EQ(PlanNodeFactorySlot::instance(), nullptr);
  EXPECT_EQ(main_scene_root().root, nullptr);
  EXPECT_EQ(export_scene_root().root, nullptr);
}

}  // namespace
