// Renaming a plan from the projects screens of the real application, on
// both layouts, and the phone's plan detail while its keyboard comes and
// goes: a name is mended as New mends it or refused with an alert saying
// why, the field then shows the plan's real name, and the detail comes
// back in place when the keyboard goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "EndToEnd/SessionTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Region;
using PlanNamesEndToEnd = e2e::SessionTest;

struct Area {
  int x, y, w, h;
};

// Pixels of the area that differ between the two pictures.
int differing(const platform::Image& a, const platform::Image& b, Area area) {
  if (a.width != b.width || a.height != b.height) return area.w * area.h;
  int n = 0;
  for (int y = std::max(0, area.y); y < std::min(a.height, area.y + area.h); ++y)
    for (int x = std::max(0, area.x); x < std::min(a.width, area.x + area.w); ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + static_cast<std::size_t>(x)) * 4;
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.pixels[at + c] - b.pixels[at + c]) > 24) {
          ++n;
          break;
        }
    }
  return n;
}

bool waitForPath(const fs::path& path, bool present = true) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (fs::exists(path) != present && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
  return fs::exists(path) == present;
}

class NamesSession {
 public:
  explicit NamesSession(e2e::Application& app) : m_app(app), m_window(std::to_string(app.window())) {}
  // Clicks the field, erases what it holds and types the text, then Return.
  bool retype(int x, int y, const std::string& text) {
    return m_app.xdotool({"mousemove", "--window", m_window, std::to_string(x), std::to_string(y), "click", "1"}) &&
           erase() && type(text) && key("Return");
  }
  // Erases the name being typed, wherever the click put the caret.
  bool erase() {
    return key("End") && m_app.xdotool({"key", "--window", m_window, "--repeat", "40", "BackSpace"});
  }
  bool type(const std::string& text) { return m_app.xdotool({"type", "--window", m_window, text}); }
  bool key(const std::string& name) { return m_app.xdotool({"key", "--window", m_window, name}); }
  // The picture at rest (the whole window, `area` among it).
  platform::Image settled(Area) {
    return m_app.screenshotWhenSettled([](const platform::Image&) { return true; });
  }
  // The picture at rest once `area` looks as in `like` (or, with `same`
  // false, no longer does); kept under `name` when it never does.
  platform::Image when(const platform::Image& like, Area area, bool same, const std::string& name) {
    const platform::Image shot = m_app.screenshotWhenSettled(
        [&](const platform::Image& image) { return (differing(image, like, area) < 20) == same; }, 1s, 60s);
    const bool ok = (differing(shot, like, area) < 20) == same;
    EXPECT_TRUE(ok) << name << " kept in " << m_app.keep(shot, name);
    if (ok && std::getenv("TESSARY_E2E_KEEP"))
      std::printf("screenshot %s kept in %s\n", name.c_str(), m_app.keep(shot, name).c_str());
    return shot;
  }

 private:
  e2e::Application& m_app;
  std::string m_window;
};

// The pad's projects panel: the selected plan's name field, and where the
// name's alert shows its OK.
constexpr Area kPadNameField{580, 24, 330, 36};
constexpr int kPadAlertOkX = 512, kPadAlertOkY = 404;

// The phone's list and plan detail: the name on the card and in the bar, the
// description, the Open button with the share buttons below the card, and
// where the name's alert shows its OK.
const Region kPhoneProjectsList{110, 75, 400, 50, 245, 245, 242, 6, 12000};
constexpr Area kPhoneCardName{12, 60, 264, 36}, kPhoneBarTitle{150, 0, 268, 44}, kPhoneBelowCard{0, 228, 280, 92};
constexpr int kPhoneNameX = 200, kPhoneNameY = 80, kPhoneDescriptionX = 420, kPhoneDescriptionY = 235;
constexpr int kPhoneAlertOkX = 284, kPhoneAlertOkY = 181;

