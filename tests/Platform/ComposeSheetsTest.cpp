// The mail composer's sheet: the body is a text the user writes, prefilled
// with the message's own, and what the user wrote is what the outbox mail
// holds once the sheet is sent or closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/services/ComposeSheets.h"
#include "UiFixture.h"
#include "support/MailText.h"
#include "support/TempDir.h"

using platform::services::MailComposeResult;
using platform::services::MailComposeViewController;
using platform::services::MailComposer;

namespace {

// Each test gets its own outbox folder, so every mail file found there was written by a sheet
// built in this test.
class ComposeSheetsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The outbox is set after the UI setup and before any sheet exists, because a sheet writes its
    // mail as soon as it is shown.
    MailComposer::setOutboxFolder(outbox.path());
  }
  void TearDown() override {
    // Clearing the outbox before the UI teardown keeps this fixture's temporary folder from
    // staying the composer's outbox for later tests.
    MailComposer::setOutboxFolder(std::nullopt);
    UiTest::TearDown();
  }
  // A sheet for the message, shown over the window.
  std::shared_ptr<MailComposeViewController> sheet(std::string body, bool html) {
    auto sheet = std::make_shared<MailComposeViewController>();
    sheet->message().subject = "Feedback";
    sheet->message().body = std::move(body);
    sheet->message().bodyIsHTML = html;
    // Every call of the finished handler is recorded, so a case can check that it was told exactly
    // once and with which result.
    sheet->setFinished([this](MailComposeResult result, const std::string&) { results.push_back(result); });
    // Adding the sheet's view to the window shows it, and the loop checks for the mail file right
    // after this.
    window->addSubview(sheet->view());
    return sheet;
  }
  std::vector<std::filesystem::path> mails() const {
    std::vector<std::filesystem::path> found;
    // The directory order is unspecified, but the cases only use the count and the one entry.
    for (const auto& entry : std::filesystem::directory_iterator(outbox.path())) found.push_back(entry.path());
    return found;
  }

  testsupport::TempDir outbox;
  std::vector<MailComposeResult> results;
};

}  // namespace

TEST_F(ComposeSheetsTest, WhatTheUserWritesIsTheMailThatSendOrCloseLeavesInTheOutbox) {
  // `shown` is what the body view displays and `written` is the body read back from the outbox
  // file. For an untouched body they can differ: "Report\nABC123\n\n" is shown without its
  // trailing newlines but written with them. Typed text in an HTML sheet is expected escaped, with
  // `<br>` for each newline.
  struct Case {
    const char* name;
    std::string body;
    bool html;
    std::optional<std::string> typed;  // replaces the whole body when set
    bool send;
    std::string shown, written;
    MailComposeResult result;
  };
  const std::vector<Case> cases = {
      {"an empty body written and sent", "", false, "the list is hard to find", true, "",
       "The list is hard to find", MailComposeResult::Sent},
      {"a prefilled body kept, closed as a draft", "Report\nABC123\n\n", false, std::nullopt, false, "Report\nABC123",
       "Report\nABC123\n\n", MailComposeResult::Saved},
      {"an HTML body shown as text and kept as it was", "<p>Here is my plan.</p><p>Open it.</p>", true,
       std::nullopt, true, "Here is my plan.\nOpen it.", "<p>Here is my plan.</p><p>Open it.</p>",
       MailComposeResult::Sent},
      {"an HTML body rewritten goes out as HTML", "<p>Here is my plan.</p>", true, "see <this> & that\nbye", true,
       "Here is my plan.", "See &lt;this&gt; &amp; that<br>Bye", MailComposeResult::Sent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole loop, so each case clears the recorded results and the outbox
    // files itself.
    results.clear();
    for (const auto& mail : mails()) std::filesystem::remove(mail);
    auto shown = sheet(c.body, c.html);
    ASSERT_TRUE(shown->bodyView());
    EXPECT_EQ(shown->bodyView()->text(), c.shown);
    ASSERT_EQ(mails().size(), 1u) << "written as soon as it shows";
    if (c.typed) {
      // The body view must take focus before select-all and insert will replace its whole text.
      ASSERT_TRUE(shown->bodyView()->becomeFirstResponder());
      shown->bodyView()->selectAll();
      shown->bodyView()->insertText(*c.typed);
    }
    (c.send ? shown->sendButton() : shown->closeButton())->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], c.result);
    ASSERT_EQ(mails().size(), 1u) << "the same mail, written again";
    // The mail after sending or closing is the same file the sheet wrote when shown, rewritten
    // rather than added to.
    EXPECT_EQ(mails()[0], shown->writtenFile());
    EXPECT_EQ(testsupport::mailBodyText(testsupport::readFile(mails()[0])), c.written);
    // A second close on a finished sheet must not call the handler again.
    shown->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(results.size(), 1u) << "told once";
    // The view is removed so that the next case's sheet is the only one in the window.
    shown->view()->removeFromSuperview();
  }
}
