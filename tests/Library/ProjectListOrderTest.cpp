// The order of the plan list and the selection within it: plans that share
// a date keep one order, and the selected plan stays selected whatever
// enters, leaves or moves in the list.
#include <time.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "Library/LibraryFiles.h"
#include "Platform/foundation/Localization.h"
#include "ProjectFixture.h"

namespace {

namespace fs = std::filesystem;

// Plans dated by name, as copied packages that share a date or plans made
// elsewhere earlier than the ones listed.
class DatedScreen : public librarytest::RecordingScreen {
 public:
  std::map<std::string, int> days;

 protected:
  std::optional<PlanDocument::TimePoint> planCreationDate(const DocumentPtr& document) override {
    auto it = days.find(document->name());
    if (it == days.end()) return RecordingScreen::planCreationDate(document);
    return PlanDocument::TimePoint{} + std::chrono::hours(24 * it->second);
  }
};

class ProjectListOrderTest : public librarytest::ProjectTestOf<DatedScreen> {
 protected:
  void SetUp() override {
    ProjectTestOf<DatedScreen>::SetUp();
    defaults().setBool(true, settings::kFirstTimeLaunch);
  }
  std::string selectedName() const {
    auto doc = screen->getSelectedPlanDocument();
    return doc ? doc->name() : std::string("(none)");
  }
  void report(const std::vector<std::string>& names) {
    std::vector<fs::path> list;
    for (const auto& name : names) list.push_back(documents / (name + ".tsy"));
    screen->updatePlanList(list, nullptr);
    settle();
  }
};

TEST_F(ProjectListOrderTest, PlansOfOneDateListByNameWhicheverIsReadFirst) {
  const std::vector<std::string> demo = {"Studio", "Kitchen", "Loft", "Attic"};
  for (const auto& name : demo) {
    makePlan(documents.path(), name);
    screen->days[name] = 1;
  }
  // Registrations end in any order: feed them one at a time, in two orders.
  for (const auto& order : {demo, std::vector<std::string>(demo.rbegin(), demo.rend())}) {
    screen = std::make_shared<DatedScreen>();
    for (const auto& name : demo) screen->days[name] = 1;
    std::vector<std::string> listed;
    for (const auto& name : order) {
      listed.push_back(name);
      report(listed);
    }
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Attic", "Kitchen", "Loft", "Studio"}));
  }
}

TEST_F(ProjectListOrderTest, TheSelectionStaysOnItsPlanAsTheListChanges) {
  const std::string newPlan = platform::localizedString("NewFile");
  makePlan(documents.path(), newPlan);
  screen->days[newPlan] = 5;
  launch();
  ASSERT_EQ(selectedName(), newPlan);
  // The folder's next report brings the older demo plans in before it.
  for (const char* name : {"Kitchen", "Studio"}) {
    makePlan(documents.path(), name);
    screen->days[name] = 1;
  }
  report({"Kitchen", "Studio", newPlan});
  ASSERT_EQ(listedNames(), (std::vector<std::string>{"Kitchen", "Studio", newPlan}));
  EXPECT_EQ(selectedName(), newPlan) << "inserted before the selection";

  // A plan that changed elsewhere moves, and the selection with it.
  screen->setSelectedPlan(indexOf("Kitchen"));
  screen->days["Kitchen"] = 9;
  testsupport::writeFile(documents / "Kitchen.tsy" / "extra", "x");
  report({"Kitchen", "Studio", newPlan});
  ASSERT_EQ(listedNames(), (std::vector<std::string>{"Studio", newPlan, "Kitchen"}));
  EXPECT_EQ(selectedName(), "Kitchen") << "the selected plan moved";
  screen->setSelectedPlan(indexOf(newPlan));
  testsupport::writeFile(documents / "Studio.tsy" / "extra", "x");
  screen->days["Studio"] = 7;
  report({"Kitchen", "Studio", newPlan});
  EXPECT_EQ(selectedName(), newPlan) << "a plan before it moved behind it";

  // A plan before the selection vanishes elsewhere.
  fs::remove_all(documents / "Studio.tsy");
  screen->setSelectedPlan(indexOf("Kitchen"));
  report({"Kitchen", newPlan});
  EXPECT_EQ(selectedName(), "Kitchen") << "removed before the selection";

  // Erase acts on the plan the user picked.
  screen->erase_plan();
  ASSERT_TRUE(choose("Ok"));
  settle();
  EXPECT_FALSE(fs::exists(documents / "Kitchen.tsy"));
  EXPECT_TRUE(fs::exists(documents / (newPlan + ".tsy")));
}

TEST_F(ProjectListOrderTest, ARenamedOpenPlanIsTheOneTheNextLaunchOpens) {
  for (const char* name : {"Kitchen", "Studio"}) {
    makePlan(documents.path(), name);
    screen->days[name] = 1;
  }
  launch();
  loadPlanNamed("Kitchen");
  ASSERT_EQ(screen->loadedPlan(), indexOf("Kitchen"));
  ASSERT_TRUE(screen->renameSelectedPlanDocument("Pantry"));
  EXPECT_EQ(selectedName(), "Pantry") << "the selection follows the renamed plan";

  screen = std::make_shared<DatedScreen>();
  screen->days = {{"Pantry", 1}, {"Studio", 1}};
  wire();
  launch();
  EXPECT_EQ(selectedName(), "Pantry");
}

// Demo copies dated as the file system dates what is made within one tick
// of its coarse clock: at the tick in which the library first reads their
// date, or, as a finer stamp may run, a little ahead of it. The new plan is
// made in that tick too unless the library waits for the next.
class DemoDatedScreen : public librarytest::RecordingScreen {
 public:
  std::set<std::string> demo;
  std::chrono::milliseconds ahead{0};