TEST_F(PlanNamesEndToEnd, OnThePadPanelANameIsMendedAsNewDoesOrRefusedWithItsAlertAndTheFieldShowsThePlansName) {
  e2e::Application app(display);
  firstLaunch(app);
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "names_pad_projects"));
  NamesSession session(app);

  // "/" can't be in a file name: mended to "_", as New mends it.
  ASSERT_TRUE(session.retype(880, 42, "Loft/2"));
  ASSERT_TRUE(waitForPath(app.documents() / "Loft_2.tsy")) << app.keep(app.screenshot(), "names_pad_not_renamed");
  const platform::Image renamed = session.settled(kPadNameField);
  EXPECT_FALSE(e2e::shows(renamed, e2e::kAlertBox)) << "nothing to tell";
  EXPECT_EQ(app.title(), "Loft_2 \u2014 Tessary") << "the plan open was renamed";
  if (std::getenv("TESSARY_E2E_KEEP")) std::printf("kept %s\n", app.keep(renamed, "names_pad_renamed").c_str());

  // Another plan's name: its alert, then the field shows the plan's name.
  ASSERT_TRUE(session.retype(880, 42, "Studio"));
  waitForSettled(app, e2e::kAlertBox, "names_pad_name_taken");
  ASSERT_TRUE(click(app, kPadAlertOkX, kPadAlertOkY));
  waitForSettled(app, e2e::kAlertBox, "names_pad_alert_closed", false);
  session.when(renamed, kPadNameField, true, "names_pad_name_shown_again");
  EXPECT_TRUE(fs::is_directory(app.documents() / "Loft_2.tsy"));
  EXPECT_TRUE(fs::is_directory(app.documents() / "Studio.tsy"));
  quit(app);
}

TEST_F(PlanNamesEndToEnd, OnThePhoneDetailRenamesShowTheRealNameAndThePageComesBackWhenTheKeyboardGoes) {
  e2e::Application app(display);
  phoneFirstLaunch(app);
  waitForSettled(app, kPhoneProjectsList, "names_phone_projects");
  ASSERT_TRUE(click(app, 546, 99));  // the first row's detail
  waitForSettled(app, e2e::kPhoneDetail, "names_phone_detail");
  NamesSession session(app);
  const platform::Image rest = session.settled(kPhoneBelowCard);

  // The description: the page moves for the keyboard while it is typed,
  // and comes back with Open and the share buttons once it is entered.
  ASSERT_TRUE(click(app, kPhoneDescriptionX, kPhoneDescriptionY));
  session.when(rest, kPhoneBelowCard, false, "names_phone_description_editing");
  ASSERT_TRUE(session.type(" upstairs"));
  ASSERT_TRUE(session.key("Return"));
  session.when(rest, kPhoneBelowCard, true, "names_phone_description_entered");

  // The name, the same way.
  ASSERT_TRUE(click(app, kPhoneNameX, kPhoneNameY));
  session.when(rest, kPhoneBelowCard, false, "names_phone_name_editing");
  ASSERT_TRUE(session.erase());
  ASSERT_TRUE(session.type("Flat 2/3"));
  ASSERT_TRUE(session.key("Return"));
  EXPECT_TRUE(waitForPath(app.documents() / "Flat 2_3.tsy")) << "mended as New mends it";
  session.when(rest, kPhoneBelowCard, true, "names_phone_renamed");
  const platform::Image renamed = session.settled(kPhoneCardName);
  EXPECT_FALSE(e2e::shows(renamed, e2e::kPhoneAlertBox)) << "nothing to tell";
  EXPECT_GT(differing(renamed, rest, kPhoneCardName), 20) << "the new name on the card";

  // Another plan's name: its alert, then the card and the bar show the
  // plan's name again.
  ASSERT_TRUE(session.retype(kPhoneNameX, kPhoneNameY, "Studio"));
  waitForSettled(app, e2e::kPhoneAlertBox, "names_phone_name_taken");
  ASSERT_TRUE(click(app, kPhoneAlertOkX, kPhoneAlertOkY));
  waitForSettled(app, e2e::kPhoneAlertBox, "names_phone_alert_closed", false);
  session.when(renamed, kPhoneCardName, true, "names_phone_name_shown_again");
  EXPECT_LT(differing(app.screenshot(), renamed, kPhoneBarTitle), 20) << "the bar's title too";
  session.when(rest, kPhoneBelowCard, true, "names_phone_back_after_refusal");
  EXPECT_TRUE(fs::is_directory(app.documents() / "Flat 2_3.tsy"));
  quit(app);
}

}  // namespace
