// The projects screen's PDF drawing of a plan and its developer tools.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/CairoPdfPageWriter.h"
#include "Library/CloudManager.h"
#include "Library/DebugPDFViewController.h"
#include "Library/LibraryFiles.h"
#include "Library/PdfTitleLayout.h"
#include "Library/PlanInventory.h"
#include "Library/ProjectViewController.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/ui/DAAlertController.h"
#include "Platform/ui/TextField.h"
#include "Serialization/Codec.h"

#define LIBRARY_LOG(format, ...) \
  CrashLogger::instance().log("%s line %d $ " format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace fs = std::filesystem;

namespace {
constexpr float kPageWidth = 612;
}

// The caches directory is looked up on the first call only and kept in m_caches_root for every
// later one.
ProjectViewController::URL ProjectViewController::cachesRoot() {
  if (!m_caches_root) m_caches_root = platform::paths::cachesDirectory();
  return *m_caches_root;
}

// The caches root is made first because the temporary folder is made inside it; the error code
// only keeps create_directories from throwing, and makeTemporaryFolder's result alone decides what
// is returned.
std::optional<ProjectViewController::URL> ProjectViewController::temporaryFolder(const std::string& prefix) {
  std::error_code ec;
  const URL root = cachesRoot();
  fs::create_directories(root, ec);
  return platform::files::makeTemporaryFolder(prefix, root);
}

void ProjectViewController::removeStaleExportFolders() {
  // Mails and PDFs of an earlier run that never closed (a crash, a kill);
  // those of another copy of the program running now stay.
  const URL caches = cachesRoot();
  // These prefixes match the ones given to temporaryFolder, as "pdf" in exportPDF, so only export
  // folders are swept.
  for (const char* prefix : {"share", "pdf"}) platform::files::removeUnusedTemporaryFolders(caches, prefix);
}

std::string ProjectViewController::exportPDF(bool debug) { return exportPDF(getSelectedPlanDocument(), debug); }

// Gives the path of the finished PDF, or an empty string whenever any step fails. Once
// loadPlanToExport succeeds, closePlanToExport runs at the end on every path, even when no folder
// could be made.
std::string ProjectViewController::exportPDF(const DocumentPtr& document, bool debug) {
  const protocol::Plan* plan = document ? document->plan() : nullptr;
  if (!plan || !m_plan_inventory) return {};
  if (!m_plan_inventory->loadPlanToExport(plan)) return {};
  std::string path;
  if (const auto folder = temporaryFolder("pdf")) {
    // For a plan named Kitchen, this is <temporary folder>/Kitchen.pdf.
    path = (*folder / (document->name() + ".pdf")).string();
    // A writer set in m_pdf_writer takes the place of the Cairo one.
    std::shared_ptr<PdfPageWriter> writer = m_pdf_writer ? m_pdf_writer : std::make_shared<CairoPdfPageWriter>();
    // A large plan's drawing and its completion take long: once the
    // application ends they stop at the next step.
    writer->pdf_give_up_when([jobs = m_background_jobs] { return jobs->isClosing(); });
    if (writer->pdf_begin_document(path)) {
      writer->pdf_begin_page();
      // With a 612-point page, the title is centred at x 306 and y 20, and a rule runs across the
      // whole width at y 40, above the renderer's drawing.
      library::drawPdfTitle(*writer, document->name(), kPageWidth / 2, 20);
      writer->pdf_draw_page_line(0, 40, kPageWidth, 40);
      // The renderer draws with the window's GL context, which only the
      // main thread may hold; the mail share exports from a global queue.
      // Once the application ends it draws no more: the PDF is given up.
      bool drawn = !m_background_jobs->isClosing();
      // Without a renderer, drawn stays true and the PDF holds only the title and the rule. With
      // one, it counts as drawn only if the main-thread block really ran the export.
      if (auto renderer = m_renderer; renderer && drawn) {
        drawn = false;
        // sync blocks this thread until the main thread has run the block. Closing is checked
        // again inside it because it may have begun while this thread waited.
        platform::MainQueue::sync([&] {
          if (m_background_jobs->isClosing()) return;
          renderer->exportPDF(debug);
          drawn = true;
        });
      }
      // A drawing that failed on the way is not handed on as if whole.
      const bool whole = writer->pdf_end_document();
      if (!whole) LIBRARY_LOG("The PDF %s could not be completed", path.c_str());
      // Any failed, partial or given-up PDF is deleted together with its temporary folder, and the
      // caller gets an empty path.
      if (!whole || !drawn || m_background_jobs->isClosing()) {
        std::error_code ignored;
        fs::remove(path, ignored);
        fs::remove(fs::path(path).parent_path(), ignored);
        path.clear();
      }
    } else {
      // The give-up check, which holds m_background_jobs, is cleared because no document was
      // opened for it to stop.
      writer->pdf_give_up_when(nullptr);
      LIBRARY_LOG("Cannot write the PDF %s", path.c_str());
      path.clear();
    }
  }
  m_plan_inventory->closePlanToExport();
  return path;
}

// Once m_closing is set it stays true, so a job that has seen the close keeps seeing it.
bool ProjectViewController::BackgroundJobs::isClosing() const {
  if (m_closing) return true;
  // The watch is the main thread's alone; what it saw holds for the work's
  // own thread too.
  if (platform::RunLoop::main().isLoopThread() && m_close_watch && m_close_watch()) m_closing = true;
  return m_closing;
}

// Waking the main loop lets endBackgroundJobs see the lower count at once instead of after its 100
// ms wait.
void ProjectViewController::BackgroundJobs::end() {
  --m_count;
  platform::RunLoop::main().wakeUp();
}

// Closing is set first, so exports still under way give up at their next check. The loop then runs
// pending main-thread work between waits of at most 100 ms, and returns only once every job has
// called end().
void ProjectViewController::endBackgroundJobs() {
  m_background_jobs->m_closing = true;
  platform::RunLoop& loop = platform::RunLoop::main();
  while (m_background_jobs->count() > 0) {
    loop.waitForWork(std::chrono::milliseconds(100));
    loop.runPending();
  }
}

void ProjectViewController::debugPDF() {
  const std::string path = exportPDF(true);
  // The PDF is shown only if the debug screen still exists and the export produced a file.
  if (auto screen = m_debug_pdf.lock(); screen && !path.empty()) screen->show(path);
}

void ProjectViewController::showPDFFile(const std::string& path) {
  // The viewer has a fixed 480 x 720 frame at x 300 and is laid over the panel's view.
  auto viewer = std::make_shared<PdfPreviewView>(ui::Rect{300, 0, 480, 720});
  viewer->load(path);
  view()->addSubview(viewer);
}

void ProjectViewController::debugImport() {
  // The alert's setup callback fills the fields. OK needs at least two of them: the plan name
  // first, then the text file's name.
  auto fields = std::make_shared<DAAlertTextFields>();
  auto ok = DAAlertAction::actionWithTitle("OK", DAAlertActionStyleDefault, weakly([this, fields] {
                                             if (fields->size() < 2) return;
                                             debugImportNamed((*fields)[0]->text(), (*fields)[1]->text());
                                           }));
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("NewPlanMessage"), std::nullopt, {ok}, 2,
      [fields](const DAAlertTextFields& made) { *fields = made; }, nullptr);
}

