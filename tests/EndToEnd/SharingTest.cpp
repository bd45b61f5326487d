// Sharing a plan by mail from the projects screens of the real application,
// on both layouts: the mail's sheet shows what was written into the outbox
// (no recipient, the subject, the attachments, the draft's path), takes the
// message the user types, and sending or closing it takes the sheet away
// with the archive and the PDF made for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "EndToEnd/SessionTest.h"
#include "Scene/PdfTestTools.h"
#include "support/MailText.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::Region;
using SharingEndToEnd = e2e::SessionTest;

// The phone's sheet: its grey ground below the rows.
const Region kPhoneMailSheet{0, 240, 568, 70, 243, 243, 243, 4, 35000};
// The phone's screens.
const Region kPhoneProjectsList{110, 75, 400, 50, 245, 245, 242, 6, 12000};

// The drafts in the outbox.
std::vector<std::string> outboxMails(const e2e::Application& app) {
  std::vector<std::string> mails;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(app.home() / "state" / "tessary" / "Outbox", ec))
    mails.push_back(testsupport::readFile(entry.path()));
  return mails;
}

// The folders the share made in the cache, once they are all gone or not.
std::vector<std::string> shareFolders(const e2e::Application& app, bool waitUntilGone) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  std::vector<std::string> names;
  do {
    names.clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(app.home() / ".cache" / "tessary", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("share-", 0) == 0 || name.rfind("pdf-", 0) == 0) names.push_back(name);
    }
    if (!waitUntilGone || names.empty()) break;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < end);
  return names;
}

// What the draft holds: the subject, no recipient, and the four attachments.
void expectTheSharedPlan(const std::string& mail, const std::string& pdfName) {
  EXPECT_NE(mail.find("Subject: My home plan, drawn with Tessary\r\n"), std::string::npos);
  EXPECT_EQ(mail.find("\r\nTo:"), std::string::npos) << "no recipient is filled in";
  for (const std::string& attachment :
       {std::string("ScreenShot2D.jpg"), std::string("ScreenShot3D.jpg"), pdfName})
    EXPECT_NE(mail.find("filename=\"" + attachment + "\""), std::string::npos) << attachment;
  EXPECT_NE(mail.find(".tsy\"\r\n"), std::string::npos) << "the zipped plan";
}

TEST_F(SharingEndToEnd, MailOnTheProjectsPanelShowsItsSheetTakesWhatIsTypedAndSendingItTakesItsFilesAway) {
  e2e::Application app(display);
  firstLaunch(app);
  // The projects button, a demo plan's thumbnail (the first), then Mail.
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects_for_mail"));
  clickAndSettle(app, 124, 150, "plan_selected_for_mail");
  ASSERT_TRUE(click(app, 624, 716));
  waitForSettled(app, e2e::kMailSheet, "mail_sheet");

  const auto mails = outboxMails(app);
  ASSERT_EQ(mails.size(), 1u);
  const std::string pdfPart = "Content-Type: application/pdf; name=\"";
  const std::size_t at = mails[0].find(pdfPart);
  ASSERT_NE(at, std::string::npos);
  const std::string name = mails[0].substr(at + pdfPart.size(), mails[0].find('"', at + pdfPart.size()) - at - pdfPart.size());
  EXPECT_NE(name.find(".pdf"), std::string::npos);
  EXPECT_NE(name, "plan.pdf") << "the large screen names the PDF after the plan";
  expectTheSharedPlan(mails[0], name);
  EXPECT_EQ(shareFolders(app, false).size(), 2u) << "the archive and the PDF, while the mail is open";

  // The message, prefilled, written over: a click in it, all of it
  // selected, a new text typed with a line of its own, a word mended.
  ASSERT_TRUE(click(app, 600, 300));
  ASSERT_TRUE(app.xdotool({"key", "--delay", "40", "ctrl+a"}));
  ASSERT_TRUE(app.xdotool({"type", "--delay", "40", "See the kitchen"}));
  ASSERT_TRUE(app.xdotool({"key", "--delay", "40", "Return"}));
  ASSERT_TRUE(app.xdotool({"type", "--delay", "40", "Love, Ana"}));
  ASSERT_TRUE(app.xdotool({"key", "--delay", "40", "Up", "Home", "Right", "Right", "Right", "Right", "Delete",
                           "Delete", "Delete"}));
  ASSERT_TRUE(app.xdotool({"type", "--delay", "40", "my"}));
  const platform::Image typed = app.screenshot();
  app.keep(typed, "mail_typed");
  // Send: the mail in the outbox holds the message; the sheet and the files go.
  ASSERT_TRUE(click(app, 54, 22));
  waitFor(app, e2e::kProjectsPanelOpen, "mail_sent");
  const auto sent = outboxMails(app);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(testsupport::mailBodyText(sent[0]), "See my kitchen<br>Love, Ana");
  EXPECT_TRUE(shareFolders(app, true).empty());
  quit(app);
}

