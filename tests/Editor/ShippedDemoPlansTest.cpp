// The demo plans shipped in Resources/ hold their openings as a user's drop
// leaves them: each on its wall's axis, within the wall, clear of the
// wall's other openings, so that no later change of the plan moves them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Editor/Catalogue/CatalogueReader.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "Library/PlanInventory.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/RunLoop.h"
#include "support/ModelTestWorld.h"
#include "support/SourceDir.h"

namespace {

namespace fs = std::filesystem;

// Checks that every demo plan in Resources/Data/PlanDemo loads with its openings unmoved.
// `openedPackage` opens each `.tsy` package, and the plan is then loaded into a fresh `Vault`
// through `PlanInventory`, with the catalogue loaded once beforehand. Each loaded opening is
// checked to lie on its wall's axis, to fit on the wall, and to sit where some saved opening was.
std::shared_ptr<PlanDocument> openedPackage(const fs::path& package) {
  auto doc = std::make_shared<PlanDocument>(package);
  bool ended = false, opened = false;
  doc->openWithCompletionHandler([&](bool ok) {
    ended = true;
    opened = ok;
  });
  // The completion handler can depend on queued main-loop work, so file access is awaited and the
  // loop is drained before the flags are read.
  doc->waitForFileAccess();
  platform::RunLoop::main().runUntilIdle();
  // Null if the handler never ran or reported failure.
  return ended && opened ? doc : nullptr;
}

TEST(ShippedDemoPlansTest, EveryOpeningStandsOnItsWallsAxisWithinTheWallAndClearOfTheOthers) {
  testsupport::ModelTestWorld world;
  Object3DCollector objects;
  TextureCollector textures;
  ASSERT_TRUE(CatalogueReader::load(objects, textures, platform::Bundle(testsupport::sourceResources()), {"en"})
                  .has_value());
  int openings = 0;
  for (const auto& entry : fs::directory_iterator(testsupport::sourceResources() / "Data" / "PlanDemo")) {
    // Only `.tsy` packages are plans; other entries in the folder are skipped.
    if (entry.path().extension() != ".tsy") continue;
    SCOPED_TRACE(entry.path().filename().string());
    auto doc = openedPackage(entry.path());
    ASSERT_TRUE(doc);
    const protocol::Plan* plan = doc->getPlan();
    ASSERT_TRUE(plan);
    Vault vault, exportVault;
    // Each plan gets its own vaults, so no state carries from one package into the next.
    PlanInventory inventory(&vault, &exportVault, &objects);
    ASSERT_TRUE(inventory.loadPlan(plan));

    int loaded = 0;
    for (const auto& wall : vault.land_surveyor().walls()) {
      const glm::vec2 front = wall->front_position(), back = wall->back_position();
      const glm::vec2 along = glm::normalize(back - front);
      for (const auto& opening : wall->openings()) {
        ++loaded;
        const glm::vec2 at = opening->plan_position();
        SCOPED_TRACE(std::to_string(opening->catalogue_id()) + " at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")");
        const glm::vec2 off = at - front;
        // The 2D cross product of the offset and the unit direction is the distance from the axis:
        // a wall along x from (0,0) and an opening at (1, 0.002) give 0.002, past the tolerance.
        EXPECT_NEAR(off.x * along.y - off.y * along.x, 0.0f, 1e-3f) << "off its wall's axis";
        EXPECT_EQ(opening->fit_on(opening->position(), wall.get()), vault::OpeningFit::Fits)
            << "past an end of its wall, or into another opening";
        // Loading put nothing anywhere but where it was saved.
        bool saved_there = false;
        // Matches against any saved opening within 0.1 mm, not against one particular opening.
        for (const protocol::HOpening& saved : plan->hopenings())
          saved_there = saved_there || glm::length(glm::vec2(saved.position().x(), saved.position().y()) - at) < 1e-4f;
        EXPECT_TRUE(saved_there) << "moved by the load";
      }
    }
    // Openings dropped during the load would leave this count short.
    EXPECT_EQ(loaded, plan->hopenings_size()) << "every saved opening is on a wall";
    openings += loaded;
  }
  // Totals across all packages, so an empty folder or one without openings fails.
  EXPECT_GE(openings, 6);
}

}  // namespace
