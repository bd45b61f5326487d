// PDF export, the developer tools, and sharing a plan by mail and to the
// social networks.
#include <unzip.h>

#include <array>
#include <thread>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Library/CairoPdfPageWriter.h"
#include "Library/DebugPDFViewController.h"
#include "Library/PdfTitleLayout.h"
#include "Library/PlanSharing.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/Localization.h"
#include "Platform/services/ComposeSheets.h"
#include "Platform/services/MailComposer.h"
#include "Platform/ui/Window.h"
#include "ProjectFixture.h"
#include "support/LeftFolder.h"
#include "support/Noncharacters.h"

namespace {

namespace fs = std::filesystem;
using platform::services::MailComposer;
using platform::services::SocialComposer;

// Runs a shell command and returns everything it printed on standard output, read in 4096-byte
// chunks until fread returns 0. The exit status is dropped, so a missing tool gives an empty
// string and the callers' find() checks fail instead of the run stopping. The commands send stderr
// to /dev/null themselves, so only stdout text is searched.
std::string run(const std::string& command) {
  std::string out;
  // When popen cannot start the shell it returns null and the empty string comes back.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    // pclose waits for the child to exit, so the whole output has been read before returning.
    pclose(pipe);
  }
  return out;
}

// Wraps a path in single quotes so the shell treats temporary paths with spaces as one argument.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Entry names of a zip with their compression method.
std::vector<std::pair<std::string, int>> zipEntries(const fs::path& zip) {
  std::vector<std::pair<std::string, int>> entries;
  // unzOpen64 gives null for a missing file or one that is not a zip; the list then stays empty,
  // and comparing it with the expected entries fails.
  unzFile file = unzOpen64(zip.c_str());
  if (!file) return entries;
  // The loop stops on the first status other than UNZ_OK, which includes the end-of-list status
  // after the last entry.
  for (int status = unzGoToFirstFile(file); status == UNZ_OK; status = unzGoToNextFile(file)) {
    unz_file_info64 info{};
    char name[256];
    // Only the name is wanted, so the extra-field and comment buffers are passed as null with zero
    // size.
    unzGetCurrentFileInfo64(file, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    entries.emplace_back(name, static_cast<int>(info.compression_method));
  }
  unzClose(file);
  // Sorting by name, then by method, makes the result independent of the order the archive stores
  // its entries in.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Lists only the folder's direct children, in no set order. The error_code overload makes a
// missing folder yield an empty list instead of throwing.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) files.push_back(e.path());
  return files;
}

// Each case starts with one saved plan named "Kitchen", selected on a launched projects screen,
// with mail and social output going to temporary folders.
class PlanSharingTest : public librarytest::ProjectTest {
 protected:
  // The base SetUp runs first, so that defaults(), documents and the screen exist before they are
  // used here.
  void SetUp() override {
    librarytest::ProjectTest::SetUp();
    // The outbox and journal overrides, plus the available mail account, let each case read what a
    // share wrote without reaching any real mail or social service.
    MailComposer::setOutboxFolder(outbox.path());
    MailComposer::setMailAccountAvailable(true);
    SocialComposer::setJournalFolder(social.path());
    defaults().setBool(true, settings::kFirstTimeLaunch);
    // Opened and saved in their own block, so the document with its 64x48 previews is written and
    // released before launch() reads the library.
    const fs::path kitchen = makePlan(documents.path(), "Kitchen", 2);
    {
      auto doc = librarytest::opened(kitchen);
      doc->setPreview2D(librarytest::twoTone(64, 48));
      doc->setPreview3D(librarytest::twoTone(64, 48));
      // A fatal failure here ends SetUp, and the test body does not run against a half-built plan.
      ASSERT_TRUE(librarytest::save(*doc, platform::SaveOperation::ForOverwriting));
    }
    launch();
    screen->setSelectedPlan(indexOf("Kitchen"));
  }
  // The sharer goes first, so an open composer and its files are removed while the screen still
  // exists. Passing nullopt clears each override before the base tears the project down.
  void TearDown() override {
    sharing.reset();
    if (window) window->setHidden(true);
    window.reset();
    MailComposer::setOutboxFolder(std::nullopt);
    MailComposer::setMailAccountAvailable(std::nullopt);
    SocialComposer::setJournalFolder(std::nullopt);
    librarytest::ProjectTest::TearDown();
  }
  // Runs the mail share until its composer shows: the export on the global
  // queue, the mail on the main queue.
  void shareByMail(ShareIdiom idiom) {
    // A new sharer is made for each share, so a later call drops the previous sharer along with
    // anything it still held.
    sharing = std::make_unique<PlanSharing>(screen, idiom);
    sharing->share_mail(screen->getSelectedPlanDocument());
    // The export runs off the main queue, so the indicator must already be up when share_mail
    // returns.
    EXPECT_TRUE(screen->loadingIndicator().isShown());
    while (sharing->isSharing()) platform::RunLoop::main().runPending();
    // The paths and whether they existed are captured while the composer is open, since closing it
    // deletes both files. Later checks compare against these values.
    zipDuringShare = sharing->zipUrl();
    pdfDuringShare = sharing->pdfUrl();
    zipExisted = zipDuringShare && fs::exists(*zipDuringShare);
    pdfExisted = pdfDuringShare && fs::exists(*pdfDuringShare);
  }
  // The close button of the composer on screen.
  void closeMail() {
    // An ASSERT inside a void helper only leaves the helper, so the calling case carries on after
    // a failure.
    ASSERT_TRUE(sharing->composer());
    sharing->composer()->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  // Puts the projects screen on a shown window, as the application does.
  void showOnWindow() {
    // The screen is the root of a new key window, so presentations and superview checks see a real
    // view hierarchy.
    window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
  }
  // PDFs left in the caches folder.
  int pdfsLeft() const {
    // Every export gets a folder of its own under caches, so each subfolder that holds Kitchen.pdf
    // adds 1 (the bool converts to 0 or 1).
    int pdfs = 0;
    for (const auto& folder : filesIn(caches.path())) pdfs += fs::exists(folder / "Kitchen.pdf");
    return pdfs;
  }
  // Names come in recorded order, so back() is the latest event.
  std::vector<std::string> eventNames() const {
    std::vector<std::string> names;
    for (const auto& e : platform::services::Journal::shared().events()) names.push_back(e.name);
    return names;
  }
  // The share wrote no mail and told the user why; the alert closes.
  void expectNoMailAndTold(const std::string& messageKey) {
    // The share is logged before it fails, so the latest event is still "Send Mail".
    EXPECT_EQ(eventNames().back(), "Send Mail");
    EXPECT_FALSE(sharing->composer());
    EXPECT_TRUE(filesIn(outbox.path()).empty()) << "no mail written";
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->alertTitle(), "Plan not shared");
    EXPECT_EQ(topAlert()->message(), platform::localizedString(messageKey));
    // Taps Ok and expects the alert gone, so the next loop iteration starts with no alert on
    // screen.
    EXPECT_TRUE(choose("Ok"));
    EXPECT_FALSE(topAlert());
  }
  // Reads the "nbRoom" attribute of the latest journal event. It returns -1 when there are no
  // events, when the event has no attributes, or when the key is missing. std::get throws if the
  // value is not an int64.
  std::int64_t lastRoomCount() const {
    const auto events = platform::services::Journal::shared().events();
    if (events.empty() || !events.back().attributes) return -1;
    const auto& attributes = *events.back().attributes;
    const auto it = attributes.find("nbRoom");
    return it == attributes.end() ? -1 : std::get<std::int64_t>(it->second);
  }

  // Per-fixture temporary folders; SetUp points the mail outbox and the social journal at them.
  testsupport::TempDir outbox{"tessary-outbox"};
  testsupport::TempDir social{"tessary-social"};
  std::unique_ptr<PlanSharing> sharing;
  std::shared_ptr<ui::Window> window;
  // Set by shareByMail while the composer is still open, so checks made after closing can prove
  // those files were deleted.
  std::optional<fs::path> zipDuringShare, pdfDuringShare;
  bool zipExisted = false, pdfExisted = false;
};

TEST_F(PlanSharingTest, TheExportDrawsOnePageNamedAfterThePlanInAFolderOfItsOwn) {
  // Two exports in a row check that each gets its own folder; the filename is still the plan's
  // name.
  const fs::path first = screen->exportPDF(false);
  const fs::path second = screen->exportPDF(false);
  EXPECT_EQ(first.filename(), "Kitchen.pdf");
  EXPECT_NE(first.parent_path(), second.parent_path());
  // The renderer records the flag passed to each export, so two false entries mean two non-debug
  // drawings.
  EXPECT_EQ(renderer->exports, (std::vector<bool>{false, false}));
  EXPECT_EQ(exportVault.land_surveyor().walls().size(), 0u) << "the export model is closed again";
  std::string info = run("pdfinfo " + quoted(first) + " 2>/dev/null");
  // Removing every space turns pdfinfo's padded "Pages:   1" into "Pages:1" and "612 x 792" into
  // "612x792". The checks then do not depend on column alignment.
  std::erase(info, ' ');
  EXPECT_NE(info.find("Pages:1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("612x792"), std::string::npos) << info;
  // pdftotext with "-" writes the text to stdout; the plan's name must be drawn on the page.
  EXPECT_NE(run("pdftotext " + quoted(first) + " - 2>/dev/null").find("Kitchen"), std::string::npos);

  // With no plan selected, nothing is exported and the path comes back empty.
  screen->setSelectedPlan(-1);
  EXPECT_EQ(screen->exportPDF(false), "");
}

TEST_F(PlanSharingTest, AMailHoldsScreenshotsPdfAndTheZippedPackageAndItsFilesGoWhenItCloses) {
  shareByMail(ShareIdiom::Pad);
  // By now isSharing is false, so the indicator must be down again.
  EXPECT_FALSE(screen->loadingIndicator().isShown());
  ASSERT_FALSE(eventNames().empty());
  EXPECT_EQ(eventNames().back(), "Send Mail");
  EXPECT_EQ(lastRoomCount(), 0);

  const fs::path mail = sharing->lastMail();
  ASSERT_TRUE(fs::exists(mail));
  // The Python script parses the written mail. It prints the subject, then "filename content-type
  // decoded-length" for each attachment, and saves the decoded .tsy payload as received.zip for
  // zipEntries.
  const std::string parsed = run(
      "python3 -c \"import email,sys\n"
      "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
      "print(m['Subject'])\n"
      "for p in m.walk():\n"
      "  n=p.get_filename()\n"
      "  if n: print(n, p.get_content_type(), len(p.get_payload(decode=True)))\n"
      "  if n and n.endswith('.tsy'): open(sys.argv[2],'wb').write(p.get_payload(decode=True))\n"
      "\" " + quoted(mail) + " " + quoted(outbox / "received.zip"));
  EXPECT_NE(parsed.find(platform::localizedString("EmailSharingWithTessary3D")), std::string::npos) << parsed;
  // Only the "name type" prefix is searched for, so the printed byte lengths do not matter.
  for (const char* line : {"ScreenShot2D.jpg image/jpeg", "ScreenShot3D.jpg image/jpeg",
                           "Kitchen.pdf application/pdf", "Kitchen.tsy application/tsy"})
    EXPECT_NE(parsed.find(line), std::string::npos) << line << "\n" << parsed;
  // The .tsy attachment is a zip holding four plan entries, all deflated. zipEntries sorts them,
  // so this order is alphabetical.
  EXPECT_EQ(zipEntries(outbox / "received.zip"),
            (std::vector<std::pair<std::string, int>>{
                {"plan.data", Z_DEFLATED}, {"plan.metadata", Z_DEFLATED},
                {"plan.screenshot2D", Z_DEFLATED}, {"plan.screenshot3D", Z_DEFLATED}}));

  // The sheet shows what was written, and where.
  ASSERT_TRUE(sharing->composer());
  // The sheet shows label and value pairs; the last one is the path of the draft written to the
  // outbox.
  const auto rows = sharing->composer()->rows();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {platform::localizedString("MailSheetTo"), ""},
      {platform::localizedString("MailSheetSubject"), platform::localizedString("EmailSharingWithTessary3D")},
      {platform::localizedString("MailSheetAttachments"),
       "ScreenShot2D.jpg  (image/jpeg)\nScreenShot3D.jpg  (image/jpeg)\nKitchen.pdf  (application/pdf)\n"
       "Kitchen.tsy  (application/tsy)"},
      {platform::localizedString("MailSheetBody"),
       "Here is the plan of my home, drawn with Tessary.\nOpen the attached .tsy file with Tessary to see it in 3D."},
      {platform::localizedString("MailSheetOutbox"), mail.string()}};
  EXPECT_EQ(rows, expected);

  // The export ran on another queue, but the renderer must have drawn only on the main thread.
  EXPECT_FALSE(renderer->exportedOffMain) << "the renderer draws on the main thread only";
  EXPECT_TRUE(zipExisted);
  EXPECT_TRUE(pdfExisted);
  closeMail();
  ASSERT_TRUE(zipDuringShare);
  EXPECT_FALSE(fs::exists(*zipDuringShare)) << "the archive goes when the mail closes";
  // The archive's folder is removed along with the archive.
  EXPECT_FALSE(fs::exists(zipDuringShare->parent_path()));
  EXPECT_FALSE(sharing->composer());
  EXPECT_EQ(pdfsLeft(), 0) << "the PDF made for the mail goes with it";
  // No folder made for the share is left in caches at all.
  EXPECT_TRUE(filesIn(caches.path()).empty());
  EXPECT_TRUE(fs::exists(mail)) << "the draft stays in the outbox";
}

// The application ends while the mail's PDF is being made: the work gives
// up, the close waits for it (serving the main loop it waits on), and
// neither a mail nor a PDF is left.
TEST_F(PlanSharingTest, TheEndOfTheApplicationDuringAMailWritesNoMailAndWaitsForTheWorkToEnd) {
  // Calls share_mail directly rather than through shareByMail, so the loop is not pumped and the
  // export stays waiting.
  sharing = std::make_unique<PlanSharing>(screen, ShareIdiom::Pad);
  sharing->share_mail(screen->getSelectedPlanDocument());
  // The share registers exactly one background job with the screen.
  ASSERT_EQ(screen->backgroundJobs()->count(), 1u);
  // The work waits for the main loop to draw the plan into its PDF.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (platform::RunLoop::main().pendingTasks() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GT(platform::RunLoop::main().pendingTasks(), 0u);

  // Ending the jobs returns only once the count is zero. The main-loop draw it was waiting on
  // never runs, as the empty renderer record shows.
  screen->endBackgroundJobs();
  EXPECT_EQ(screen->backgroundJobs()->count(), 0u);
  EXPECT_TRUE(renderer->exports.empty()) << "nothing drawn once the application ends";
  // Runs whatever the ended work left queued, so the checks below see its final effect.
  settle();
  EXPECT_TRUE(filesIn(outbox.path()).empty()) << "no mail written";
  EXPECT_FALSE(sharing->composer());
  EXPECT_EQ(pdfsLeft(), 0);

  // Nothing more is shared from then on.
  sharing->share_mail(screen->getSelectedPlanDocument());
  screen->endBackgroundJobs();
  settle();
  EXPECT_TRUE(filesIn(outbox.path()).empty());
  EXPECT_EQ(pdfsLeft(), 0);
}

TEST_F(PlanSharingTest, ThePhoneAttachesPlanPdfAndWithoutAccountOnlyTheAlertShows) {
  shareByMail(ShareIdiom::Phone);
  // The phone names the PDF attachment plan.pdf, where the pad uses the plan's own name.
  EXPECT_NE(testsupport::readFile(sharing->lastMail()).find("filename=\"plan.pdf\""), std::string::npos);
  closeMail();
  settle();

  // Emptying the outbox lets the next check require it to stay empty.
  for (const auto& f : filesIn(outbox.path())) fs::remove(f);
  MailComposer::setMailAccountAvailable(false);
  // The export count is taken before the share, so exactly one new drawing can be expected without
  // an account.
  const std::size_t exports = renderer->exports.size();
  shareByMail(ShareIdiom::Pad);
  EXPECT_EQ(eventNames().back(), "Send Mail") << "logged even without an account";
  ASSERT_TRUE(topAlert());
  // Without an account the alert uses the MailAccount title, not the "Plan not shared" one.
  EXPECT_EQ(topAlert()->alertTitle(), platform::localizedString("MailAccount"));
  EXPECT_FALSE(sharing->composer());
  EXPECT_TRUE(filesIn(outbox.path()).empty());
  EXPECT_EQ(renderer->exports.size(), exports + 1) << "the PDF was still drawn";
  EXPECT_EQ(pdfsLeft(), 0) << "and went, no mail needing it";
}

// The plan can't be packed: no mail goes out as if it held the plan, and the
// user is told.
TEST_F(PlanSharingTest, WithoutAWritableCacheFolderNoMailIsWrittenAndTheUserIsTold) {
  // A file where the folder should be: refused to root too.
  testsupport::writeFile(caches / "tessary", "not a folder");
  // Points the screen's caches at that file, so making the share and PDF folders fails for both
  // idioms.
  screen->setCachesRoot(caches / "tessary");
  for (ShareIdiom idiom : {ShareIdiom::Pad, ShareIdiom::Phone}) {
    shareByMail(idiom);
    // No archive path exists, because packing never succeeded.
    EXPECT_FALSE(sharing->zipUrl());
    expectNoMailAndTold("ShareFailedMessage");
  }
  // The file's content is unchanged, so the share did not replace it with a folder.
  EXPECT_EQ(testsupport::readFile(caches / "tessary"), "not a folder");
}

// The page is drawn but its file can't be completed (cairo failed on the
// way, the disk filled up).
class UnfinishedPdfWriter : public CairoPdfPageWriter {
 public:
  // The base still finishes the document, so whatever cairo wrote reaches disk while the caller is
  // told it failed. This exercises removal of a written but unusable PDF.
  bool pdf_end_document() override {
    CairoPdfPageWriter::pdf_end_document();
    return false;
  }
};

// A PDF whose drawing failed: no mail goes out as if it held the drawing,
// nothing made for the share is left, and the user is told.
TEST_F(PlanSharingTest, APdfWhoseDrawingFailedIsNotMailedAndTheUserIsTold) {
  // Every later export on this screen goes through the failing writer.
  screen->setPdfPageWriter(std::make_shared<UnfinishedPdfWriter>());
  for (ShareIdiom idiom : {ShareIdiom::Pad, ShareIdiom::Phone}) {
    shareByMail(idiom);
    // The count builds up over the loop: 1 after the pad share, 2 after the phone share, one
    // drawing per share.
    EXPECT_EQ(renderer->exports.size(), idiom == ShareIdiom::Pad ? 1u : 2u) << "the drawing was made";
    EXPECT_TRUE(filesIn(caches.path()).empty()) << "neither the PDF nor the archive is left";
    expectNoMailAndTold("SharePdfFailedMessage");
  }
  // Nor is a failed drawing shown as the plan's PDF.
  EXPECT_EQ(screen->exportPDF(false), "");
}

// A plan named with a noncharacter: its title shows U+FFFD in that place
// and the page under it is whole.
TEST(CairoPdfPageWriter, ATitleWithANoncharacterShowsAsReplacementAndThePageIsWhole) {
  // Each case pairs the stored name given to drawPdfTitle with the text expected on the page;
  // SCOPED_TRACE tags failures with the expected text.
  for (const auto& k : testsupport::noncharacterNames()) {
    SCOPED_TRACE(k.drawn);
    testsupport::TempDir dir;
    const fs::path pdf = dir / "plan.pdf";
    CairoPdfPageWriter writer;
    ASSERT_TRUE(writer.pdf_begin_document(pdf.string()));
    writer.pdf_begin_page();
    // The title is centred at x 306 near the top, and "Scale" is drawn at y 700, well below it.
    library::drawPdfTitle(writer, k.stored, 306, 20);
    writer.pdf_draw_page_text("Scale", 50, 700, false, 12);
    // A title that broke the writer would make pdf_end_document return false here.
    ASSERT_TRUE(writer.pdf_end_document()) << "the drawing failed";
    const std::string text = run("pdftotext " + quoted(pdf) + " - 2>/dev/null");
    std::vector<std::string> words = {"Scale"};
    std::istringstream name(k.drawn);
    // The expected name is split into words, because pdftotext may lay out the spacing between
    // words differently.
    for (std::string word; name >> word;) words.push_back(word);
    // Finding "Scale" shows the page went on being drawn after the title.
    for (const std::string& word : words)
      EXPECT_NE(text.find(word), std::string::npos) << word << " not in:\n" << text;
  }
}

TEST_F(PlanSharingTest, ThePhoneComposerRisesOverTheProjectsScreenAndSlidesDownWhenClosed) {
  showOnWindow();
  const ui::Rect bounds = screen->view()->bounds();
  shareByMail(ShareIdiom::Phone);
  // On the phone, the mail controller is the composer, embedded as a subview of the projects
  // screen rather than presented.
  const auto composer = sharing->mailController();
  ASSERT_TRUE(composer);
  EXPECT_EQ(sharing->composer(), composer);
  EXPECT_EQ(composer->view()->superview(), screen->view().get());
  // Before closing, the composer fills the screen's bounds from the origin.
  EXPECT_EQ(composer->view()->frame(), (ui::Rect{0, 0, bounds.width(), bounds.height()})) << "risen to the top";
  EXPECT_EQ(composer->rows().back().second, sharing->lastMail().string());

  closeMail();
  // Closing moves the frame down by one full height at once, then removal waits for the slide to
  // end.
  EXPECT_EQ(composer->view()->frame(), (ui::Rect{0, bounds.height(), bounds.width(), bounds.height()}));
  // The archive is deleted when the slide starts, not when it ends.
  EXPECT_FALSE(fs::exists(*zipDuringShare)) << "the archive goes as the slide starts";
  // After 0.4 seconds the view is still attached and the same controller is kept.
  loop.advance(0.4);
  EXPECT_EQ(composer->view()->superview(), screen->view().get()) << "still sliding";
  EXPECT_EQ(sharing->mailController(), composer);
  // By 0.6 seconds in total the view is removed and replaced by a new controller whose view is not
  // yet loaded.
  loop.advance(0.2);
  EXPECT_FALSE(composer->view()->superview());
  ASSERT_TRUE(sharing->mailController());
  EXPECT_NE(sharing->mailController(), composer) << "a fresh composer waits for the next mail";
  EXPECT_FALSE(sharing->mailController()->isViewLoaded());
}

TEST_F(PlanSharingTest, ThePadPresentsTheMailOverItsWindowAndDismissesItWhenClosed) {
  showOnWindow();
  shareByMail(ShareIdiom::Pad);
  const auto composer = sharing->composer();
  ASSERT_TRUE(composer);
  // On the pad, the window's root presents the composer, so its view sits directly in the window.
  EXPECT_EQ(composer->presentingViewController(), screen.get()) << "the window's root presents it";
  EXPECT_EQ(composer->view()->superview(), window.get());
  // The pad has no embedded mail controller.
  EXPECT_FALSE(sharing->mailController()) << "the phone's composer only";
  closeMail();
  EXPECT_FALSE(screen->presentedViewController());
  EXPECT_FALSE(composer->view()->superview());
  EXPECT_FALSE(fs::exists(*zipDuringShare));
  EXPECT_FALSE(fs::exists(*pdfDuringShare));
}

TEST_F(PlanSharingTest, AMailStillOpenWhenTheSharerGoesTakesItsSheetAndFilesAlong) {
  showOnWindow();
  // Covers both idioms. Each pass's shareByMail replaces the sharer that the previous pass reset.
  for (ShareIdiom idiom : {ShareIdiom::Pad, ShareIdiom::Phone}) {
    shareByMail(idiom);
    ASSERT_TRUE(zipExisted && pdfExisted);
    // The sheet's view is kept before the reset, so it can still be checked after the sharer is
    // gone.
    const auto sheet = sharing->composer()->view();
    // Destroying the sharer with the mail open must detach the sheet, end any presentation and
    // delete both files.
    sharing.reset();
    EXPECT_FALSE(sheet->superview()) << "a sheet nobody can close";
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_FALSE(fs::exists(*zipDuringShare));
    EXPECT_FALSE(fs::exists(*pdfDuringShare));
  }
}

TEST_F(PlanSharingTest, SocialPostsShowOnTheirSheetsAndAreJournaledWithTheirImagesAndEvents) {
  sharing = std::make_unique<PlanSharing>(screen, ShareIdiom::Pad);
  auto doc = screen->getSelectedPlanDocument();
  // Taps the sheet's close button and expects the presentation gone, so the next share can present
  // again.
  auto closeSheet = [&] {
    ASSERT_TRUE(sharing->socialSheet());
    sharing->socialSheet()->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->presentedViewController());
  };
  sharing->share_twitter(doc);
  // On the pad the Twitter share is logged as "Twitter"; the phone case below logs "Share
  // Twitter".
  EXPECT_EQ(eventNames().back(), "Twitter");
  ASSERT_TRUE(sharing->socialSheet());
  EXPECT_EQ(sharing->socialSheet()->presentingViewController(), screen.get());
  EXPECT_EQ(sharing->socialSheet()->titleLabel()->text(), "Twitter");
  const auto rows = sharing->socialSheet()->rows();
  // Three rows: the message, the product web address, and the journal file the post is appended
  // to.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].second, platform::localizedString("SocialDefaultMessage"));
  EXPECT_EQ(rows[1].second, PlanSharing::productWebAddress());
  EXPECT_EQ(rows[2].second, (social / "posts.jsonl").string());
  closeSheet();
  sharing->share_facebook(doc);
  EXPECT_EQ(eventNames().back(), "Share Facebook");
  // The pad uses a separate default message for Facebook.
  EXPECT_EQ(sharing->socialSheet()->rows()[0].second, platform::localizedString("SocialFacebookDefaultMessage"));
  closeSheet();
  // Only the Facebook share records a completed action.
  EXPECT_EQ(neighbours->completedActions, (std::vector<std::string>{"Facebook sharing"}));
  // Availability is restored right after the call, so the switch affects only this share.
  SocialComposer::setAvailable("SinaWeibo", false);
  sharing->share_sina_weibo(doc);
  SocialComposer::setAvailable("SinaWeibo", true);
  EXPECT_EQ(eventNames().back(), "Share sina weibo") << "logged even when the service is not offered";
  EXPECT_FALSE(screen->presentedViewController()) << "no sheet for a service not offered";

  // Each line of posts.jsonl is one post. The Weibo share presented nothing and wrote no line, so
  // two lines remain.
  std::ifstream journal(social / "posts.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(journal, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"service\":\"Twitter\""), std::string::npos);
  // The check looks for the end of the images array; the last image name ends in -1.jpg for
  // Twitter and -2.jpg for Facebook.
  EXPECT_NE(lines[0].find("-1.jpg\"]"), std::string::npos) << "Twitter gets the 3D screenshot only";
  EXPECT_NE(lines[1].find("-2.jpg\"]"), std::string::npos) << "Facebook gets both";
  EXPECT_NE(lines[1].find(PlanSharing::productWebAddress()), std::string::npos);
  EXPECT_NE(PlanSharing::productWebAddress().find(".example/"), std::string::npos) << "a reserved name";

  auto phone = std::make_unique<PlanSharing>(screen, ShareIdiom::Phone);
  phone->share_twitter(doc);
  EXPECT_EQ(eventNames().back(), "Share Twitter");
  // The phone sheet is closed through close() directly rather than its button.
  phone->socialSheet()->close();
  phone->share_facebook(doc);
  // On the phone, Facebook uses the general default message rather than the Facebook one.
  EXPECT_EQ(phone->socialSheet()->rows()[0].second, platform::localizedString("SocialDefaultMessage"));
  EXPECT_EQ(neighbours->completedActions.size(), 1u) << "only the large screen reports the Facebook share";
}

