// The main editing screen in the real window, as a person uses it: draw a
// wall with the wall button, click it, and the context bar opens beside it;
// its Delete row removes the wall, and the plan is saved without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "EndToEnd/SessionTest.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Serialization/Codec.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// The bar's header strip: the middle of its blue gradient.
constexpr std::uint8_t k_header[] = {64, 110, 163};
constexpr int k_header_tolerance = 28;

// The box of the pixels near the header's colour right of x and below y.
struct Box {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, count = 0;
};
Box headerBox(const platform::Image& image, int from_x, int from_y) {
  Box box;
  for (int y = from_y; y < image.height; ++y)
    for (int x = from_x; x < image.width; ++x) {
      const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
      if (std::abs(p[0] - k_header[0]) > k_header_tolerance ||
          std::abs(p[1] - k_header[1]) > k_header_tolerance ||
          std::abs(p[2] - k_header[2]) > k_header_tolerance)
        continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
      ++box.count;
    }
  return box;
}

// The rows across which the header's colour runs (at least 60 pixels).
int headerRows(const platform::Image& image) {
  int rows = 0;
  for (int y = 0; y < image.height; ++y)
    rows += e2e::countNear(image, 0, y, image.width, 1, k_header[0], k_header[1], k_header[2],
                           k_header_tolerance) >= 60;
  return rows;
}

using EndToEndEditing = e2e::SessionTest;

TEST_F(EndToEndEditing, ClickedWallOpensTheContextBarAndItsDeleteRowRemovesTheWall) {
  e2e::Application app(display);
  // A new user's first plan, empty.
  firstLaunch(app);
  auto keep = [&](const platform::Image& shot, const char* name) {
    if (::testing::Test::HasFailure() || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot kept in %s\n", app.keep(shot, name).string().c_str());
  };

  // Wall drawing on (the wall button stands beside the projects panel's edge),
  // a wall dragged across the plan, drawing off.
  ASSERT_TRUE(app.click(88, 44));
  waitForSettled(app, e2e::kDrawing, "editing_bar_drawing");
  ASSERT_TRUE(app.drag(300, 400, 600, 400));
  ASSERT_TRUE(app.click(88, 44));
  waitForSettled(app, e2e::kDrawing, "editing_bar_drawing_left", false);
  waitForSettled(app, e2e::Region{310, 385, 280, 30, 128, 128, 128, 40, 1500}, "editing_bar_wall");

  // A click on the wall opens the bar beside it, right of and below the wall.
  ASSERT_TRUE(app.click(450, 400));
  const platform::Image open = app.screenshotWhenSettled(
      [](const platform::Image& image) { return headerBox(image, 600, 400).count > 3000; });
  const Box header = headerBox(open, 600, 400);
  EXPECT_GT(header.count, 3000);
  EXPECT_GE(header.x0, 600);
  EXPECT_GE(header.y0, 400);
  keep(open, "editing_bar_open");
  ASSERT_FALSE(::testing::Test::HasFailure()) << app.log();

  // Under the header, a free wall's rows: Points, Split, Delete, then the width.
  const int row = 44;
  ASSERT_TRUE(app.click(header.x0 + 100, header.y0 + row + 2 * row + row / 2));
  const platform::Image closed = app.screenshotWhen(
      [](const platform::Image& image) { return headerBox(image, 600, 400).count < 100; });
  EXPECT_LT(headerBox(closed, 600, 400).count, 100) << app.log();
  keep(closed, "editing_bar_closed");

  ASSERT_TRUE(app.close());
  const auto status = app.waitForExit(90s);
  ASSERT_TRUE(status.has_value()) << app.log();
  EXPECT_EQ(*status, 0) << app.log();
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hwalls_size(), 0);
}