// Returns true once the save has been started. A damaged text file is still saved with whatever
// was parsed, while a refused name or a missing resource returns false.
bool ProjectViewController::debugImportNamed(const std::string& planName, const std::string& textFile) {
  // The text file is a plain name in the bundle's test folder, nothing else.
  if (!library::isSafeFileBase(textFile)) {
    LIBRARY_LOG("Debug import of an unusable file name refused: %s", textFile.c_str());
    return false;
  }
  const auto text = platform::Bundle::main().contentsOfResource(textFile, "txt", "Data/test/");
  if (!text) {
    LIBRARY_LOG("No text plan %s.txt in the bundle", textFile.c_str());
    return false;
  }
  // The name is made unique against the listed plans: if Test is listed, the new plan becomes
  // Test(1), then Test(2), with the plan extension.
  const URL url = getDocURL(getDocFileName(library::safeFileBase(planName), true));
  auto document = std::make_shared<PlanDocument>(url);
  if (!serialization::parseText(*text, *document->getPlan()))
    LIBRARY_LOG("The text plan %s.txt is damaged: kept what could be read", textFile.c_str());
  track(document);
  // Waiting here gives the new package a creation date later than any other plan's, so
  // insertSortPlanDocument puts it last.
  waitToDateAfterOthers(url.parent_path());
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The lambda captures the document, which keeps it alive until the save ends; it stays tracked
  // until then.
  document->saveToURL(url, platform::SaveOperation::ForCreating, [weak, document, url](bool ok) {
    auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
    if (!self) return;
    self->untrack(document);
    if (!ok) {
      LIBRARY_LOG("Failed to create file at %s", url.c_str());
      return;
    }
    std::cerr << "File created at " << url.string() << '\n';
    document->closeWithCompletionHandler([](bool) {});
    const std::int64_t index = self->insertSortPlanDocument(document);
    // Loaded once its load runs, not before: the model holds another plan.
    self->updateViewControllerAfterAddition(index, true);
    self->openAddedPlan();
  });
  return true;
}