TEST_F(PlanSharingTest, ANullOrUnsavedDocumentSharesNothing) {
  sharing = std::make_unique<PlanSharing>(screen, ShareIdiom::Pad);
  // The count is taken before the attempts, so any event logged by a refused share would show.
  const auto before = eventNames().size();
  sharing->share_mail(nullptr);
  // The document points at a file that was never written, so it counts as unsaved.
  sharing->share_mail(std::make_shared<PlanDocument>(documents / "Never written.tsy"));
  sharing->share_facebook(nullptr);
  EXPECT_FALSE(sharing->isSharing());
  EXPECT_FALSE(screen->loadingIndicator().isShown());
  EXPECT_EQ(eventNames().size(), before);
}

TEST_F(PlanSharingTest, TheDebugScreenShowsThePdfAndMailsIt) {
  auto debug = std::make_shared<DebugPDFViewController>();
  // Loads the controller's view before the screen is given the controller.
  debug->view();
  screen->setDebugPDFViewController(debug);
  screen->debugPDF();
  // The debug export passes true to the renderer, unlike the mail and plain exports.
  EXPECT_EQ(renderer->exports.back(), true);
  EXPECT_FALSE(debug->view()->isHidden());
  EXPECT_EQ(fs::path(debug->path()).filename(), "Kitchen.pdf");
  EXPECT_EQ(debug->webView()->label()->text(), "Kitchen.pdf (1 page)");
  // The page itself is on screen: white, with the rule under the title.
  const auto shown = debug->webView()->page()->image().pixels();
  ASSERT_TRUE(shown);
  auto grey = [&](int x, int y) {
    const std::uint8_t* p = &shown->pixels[(std::size_t(y) * std::size_t(shown->width) + std::size_t(x)) * 4];
    return (p[0] + p[1] + p[2]) / 3;
  };
  // The rule's row scales 40 of the page's 792 height to the image: a 1584-pixel-high image gives
  // row 80.
  const int rule = int(40.0 / 792 * shown->height);
  // Taking the darkest of the rows just above, on and below allows for rounding in that scaling.
  EXPECT_LT(std::min({grey(shown->width / 2, rule - 1), grey(shown->width / 2, rule), grey(shown->width / 2, rule + 1)}), 128);
  // A point 40 pixels below the middle must be light paper.
  EXPECT_GT(grey(shown->width / 2, shown->height / 2 + 40), 200) << "paper elsewhere";

  // The bare viewer shows the same page over the screen.
  const std::size_t before = screen->view()->subviews().size();
  // The bare viewer is added as exactly one new subview of the screen, at a fixed frame.
  screen->showPDFFile(debug->path());
  ASSERT_EQ(screen->view()->subviews().size(), before + 1);
  auto viewer = std::dynamic_pointer_cast<PdfPreviewView>(screen->view()->subviews().back());
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->frame(), (ui::Rect{300, 0, 480, 720}));
  EXPECT_EQ(viewer->pageCount(), 1);
  EXPECT_TRUE(viewer->page()->image().pixels());

  MailComposer::setMailAccountAvailable(false);
  // Without an account, the debug screen shows the CantSendMail alert and keeps no composer.
  debug->sendMail();
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->message(), platform::localizedString("CantSendMail"));
  EXPECT_FALSE(debug->composer());

  // On the window, as the application lays the screen over the plan view:
  // the mail shows on its sheet until the user closes it.
  MailComposer::setMailAccountAvailable(true);
  showOnWindow();
  // The debug view is laid over the screen's view, so sendMail finds a window to present on.
  screen->view()->addSubview(debug->view());
  debug->sendMail();
  ASSERT_TRUE(debug->composer());
  // The composer writes its file at once, before the sheet is shown.
  const std::string mail = testsupport::readFile(debug->composer()->writtenFile());
  EXPECT_NE(mail.find("Subject: Kitchen.pdf"), std::string::npos);
  EXPECT_NE(mail.find("application/pdf; name=\"Kitchen.pdf\""), std::string::npos);
  // The sheet is presented on a later main-loop turn, so the loop is settled before the presented
  // controller is looked up.
  settle();
  auto sheet = std::dynamic_pointer_cast<platform::services::MailComposeViewController>(screen->presentedViewController());
  ASSERT_TRUE(sheet) << "the mail is on screen";
  ASSERT_TRUE(sheet->viewIfLoaded());
  EXPECT_EQ(sheet->viewIfLoaded()->window(), window.get());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {platform::localizedString("MailSheetTo"), ""},
      {platform::localizedString("MailSheetSubject"), "Kitchen.pdf"},
      {platform::localizedString("MailSheetAttachments"), "Kitchen.pdf  (application/pdf)"},
      {platform::localizedString("MailSheetBody"), ""},
      {platform::localizedString("MailSheetOutbox"), sheet->writtenFile().string()}};
  EXPECT_EQ(sheet->rows(), expected);
  // Closing dismisses the sheet, takes its view off the window and clears the debug screen's
  // composer.
  sheet->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(screen->presentedViewController(), nullptr) << "closed";
  EXPECT_FALSE(sheet->viewIfLoaded()->window());
  EXPECT_FALSE(debug->composer());
  debug->close();
  EXPECT_TRUE(debug->view()->isHidden());
}

