// The projects screens on the real application as the window changes size,
// on the tablet layout and on the phone layout (--phone): the panel and
// its grid, the phone list and its bar follow the window, a sideways swipe
// on a row of the phone list asks to erase that plan, its disclosure
// button shows the plan's detail and New works whenever the list is open.
// A synced folder emptied and filled again while the panel or the list
// shows offers its plans again; a damaged plan asked for twice leaves no
// "Loading" box behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd/BuildPaths.h"
#include "EndToEnd/SessionTest.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Region;
using ProjectsEndToEnd = e2e::SessionTest;

// The light face of the action buttons and the close button's grey.
constexpr std::uint8_t kButton[] = {250, 247, 242};
constexpr std::uint8_t kClose[] = {115, 120, 128};

// The window resized by the desktop, kept whole on the display.
void resize(e2e::Application& app, int width, int height) {
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"windowmove", w, "0", "0"}));
  ASSERT_TRUE(app.xdotool({"windowsize", w, std::to_string(width), std::to_string(height)}));
}

int plansIn(const fs::path& folder) {
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) n += entry.path().extension() == ".tsy";
  return n;
}

TEST_F(ProjectsEndToEnd, TheProjectsPanelFollowsTheResizedWindow) {
  e2e::Application app(display);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kHelpExit, "help");
  ASSERT_TRUE(click(app, e2e::kHelpExitX, e2e::kHelpExitY));
  waitForSettled(app, e2e::kAlertBox, "storage_choice");
  ASSERT_TRUE(click(app, 511, 417));
  // At 1024 x 768 the four actions sit on the card, the last before its edge.
  waitForSettled(app, Region{580, 655, 380, 30, kButton[0], kButton[1], kButton[2], 8, 6000}, "projects_1024x768");
  // No button edge right of the card's edge (x 970).
  waitFor(app, Region{962, 650, 38, 40, 140, 145, 153, 45, 1}, "open_inside_the_card", false);

  resize(app, 1280, 900);
  // The panel fills the window: the grid reaches the bottom left corner,
  // the show/hide button the right edge, the actions the bottom right.
  const Region grid{0, 800, 500, 100, 214, 207, 189, 26, 30000};
  const Region showHide{1236, 428, 44, 44, kClose[0], kClose[1], kClose[2], 14, 300};
  const Region actions{840, 787, 370, 30, kButton[0], kButton[1], kButton[2], 8, 6000};
  const platform::Image wide = app.screenshotWhenSettled(
      [&](const platform::Image& image) {
        return image.width == 1280 && image.height == 900 && e2e::shows(image, grid) && e2e::shows(image, showHide) &&
               e2e::shows(image, actions);
      });
  const bool followed = wide.width == 1280 && e2e::shows(wide, grid) && e2e::shows(wide, showHide) &&
                        e2e::shows(wide, actions);
  EXPECT_TRUE(followed);
  if (!followed || std::getenv("TESSARY_E2E_KEEP"))
    std::printf("screenshot projects_1280x900 kept in %s\n", app.keep(wide, "projects_1280x900").c_str());

  // Closed, the panel leaves its strip down the whole left edge.
  ASSERT_TRUE(click(app, 1258, 450));
  waitFor(app, Region{2, 780, 36, 110, 247, 245, 237, 8, 3000}, "closed_strip_1280x900");
  quit(app);
}

