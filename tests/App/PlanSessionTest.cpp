// The plan the window opens at start and saves at the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "App/PlanSession.h"
#include "Editor/Plan.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "Library/PlanInventory.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Platform/document/Document.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/settings/UserDefaultManager.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"

namespace {

namespace fs = std::filesystem;

class PlanSessionTest : public ::testing::Test {
 protected:
  // A start of the application: fresh plan models over the same folders.
  struct Start {
    // The initializer takes the addresses of plan, export_plan and objects, and members are built
    // in declaration order. Those three must therefore stay declared above inventory, and session
    // must stay below inventory.
    explicit Start(PlanSessionTest& t)
        : inventory(&plan.vault(), &export_plan.vault(), &objects),
          session(inventory, t.settings_manager, t.documents.path()) {}
    Plan export_plan;
    Plan plan;
    Object3DCollector objects;
    PlanInventory inventory;
    app::PlanSession session;
  };

  testsupport::TempSettings settings;
  testsupport::TempDir documents{"tessary-documents"};
  // These fixture members outlive each Start, so whatever one start remembers in settings or
  // writes to documents is seen by the next one.
  UserDefaultManager settings_manager{platform::UserDefaults::standard(), "com.tessary.tessary"};
};

TEST_F(PlanSessionTest, ANewPlanIsWrittenRememberedAndOpenedAtTheNextStart) {
  fs::path url;
  {
    // The inner scope destroys this start before the second is built, standing in for quitting and
    // relaunching.
    Start first(*this);
    ASSERT_TRUE(first.session.open());
    url = first.session.document()->fileURL();
    // With nothing remembered, the first open creates "My plan.tsy" in the documents folder as a
    // package directory that holds plan.data.
    EXPECT_EQ(url, documents / "My plan.tsy");
    EXPECT_TRUE(fs::is_regular_file(url / "plan.data"));
    first.plan.vault().set_default_wall_height(3.25f);
    ASSERT_TRUE(first.session.save());
  }
  Start second(*this);
  ASSERT_TRUE(second.session.open());
  EXPECT_EQ(second.session.document()->fileURL(), url);
  EXPECT_FLOAT_EQ(second.plan.vault().default_wall_height(), 3.25f);
  // Exactly one entry shows that the second start reopened the remembered package rather than
  // creating another.
  EXPECT_EQ(std::distance(fs::directory_iterator(documents.path()), fs::directory_iterator()), 1);
}

TEST_F(PlanSessionTest, AnUnchangedPlanIsNotWrittenAndAMissingOneIsReplaced) {
  {
    Start first(*this);
    ASSERT_TRUE(first.session.open());
  }
  // The remembered package is damaged behind our back: what can be read
  // opens, and ending without an edit leaves the file as it was.
  const fs::path damaged = documents / "My plan.tsy";
  // Overwrites the package's data with bytes that are not a plan.
  testsupport::writeFile(damaged / "plan.data", "not a plan");
  {
    Start second(*this);
    ASSERT_TRUE(second.session.open());
    EXPECT_EQ(second.session.document()->fileURL(), damaged);
    ASSERT_TRUE(second.session.save());
    // The save reported success, yet because nothing was edited the damaged bytes were left
    // untouched.
    EXPECT_EQ(testsupport::readFile(damaged / "plan.data"), "not a plan");
  }
  // Gone: a new plan in its place, remembered from now on.
  fs::remove_all(damaged);
  // The package was deleted, so this open must create a new one at the same remembered path.
  Start third(*this);
  ASSERT_TRUE(third.session.open());
  EXPECT_EQ(third.session.document()->fileURL(), damaged);
  EXPECT_TRUE(fs::is_regular_file(damaged / "plan.data"));
}

TEST_F(PlanSessionTest, AFailedSaveKeepsThePackageOnDisk) {
  Start start(*this);
  ASSERT_TRUE(start.session.open());
  const fs::path data = start.session.document()->fileURL() / "plan.data";
  const std::string before = testsupport::readFile(data);
  start.plan.vault().set_default_wall_height(2.75f);
  // Installs a hook that returns true for every stage, which this test expects to make the save
  // fail.
  start.session.document()->setSaveFaultHook([](platform::SaveStage, std::string_view) { return true; });
  std::string error;
  EXPECT_FALSE(start.session.save(&error));
  EXPECT_NE(error.find("cannot save"), std::string::npos) << error;
  // The data file still holds its earlier bytes, because the failed save did not touch it.
  EXPECT_EQ(testsupport::readFile(data), before);
}

}  // namespace