 protected:
  std::optional<PlanDocument::TimePoint> planCreationDate(const DocumentPtr& document) override {
    if (!demo.count(document->name())) return RecordingScreen::planCreationDate(document);
    if (!date) {
      struct timespec now {};
      ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
      date = PlanDocument::TimePoint(std::chrono::duration_cast<PlanDocument::TimePoint::duration>(
                 std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec))) +
             ahead;
    }
    return date;
  }

 private:
  std::optional<PlanDocument::TimePoint> date;
};

class FirstLaunchOrderTest : public librarytest::ProjectTestOf<DemoDatedScreen>,
                             public ::testing::WithParamInterface<int> {};

TEST_P(FirstLaunchOrderTest, TheNewPlanListsLastAndOpensThoughTheDemoCopiesShareItsTick) {
  const std::string newPlan = platform::localizedString("NewFile");
  screen->ahead = std::chrono::milliseconds(GetParam());
  // By name the new plan is neither first nor last.
  for (const char* name : {"Attic", "Studio"}) {
    makePlan(demo.path(), name);
    screen->demo.insert(name);
  }
  launch();
  const std::vector<std::string> made = {"Attic", "Studio", newPlan};
  ASSERT_EQ(listedNames(), made);
  EXPECT_EQ(screen->getSelectedPlanDocument()->name(), newPlan);
  screen->show_hide_menu();
  settle();
  ASSERT_EQ(screen->loadedPlan(), indexOf(newPlan));

  // Becoming active again lists the folder anew, in the same order; the
  // panel then closes on the plan that was open.
  screen->preStartLoading();
  settle();
  EXPECT_EQ(listedNames(), made);
  EXPECT_EQ(screen->getSelectedPlanDocument()->name(), newPlan);
  if (!screen->shouldShowMenu()) {
    screen->show_hide_menu();
    settle();
  }
  EXPECT_EQ(screen->loadedPlan(), indexOf(newPlan));
}

// Milliseconds the copies' date runs ahead of the clock's tick.
INSTANTIATE_TEST_SUITE_P(Ticks, FirstLaunchOrderTest, ::testing::Values(0, 3, 20));

}  // namespace