// The window closed while the mail of a large plan is being made: the
// program ends soon and cleanly, the mail written whole or not at all, the
// plans as they were, nothing of the share left in the caches.
TEST_F(SharingEndToEnd, ClosingTheWindowWhileALargePlansMailIsMadeEndsTheProgramAndLeavesThePlansAsTheyWere) {
  e2e::Application app(display);
  firstLaunch(app);
  testsupport::TempDir received("tessary-received");
  ASSERT_NO_FATAL_FAILURE(handOverPackage(app, e2e::writeGridPlan(received.path(), "Estate", 40)));
  ASSERT_TRUE(waitForTitle(app, "Estate \u2014 Tessary")) << app.title() << "\n" << app.log();
  settledWhen(app, [](const platform::Image&) { return true; }, "estate_open_for_mail");
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects_for_mail_at_close"));
  // The plans as they are before the mail.
  std::map<fs::path, std::string> plans;
  for (const auto& entry : fs::directory_iterator(app.documents()))
    plans[entry.path()] = testsupport::readFile(entry.path() / "plan.data");
  ASSERT_GE(plans.size(), 2u);

  // Mail, for the open plan; the window closed once the mail's PDF is
  // begun, while its drawing (tens of seconds for this plan under the
  // sanitizers) is under way.
  ASSERT_TRUE(click(app, 624, 716));
  const auto pdfBegun = [&app] {
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(app.home() / ".cache" / "tessary", ec)) {
      if (folder.path().filename().string().rfind("pdf-", 0) != 0) continue;
      for (const auto& file : fs::directory_iterator(folder.path(), ec))
        if (file.path().extension() == ".pdf") return true;
    }
    return false;
  };
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (!pdfBegun() && outboxMails(app).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  ASSERT_FALSE(!pdfBegun() && outboxMails(app).empty()) << "no mail under way\n" << app.log();
  ASSERT_TRUE(app.close());
  const auto status = app.waitForExit(30s);
  ASSERT_TRUE(status.has_value()) << "still running after the close\n" << app.log();
  EXPECT_EQ(*status, 0) << app.log();

  const auto mails = outboxMails(app);
  ASSERT_LE(mails.size(), 1u);
  if (!mails.empty()) expectTheSharedPlan(mails[0], "Estate.pdf");
  for (const auto& [package, data] : plans)
    EXPECT_EQ(testsupport::readFile(package / "plan.data"), data) << package;
  EXPECT_TRUE(shareFolders(app, false).empty()) << "what the share made goes with it";
}

// A plan from outside with a room named with a noncharacter (U+FFFE),
// mailed from the projects panel: the panel is whole, the mail's PDF holds
// every room's label, that room's with U+FFFD in its place, and the plan's
// file keeps the name's bytes.
TEST_F(SharingEndToEnd, APlanWithANoncharacterInARoomNameIsMailedWithEveryLabelInItsPdf) {
  const std::string stored = "Room\xEF\xBF\xBE 2", drawn = "Room\xEF\xBF\xBD 2";
  e2e::Application app(display);
  firstLaunch(app);
  testsupport::TempDir received("tessary-received");
  const fs::path package = e2e::writeGridPlan(received.path(), "Cottage", 2);
  auto plan = e2e::savedPlan(package);
  ASSERT_TRUE(plan);
  plan->mutable_hrooms(1)->set_name(stored);
  testsupport::writeFile(package / "plan.data", serialization::serialize(*plan));
  ASSERT_NO_FATAL_FAILURE(handOverPackage(app, package));
  ASSERT_TRUE(waitForTitle(app, "Cottage \u2014 Tessary")) << app.title() << "\n" << app.log();
  settledWhen(app, [](const platform::Image&) { return true; }, "cottage_open");
  ASSERT_TRUE(clickUntil(app, 980, 44, e2e::kProjectsPanelOpen, "projects_for_cottage_mail"));
  ASSERT_TRUE(click(app, 624, 716));
  waitForSettled(app, e2e::kMailSheet, "cottage_mail_sheet");

  const auto mails = outboxMails(app);
  ASSERT_EQ(mails.size(), 1u) << app.log();
  const std::string pdf = testsupport::mailAttachment(mails[0], "Cottage.pdf");
  ASSERT_FALSE(pdf.empty()) << "no PDF in the mail";
  const fs::path file = received / "mailed.pdf";
  testsupport::writeFile(file, pdf);
  const std::string text = pdftest::run("pdftotext '" + file.string() + "' - 2>&1");
  for (const std::string& label : {std::string("Cottage"), std::string("Room 1"), drawn, std::string("Room 3"),
                                   std::string("Room 4")})
    EXPECT_NE(text.find(label), std::string::npos) << label << " not in the PDF:\n" << text;
  const auto kept = e2e::savedPlan(app.documents() / "Cottage.tsy");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->hrooms(1).name(), stored) << "the name keeps its bytes";
  quit(app);
}

TEST_F(SharingEndToEnd, OnAPhoneTheMailRisesOverTheProjectsScreenAndClosingItTakesItsFilesAway) {
  e2e::Application app(display);
  phoneFirstLaunch(app);
  waitForSettled(app, kPhoneProjectsList, "phone_projects");
  // The first plan's detail, then Mail in the row under the detail's card.
  ASSERT_TRUE(click(app, 546, 99));
  waitForSettled(app, e2e::kPhoneDetail, "phone_detail");
  ASSERT_TRUE(clickUntil(app, 60, 295, kPhoneMailSheet, "phone_mail_sheet"));

  const auto mails = outboxMails(app);
  ASSERT_EQ(mails.size(), 1u);
  expectTheSharedPlan(mails[0], "plan.pdf");
  EXPECT_EQ(shareFolders(app, false).size(), 2u);

  ASSERT_TRUE(click(app, 516, 20));
  waitFor(app, e2e::kPhoneDetail, "phone_mail_closed");
  EXPECT_TRUE(shareFolders(app, true).empty());
  quit(app);
}

}  // namespace