TEST_F(PlanSharingTest, TheDebugImportReadsOnlyAPlainNameInTheBundleTestFolder) {
  testsupport::TempDir bundle{"tessary-bundle"};
  // Data/test is where import looks for the text file; secret.txt sits outside it at the bundle
  // root.
  fs::create_directories(bundle / "Data" / "test");
  testsupport::writeFile(bundle / "Data" / "test" / "square.txt",
                         "id: 1 version: 2 name: \"square\" description: \"text\"\n");
  testsupport::writeFile(bundle / "secret.txt", "id: 1 version: 2 name: \"secret\" description: \"x\"\n");
  const fs::path previous = platform::Bundle::main().root();
  // The previous root is restored below, before any check. Only EXPECTs come first, so the restore
  // always runs.
  platform::Bundle::main().setRoot(bundle.path());
  // A name with ".." or a slash is refused, so nothing outside Data/test is read.
  EXPECT_FALSE(screen->debugImportNamed("Escape", "../../secret"));
  EXPECT_FALSE(screen->debugImportNamed("Escape", "sub/square"));
  // A plain name is imported under the plan name given; the write finishes on the settled loop.
  EXPECT_TRUE(screen->debugImportNamed("Imported", "square"));
  settle();
  platform::Bundle::main().setRoot(previous);
  EXPECT_FALSE(fs::exists(documents / "Escape.tsy"));
  auto imported = librarytest::opened(documents / "Imported.tsy");
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->getPlan()->description(), "text");
}