TEST_F(ProjectsEndToEnd, ThePhoneListFollowsTheWindowAndASwipeAsksToErase) {
  e2e::Application app(display);
  phoneFirstLaunch(app);
  // The list with its bar: New at the left, close at the right.
  waitFor(app, Region{24, 10, 56, 22, kButton[0], kButton[1], kButton[2], 8, 400}, "phone_list");
  waitForSettled(app, Region{510, 4, 50, 36, kClose[0], kClose[1], kClose[2], 14, 200}, "phone_close_button");
  const int plans = plansIn(app.documents());
  ASSERT_GE(plans, 2);

  resize(app, 800, 600);
  const Region close{742, 4, 50, 36, kClose[0], kClose[1], kClose[2], 14, 200};
  const Region listToTheBottom{0, 560, 800, 40, 214, 204, 184, 16, 20000};
  const platform::Image wide = app.screenshotWhenSettled(
      [&](const platform::Image& image) {
        return image.width == 800 && e2e::shows(image, close) && e2e::shows(image, listToTheBottom);
      });
  const bool followed = wide.width == 800 && e2e::shows(wide, close) && e2e::shows(wide, listToTheBottom);
  EXPECT_TRUE(followed);
  if (!followed || std::getenv("TESSARY_E2E_KEEP"))
    std::printf("screenshot phone_800x600 kept in %s\n", app.keep(wide, "phone_800x600").c_str());

  // A swipe leftwards across the first row asks to erase it (the alert
  // dims the list); it opens nothing.
  const Region dimmed{0, 560, 800, 40, 129, 122, 110, 14, 20000};
  platform::Image question;
  for (int attempt = 0; attempt < 3 && !e2e::shows(question, dimmed); ++attempt) {
    ASSERT_TRUE(app.drag(600, 99, 200, 100, 16));
    question = app.screenshotWhen([&](const platform::Image& image) { return e2e::shows(image, dimmed); }, 20s);
  }
  ASSERT_TRUE(e2e::shows(question, dimmed)) << "no erase question; kept in " << app.keep(question, "phone_erase_question");
  // Its card in place before it is measured and answered.
  question = waitForSettled(app, dimmed, "phone_erase_question_at_rest");
  if (std::getenv("TESSARY_E2E_KEEP")) std::printf("kept %s\n", app.keep(question, "phone_erase_question").c_str());
  // Confirmed, the plan's package goes and the list stays. The alert's
  // actions lie under its text, "Ok" above "Cancel", 44 points each.
  int bottom = 0;
  for (int y = question.height - 1; y > 300 && !bottom; --y)
    if (e2e::countNear(question, 330, y, 140, 1, 248, 248, 248, 6) > 120) bottom = y;
  ASSERT_GT(bottom, 300);
  ASSERT_TRUE(click(app, 400, bottom - 66));
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (plansIn(app.documents()) == plans && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(plansIn(app.documents()), plans - 1);
  waitFor(app, close, "phone_list_after_erase");
  quit(app);
}

TEST_F(ProjectsEndToEnd, OnAPhoneNewWorksAfterAPlanWasOpenedAndTheDisclosureButtonShowsTheDetail) {
  e2e::Application app(display);
  phoneFirstLaunch(app);
  // The list shows its close button at the right of its bar.
  const Region list{510, 4, 50, 36, kClose[0], kClose[1], kClose[2], 14, 200};
  waitForSettled(app, list, "phone_list");

  // A row opens its plan and the list slides away; the projects button
  // brings it back over the plan.
  ASSERT_TRUE(click(app, 300, 99));
  ASSERT_TRUE(waitForTitle(app, "Family house \u2014 Tessary")) << app.title();
  waitForSettled(app, list, "phone_plan_open", false);
  ASSERT_TRUE(clickUntil(app, 522, 43, list, "phone_list_again"));

  // New asks for the name and opens the new plan.
  const int plans = plansIn(app.documents());
  ASSERT_TRUE(clickUntil(app, 52, 20, e2e::kPhoneAlertBox, "phone_new_plan_name"));
  ASSERT_TRUE(app.xdotool({"type", "--window", std::to_string(app.window()), "Flat"}));
  ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Return"}));
  ASSERT_TRUE(waitForTitle(app, "Flat \u2014 Tessary")) << app.title();
  EXPECT_EQ(plansIn(app.documents()), plans + 1);
  EXPECT_TRUE(fs::is_directory(app.documents() / "Flat.tsy"));

  // The list again, dragged to its end: the disclosure buttons of the rows
  // are the grey arrows down its right edge.
  ASSERT_TRUE(clickUntil(app, 522, 43, list, "phone_list_with_flat"));
  ASSERT_TRUE(app.drag(300, 290, 300, 60, 16));
  // The middle of the first arrow from the top, once the list is at rest.
  auto arrowIn = [](const platform::Image& image) {
    int arrow = 0;
    for (int y = 60, run = 0; y < 300 && !arrow; ++y) {
      run = e2e::countNear(image, 540, y, 12, 1, 128, 133, 143, 24) > 0 ? run + 1 : 0;
      if (run == 0 || e2e::countNear(image, 540, y + 1, 12, 1, 128, 133, 143, 24) > 0) continue;
      if (run >= 6) arrow = y - run / 2;
    }
    return arrow;
  };
  const platform::Image scrolled = app.screenshotWhenSettled([&](const platform::Image& image) { return arrowIn(image) > 0; });
  const int arrow = arrowIn(scrolled);
  ASSERT_GT(arrow, 0) << "no disclosure button; kept in " << app.keep(scrolled, "phone_list_scrolled");

  // Held, the button shows its pressed blue; released, the plan's detail
  // comes and the plan open stays open.
  const std::string w = std::to_string(app.window());
  ASSERT_TRUE(app.xdotool({"mousemove", "--window", w, "546", std::to_string(arrow), "mousedown", "1"}));
  const Region pressed{534, arrow - 12, 24, 24, 61, 140, 209, 30, 20};
  const platform::Image held =
      app.screenshotWhen([&](const platform::Image& image) { return e2e::shows(image, pressed); }, 60s);
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));
  EXPECT_TRUE(e2e::shows(held, pressed)) << "kept in " << app.keep(held, "phone_disclosure_pressed");
  waitFor(app, e2e::kPhoneDetail, "phone_detail");
  EXPECT_EQ(app.title(), "Flat \u2014 Tessary") << "no plan opened";
  quit(app);
}

