// Saves cut short at every step, many times in a row, the way a crash or a
// kill cuts them: the package always opens with a whole plan, and the next
// save leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "LibraryTestSupport.h"
#include "Platform/foundation/FileManager.h"
#include "Serialization/Codec.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using librarytest::opened;
using librarytest::save;
using platform::SaveOperation;
using platform::SaveStage;

const std::vector<std::string> kEntries{"plan.data", "plan.metadata", "plan.screenshot2D",
                                        "plan.screenshot3D"};

std::vector<std::string> listing(const fs::path& folder) {
  std::error_code ec;
  return platform::files::listFolder(folder, ec);
}

class InterruptedSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::RunLoop::main().discardAll(); }
  void TearDown() override { platform::RunLoop::main().discardAll(); }

  testsupport::TempDir dir{"tessary-interrupted"};
};

TEST_F(InterruptedSaveTest, CutAtEveryStepTheLastWholeSaveStillOpens) {
  const auto url = PlanDocument::packageURL(dir.path(), "Kitchen");
  ASSERT_TRUE(url);
  {
    auto created = std::make_shared<PlanDocument>(*url);
    ASSERT_TRUE(save(*created, SaveOperation::ForCreating));
  }
  auto doc = opened(*url);
  ASSERT_TRUE(doc);
  doc->setPreview2D(librarytest::twoTone(64, 48));
  doc->setPreview3D(librarytest::twoTone(64, 48));

  std::vector<std::pair<SaveStage, std::string>> steps;
  for (SaveStage stage : {SaveStage::EntryWritten, SaveStage::EntryReplaced})
    for (const std::string& entry : kEntries) steps.emplace_back(stage, entry);

  // Every description a save was asked to write so far; the package must
  // hold one of them whole, whatever step the last save stopped at.
  std::vector<std::string> written{doc->getPlan()->description()};
  for (std::size_t round = 0; round < 5 * steps.size(); ++round) {
    const auto& [stage, entry] = steps[round % steps.size()];
    const std::string description = "save " + std::to_string(round);
    doc->getPlan()->set_description(description);
    written.push_back(description);
    doc->setSaveCutHook([stage = stage, entry = entry](SaveStage s, std::string_view e) {
      return s == stage && e == entry;
    });
    EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));

    auto reread = opened(*url);
    ASSERT_TRUE(reread) << "round " << round;
    protocol::Plan plan;
    ASSERT_TRUE(serialization::parse(plan, testsupport::readFile(*url / "plan.data")));
    EXPECT_NE(std::find(written.begin(), written.end(), plan.description()), written.end());
    EXPECT_TRUE(reread->metadata());
  }
  EXPECT_GT(listing(*url).size(), kEntries.size());

  doc->setSaveCutHook(nullptr);
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(*url), kEntries);
  EXPECT_EQ(opened(*url)->getPlan()->description(), written.back());
}

}  // namespace