TEST_F(PlanSharingTest, NetworkReportsSetTheKeysAndTheCloudConnection) {
  // Each case pairs a reachability report with the expected "Network" key, the manager's
  // connection state, and whether "NetworkBis" is set.
  struct Case {
    int status;
    bool required;
    const char* network;
    bool connected;
    bool bis;
  };
  // For example, status 0 with a connection required gives "No internet" and no connection, and
  // only the third case sets "NetworkBis".
  const Case cases[] = {{1, false, "Wifi", true, false}, {0, true, "No internet", false, false},
                        {2, true, "WWAN", true, true}};
  for (const Case& c : cases) {
    // The journal is cleared before each report, so every pass starts from an empty journal.
    platform::services::Journal::shared().clear();
    screen->reachabilityChanged(c.status, c.required);
    EXPECT_EQ(crashKey("Network"), platform::services::Value(std::string(c.network)));
    EXPECT_EQ(manager->connectionAvailable(), c.connected);
    EXPECT_EQ(crashKey("NetworkBis").has_value(), c.bis);
  }
}

TEST_F(PlanSharingTest, TheOpenPlansTextIsRecordedForTheCrashReportAtLoadAndSave) {
  loadPlanNamed("Kitchen");
  // Returns an empty string when the "planData" key is absent; std::get throws if the value is not
  // a string.
  auto text = [&] {
    const auto value = crashKey("planData");
    return value ? std::get<std::string>(*value) : std::string();
  };
  EXPECT_NE(text().find("name: \"Kitchen\""), std::string::npos) << text();
  const std::string loaded = text();
  bool resolved = false;
  // Adding a wall from (0,5) to (4,5) changes the plan, so the saved text must differ from and
  // outgrow the text recorded at load.
  vault.land_surveyor().add_walls({0, 5}, {4, 5}, resolved);
  screen->save_plan();
  // A renderer frame and a settled loop let the save complete before the key is read again.
  renderer->frame();
  settle();
  EXPECT_NE(text(), loaded) << "the save recorded the plan as saved";
  EXPECT_GT(text().size(), loaded.size());
}