TEST_F(ProjectsEndToEnd, InFeetThePhoneListGivesAPlanWithoutRoomsAnArea) {
  e2e::Application app(display);
  // A locale that measures in feet.
  app.setCommand({e2e::executablePath()}, {{"LC_ALL", "en_US.UTF-8"}});
  phoneFirstLaunch(app);
  const Region list{510, 4, 50, 36, kClose[0], kClose[1], kClose[2], 14, 200};
  waitForSettled(app, list, "phone_list_in_feet");
  // Dragged to its end: the new plan, without rooms, is the last row.
  ASSERT_TRUE(app.drag(300, 290, 300, 60, 16));
  // At rest, once the list has stopped gliding.
  const platform::Image shot = app.screenshotWhenSettled([](const platform::Image&) { return true; });
  // Dark text on a row's light face, in a strip of a text line.
  auto ink = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint8_t* p = &shot.pixels[(std::size_t(y) * shot.width + x) * 4];
        n += p[0] < 170 && p[1] < 170 && p[2] < 170;
      }
    return n;
  };
  // Every row ends with its "Total area:" line, under the plan's name: the
  // window's lowest line of text at the rows' text column is the new plan's.
  int bottom = shot.height - 1;
  while (bottom > 60 && ink(104, 160, bottom, bottom) == 0) --bottom;
  int top = bottom;
  while (top > 60 && ink(104, 160, top - 1, top - 1) > 0) --top;
  ASSERT_GT(bottom, 60) << "no rows; kept in " << app.keep(shot, "phone_list_in_feet_end");
  // After the label, its area: none before.
  EXPECT_GT(ink(164, 240, top, bottom), 10)
      << "kept in " << app.keep(shot, "phone_list_in_feet_end");
  if (std::getenv("TESSARY_E2E_KEEP"))
    std::printf("kept %s\n", app.keep(shot, "phone_list_in_feet_end").c_str());
  quit(app);
}

// Moves every plan of a folder to another; their names.
std::vector<std::string> moveAllPlans(const fs::path& from, const fs::path& to) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(from))
    if (entry.path().extension() == ".tsy") names.push_back(entry.path().filename().string());
  for (const auto& name : names) fs::rename(from / name, to / name);
  return names;
}

// In the panel: the grid's second cell (Kitchen, after Family house), its
// first (Family house), and the Open button.
constexpr int kKitchenX = 320, kKitchenY = 150;
constexpr int kFamilyHouseX = 110, kFamilyHouseY = 150;
constexpr int kOpenX = 915, kOpenY = 669;
// The Kitchen's tile: its thumbnail's white face.
const Region kKitchenTile{255, 70, 160, 110, 255, 255, 255, 6, 2500};

// The synced folder empty at a start (every plan moved out, as on a first
// start while the folder still arrives), then filled again while the panel
// shows: the plans come back, and a tile chosen opens with Open.
TEST_F(ProjectsEndToEnd, ASyncedFolderFilledAgainWhileThePanelShowsOpensTheTileChosen) {
  testsupport::TempDir synced{"tessary-synced"};
  testsupport::TempDir held{"tessary-held"};
  e2e::Application app(display);
  app.setCommand({e2e::executablePath()}, {{"TESSARY_CLOUD_DIR", synced.path().string()}});
  firstLaunchWithSyncedFolder(app);
  quit(app);
  const fs::path folder = synced.path() / "Documents";
  const std::vector<std::string> names = moveAllPlans(folder, held.path());
  ASSERT_EQ(names.size(), 4u);

  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kProjectsPanelOpen, "empty_synced_folder");
  waitFor(app, kKitchenTile, "no_tile", false);
  moveAllPlans(held.path(), folder);
  // The folder's next look lists them again.
  waitForSettled(app, kKitchenTile, "synced_folder_filled_again");
  clickAndSettle(app, kKitchenX, kKitchenY, "kitchen_chosen");
  ASSERT_TRUE(click(app, kOpenX, kOpenY));
  EXPECT_TRUE(waitForTitle(app, "Kitchen \u2014 Tessary")) << app.title();
  waitForSettled(app, e2e::kProjectsPanelOpen, "kitchen_open", false);
  quit(app);
}

// The "Loading" box: dark, in the middle of the window.
const Region kLoadingBox{412, 349, 200, 70, 30, 30, 30, 30, 8000};