void ProjectViewController::startReachabilityWatch() {
  using platform::network::Reachability;
  // The watch is set up only once. The observer holds the controller weakly, so a notification
  // after the controller is gone does nothing.
  if (m_reachability_observer) return;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  m_reachability_observer = platform::NotificationCenter::defaultCenter().addObserver(
      this, platform::network::kReachabilityChangedNotification, nullptr, [weak](const platform::Notification& n) {
        if (auto self = std::static_pointer_cast<ProjectViewController>(weak.lock())) self->reachabilityChanged(n);
      });
  // A source set in m_reachability_source takes the place of the system's network interfaces.
  auto source = m_reachability_source ? m_reachability_source : platform::network::systemInterfaces();
  // Any well-known host serves: it is never contacted, only the way to it judged.
  hostReachability = Reachability::reachabilityWithHostName("www.example.com", source);
  hostReachability->startNotifier();
  internetReachability = Reachability::reachabilityForInternetConnection(source);
  internetReachability->startNotifier();
}

void ProjectViewController::reachabilityChanged(const platform::Notification& notification) {
  // Other screens' monitors report through the same notification.
  for (const auto& monitor : {hostReachability, internetReachability, wifiReachability}) {
    if (!monitor || notification.object != monitor.get()) continue;
    reachabilityChanged(static_cast<int>(monitor->currentReachabilityStatus()), monitor->connectionRequired());
    return;
  }
}

// As the logs show, status 0 means no internet, 1 Wi-Fi and 2 WWAN. The cloud manager is told only
// for these three; any other value changes nothing but the connection-required check.
void ProjectViewController::reachabilityChanged(int status, bool connectionRequired) {
  auto& analytics = AnalyticsLog::Instance();
  switch (status) {
    case 0:
      std::cerr << "[Network] No internet\n";
      analytics.SetObjectValue(std::string(analytics::network::kNoInternet), analytics::key::kNetwork);
      cloudManager().setConnectionAvailable(false);
      break;
    case 1:
      std::cerr << "[Network] Wifi\n";
      analytics.SetObjectValue(std::string(analytics::network::kWifi), analytics::key::kNetwork);
      cloudManager().setConnectionAvailable(true);
      break;
    case 2:
      std::cerr << "[Network] WWAN\n";
      analytics.SetObjectValue(std::string(analytics::network::kWWAN), analytics::key::kNetwork);
      cloudManager().setConnectionAvailable(true);
      break;
    default:
      break;
  }
  // Connection-required is recorded under its own key, and only when there is some route.
  if (status != 0 && connectionRequired) {
    std::cerr << "[Network] Connection required\n";
    analytics.SetObjectValue(std::string(analytics::network::kConnectionRequired), analytics::key::kNetworkBis);
  }
}