TEST_F(PlanSharingTest, TheCrashLogNamesTheCloudFolderAsWhatItIs) {
  makePlan(demo.path(), "Studio", 1);
  platform::services::Journal::shared().clear();
  // The journal was just cleared, so any matching line comes from this demo load.
  screen->loadDemoPlanFromBundle();
  const auto lines = platform::services::Journal::shared().logLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("[cloud folder] Duplicated Files") != std::string::npos;
  }));
}

TEST_F(PlanSharingTest, StaleShareAndPdfFoldersGoAtStartButNotThoseOfARunningCopy) {
  // Old share and pdf folders are candidates for removal at start; thumbnails.db is not something
  // the exports made.
  testsupport::makeOldFolder(caches / "share-old");
  testsupport::makeOldFolder(caches / "pdf-old");
  testsupport::writeFile(caches / "thumbnails.db", "kept");
  // A second copy of the program, mailing and showing a PDF right now.
  testsupport::HeldFolder share(caches / "share-inuse");
  testsupport::HeldFolder pdf(caches / "pdf-inuse");
  ASSERT_TRUE(share.held() && pdf.held());
  // A fresh screen on the same caches root removes stale folders once its view loads.
  auto fresh = std::make_shared<librarytest::RecordingScreen>();
  fresh->setCloudSettings(cloudSettings.get());
  fresh->setCachesRoot(caches.path());
  fresh->view();
  EXPECT_FALSE(fs::exists(caches / "share-old"));
  EXPECT_FALSE(fs::exists(caches / "pdf-old"));
  // Folders that are held survive with their contents.
  EXPECT_TRUE(fs::exists(caches / "share-inuse" / "left"));
  EXPECT_TRUE(fs::exists(caches / "pdf-inuse" / "left"));
  EXPECT_TRUE(fs::exists(caches / "thumbnails.db")) << "only what the exports made goes";
}

}  // namespace