// A plan whose plan.data is cut in half, asked for from the panel, then
// asked for again: each time the user is told, the panel comes back and no
// "Loading" box stays over it; another plan chosen then opens.
TEST_F(ProjectsEndToEnd, ADamagedPlanAskedForTwiceLeavesNoLoadingBoxAndAnotherPlanOpens) {
  e2e::Application app(display);
  firstLaunch(app);
  const fs::path data = app.documents() / "Kitchen.tsy" / "plan.data";
  const std::string bytes = testsupport::readFile(data);
  ASSERT_GT(bytes.size(), 100u);
  testsupport::writeFile(data, bytes.substr(0, bytes.size() / 2));

  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects"));
  clickAndSettle(app, kKitchenX, kKitchenY, "damaged_kitchen_chosen");
  for (const std::string time : {"first", "second"}) {
    ASSERT_TRUE(click(app, kOpenX, kOpenY));
    waitForSettled(app, e2e::kAlertBox, "plan_damaged_" + time);
    ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Return"}));
    settledWhen(
        app,
        [](const platform::Image& image) {
          return !e2e::shows(image, e2e::kAlertBox) && !e2e::shows(image, kLoadingBox) &&
                 e2e::shows(image, e2e::kProjectsPanelOpen);
        },
        "panel_back_after_the_" + time);
  }
  // The panel's close button does not ask for it a third time: with no
  // plan in the editor, the panel stays until another plan is chosen.
  clickAndSettle(app, 1001, 384, "close_over_the_damaged_plan", [](const platform::Image& image) {
    return !e2e::shows(image, e2e::kAlertBox) && e2e::shows(image, e2e::kProjectsPanelOpen);
  });
  EXPECT_EQ(app.title(), "Tessary");

  clickAndSettle(app, kFamilyHouseX, kFamilyHouseY, "family_house_chosen");
  ASSERT_TRUE(click(app, kOpenX, kOpenY));
  EXPECT_TRUE(waitForTitle(app, "Family house \u2014 Tessary")) << app.title();
  waitForSettled(app, e2e::kProjectsPanelOpen, "family_house_open", false);
  quit(app);
  EXPECT_EQ(testsupport::readFile(data), bytes.substr(0, bytes.size() / 2)) << "the damaged plan is left as it is";
}

// The same on a phone: the synced folder empty at a start, filled again
// while the list shows; a row's detail, then its close button, opens the
// row's plan.
TEST_F(ProjectsEndToEnd, OnAPhoneASyncedFolderFilledAgainOpensTheRowWhoseDetailIsClosed) {
  testsupport::TempDir synced{"tessary-synced"};
  testsupport::TempDir held{"tessary-held"};
  e2e::Application app(display);
  app.setCommand({e2e::executablePath()}, {{"TESSARY_CLOUD_DIR", synced.path().string()}});
  ASSERT_TRUE(app.start({"--phone"}));
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  waitForSettled(app, e2e::kPhoneHelpStart, "phone_help");
  ASSERT_TRUE(clickUntil(app, 483, 300, e2e::kPhoneAlertBox, "phone_synced_storage_choice"));
  ASSERT_TRUE(click(app, 284, 187));  // "Use the synced folder"
  const Region list{510, 4, 50, 36, kClose[0], kClose[1], kClose[2], 14, 200};
  waitForSettled(app, list, "phone_synced_list");
  ASSERT_TRUE(click(app, 532, 21));
  ASSERT_TRUE(waitForTitle(app, "New plan \u2014 Tessary")) << app.title();
  quit(app);
  const fs::path folder = synced.path() / "Documents";
  const std::vector<std::string> names = moveAllPlans(folder, held.path());
  ASSERT_EQ(names.size(), 4u);

  ASSERT_TRUE(app.start({"--phone"}));
  ASSERT_TRUE(app.waitForWindow()) << app.log();
  // The list without rows; its close button greyed: no plan to close onto.
  const Region kitchenRow{300, 142, 200, 50, 245, 245, 242, 6, 5000};
  settledWhen(
      app, [&](const platform::Image& image) { return !e2e::shows(image, list) && !e2e::shows(image, kitchenRow); },
      "phone_empty_list");
  moveAllPlans(held.path(), folder);
  // The folder's next look lists them again, and the list may be closed.
  settledWhen(
      app, [&](const platform::Image& image) { return e2e::shows(image, list) && e2e::shows(image, kitchenRow); },
      "phone_list_filled_again");
  // The Kitchen's detail, then its close button.
  ASSERT_TRUE(clickUntil(app, 546, 169, e2e::kPhoneDetail, "phone_kitchen_detail"));
  ASSERT_TRUE(click(app, 532, 21));
  EXPECT_TRUE(waitForTitle(app, "Kitchen \u2014 Tessary")) << app.title();
  waitForSettled(app, e2e::kPhoneDetail, "phone_kitchen_open", false);
  quit(app);
}

}  // namespace