TEST_F(EndToEndEditing, OnThePhoneAPiecesBarStaysInTheWindowAndOffTheTopButtons) {
  e2e::Application app(display);
  phoneFirstLaunch(app);
  auto keep = [&](const platform::Image& shot, const std::string& name) {
    if (::testing::Test::HasFailure() || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot kept in %s\n", app.keep(shot, name).string().c_str());
  };
  // The list's first row opens the family house.
  // The list at rest (its close button in its bar); a row may still be
  // loading its plan's details and miss a click, which is then repeated.
  waitForSettled(app, e2e::Region{510, 4, 50, 36, 115, 120, 128, 14, 200}, "phone_list");
  for (int attempt = 0; attempt < 5 && app.title() != "Family house \u2014 Tessary"; ++attempt) {
    ASSERT_TRUE(click(app, 300, 99));
    app.screenshotWhenSettled([&](const platform::Image&) { return app.title() == "Family house \u2014 Tessary"; },
                              1s, 20s);
  }
  ASSERT_EQ(app.title(), "Family house \u2014 Tessary");
  const platform::Image projects = e2e::resourceImage("GUI_BTN_projects");
  const platform::Image furniture = e2e::resourceImage("GUI_BTN_furniture");
  ASSERT_TRUE(projects.valid() && furniture.valid());
  // The projects and furniture buttons at the top right, as drawn.
  constexpr int kRightColumn = 492, kProjectsY = 12, kFurnitureY = 88;
  const platform::Image plan = app.screenshotWhenSettled([&](const platform::Image& image) {
    return e2e::distanceTo(image, kRightColumn, kProjectsY, projects) < 8 &&
           e2e::distanceTo(image, kRightColumn, kFurnitureY, furniture) < 8;
  });
  keep(plan, "phone_family_house");

  // A piece's bar has a header and five rows: taller than the room below
  // the top buttons' row. The TV stand lies in the middle at the bottom,
  // the bed at the right, under the top buttons.
  struct Piece {
    const char* name;
    int x, y;
  };
  for (const Piece& piece : {Piece{"phone_tv_stand", 192, 246}, Piece{"phone_bed", 367, 120}}) {
    SCOPED_TRACE(piece.name);
    ASSERT_TRUE(click(app, piece.x, piece.y));
    const platform::Image open =
        app.screenshotWhenSettled([](const platform::Image& image) { return headerRows(image) >= 20; });
    keep(open, piece.name);
    // The whole header shows, 44 points high, its title too.
    EXPECT_GE(headerRows(open), 40);
    EXPECT_LT(e2e::distanceTo(open, kRightColumn, kProjectsY, projects), 8)
        << "the projects button is covered";
    EXPECT_LT(e2e::distanceTo(open, kRightColumn, kFurnitureY, furniture), 8)
        << "the furniture button is covered";
    // Escape closes the bar.
    ASSERT_TRUE(app.xdotool({"key", "--window", std::to_string(app.window()), "Escape"}));
    const platform::Image closed =
        app.screenshotWhenSettled([](const platform::Image& image) { return headerRows(image) == 0; });
    ASSERT_EQ(headerRows(closed), 0);
  }
  quit(app);
}

}  // namespace

namespace {

// Waits until the condition holds; whether it did.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The walls of the new plan as saved; -1 while unreadable.
int savedWalls(e2e::Application& app) {
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  return plan ? plan->hwalls_size() : -1;
}

TEST_F(EndToEndEditing, SplitInTheBarIsSavedWithoutAnyFurtherEdit) {
  e2e::Application app(display);
  firstLaunch(app);
  auto keep = [&](const platform::Image& shot, const char* name) {
    if (::testing::Test::HasFailure() || std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot kept in %s\n", app.keep(shot, name).string().c_str());
  };

  // One wall drawn across the plan and saved, its pictures too: no save of
  // the drawing is left to come.
  const std::filesystem::path package = app.documents() / "New plan.tsy";
  const std::string emptyPicture = testsupport::readFile(package / "plan.screenshot2D");
  ASSERT_TRUE(clickUntil(app, e2e::kWallButtonX, e2e::kWallButtonY, e2e::kDrawing, "drawing_on"));
  ASSERT_TRUE(app.drag(300, 400, 600, 400));
  ASSERT_TRUE(click(app, e2e::kWallButtonX, e2e::kWallButtonY));
  waitForSettled(app, e2e::kDrawing, "drawing_off", false);
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::string picture = testsupport::readFile(package / "plan.screenshot2D");
        return savedWalls(app) == 1 && !picture.empty() && picture != emptyPicture;
      },
      120s))
      << app.log();

  // The wall clicked, its bar opens; under the header a free wall's rows:
  // Points, Split, Delete.
  ASSERT_TRUE(click(app, 450, 400));
  const platform::Image open = app.screenshotWhenSettled(
      [](const platform::Image& image) { return headerBox(image, 600, 400).count > 3000; });
  const Box header = headerBox(open, 600, 400);
  ASSERT_GT(header.count, 3000) << app.log();
  keep(open, "split_bar_open");
  const int row = 44;
  ASSERT_TRUE(click(app, header.x0 + 100, header.y0 + row + row + row / 2));

  // Nothing else is done: the two halves reach plan.data by themselves.
  EXPECT_TRUE(waitUntil([&] { return savedWalls(app) == 2; }, 60s)) << savedWalls(app) << app.log();
  keep(app.screenshot(), "split_done");

  quit(app);
  const auto plan = e2e::savedPlan(app.documents() / "New plan.tsy");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->hwalls_size(), 2);
}

}  // namespace
