// The demo plans of the bundle, which a first launch copies into the
// library, are real packages the application can open.
#include <gtest/gtest.h>

#include <filesystem>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "Library/PlanInventory.h"
#include "LibraryTestSupport.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "support/ModelTestWorld.h"
#include "support/SourceDir.h"

namespace {

namespace fs = std::filesystem;

// Uses three vaults and a catalogue so that each package can also be loaded into the model, not
// just parsed.
TEST(DemoPlansTest, EachDemoPlanOpensWithRoomsAndFurniture) {
  const fs::path folder = testsupport::sourceDir() / "Resources" / "Data" / "PlanDemo";
  testsupport::ModelTestWorld world;
  Object3DCollector catalogue;
  Vault vault, exportVault;
  PlanInventory inventory(&vault, &exportVault, &catalogue);
  int packages = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Only .tsy packages count; other files in the demo folder are skipped.
    if (entry.path().extension() != ".tsy") continue;
    ++packages;
    SCOPED_TRACE(entry.path().filename().string());
    auto doc = librarytest::opened(entry.path());
    ASSERT_TRUE(doc);
    const protocol::Plan* plan = doc->getPlan();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->name(), doc->name());
    EXPECT_GE(plan->hrooms_size(), 1);
    EXPECT_GE(plan->hfurnishings_size(), 3);
    EXPECT_GE(plan->hopenings_size(), 1);
    ASSERT_TRUE(doc->metadata()->measuredArray());
    // One measured entry per room is expected in the metadata.
    EXPECT_EQ(static_cast<int>(doc->metadata()->measuredArray()->size()), plan->hrooms_size());
    EXPECT_TRUE(doc->screenShot2D()) << "shown in the projects screen before it was ever opened";
    EXPECT_TRUE(doc->screenShot3D()) << "shown in the plan's details before it was ever opened";

    // Loading must build one wall per stored wall and one room per stored room.
    ASSERT_TRUE(inventory.loadPlan(plan));
    EXPECT_EQ(static_cast<int>(vault.land_surveyor().walls().size()), plan->hwalls_size());
    EXPECT_EQ(static_cast<int>(vault.land_surveyor().room_count()), plan->hrooms_size());
  }
  // Guards against an empty or misnamed folder making the loop pass vacuously.
  EXPECT_GE(packages, 3);
}

}  // namespace
