#include "Library/ProjectViewController.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <system_error>
#include <utility>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/CloudManager.h"
#include "Library/CloudSettings.h"
#include "Library/LibraryFiles.h"
#include "Library/PlanInventory.h"
#include "Model/Persistence/PlanBytes.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/foundation/Paths.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/DAAlertController.h"
#include "Serialization/Codec.h"

// Crash-report log lines carry the function and line they come from.
#define LIBRARY_LOG(format, ...) \
  CrashLogger::instance().log("%s line %d $ " format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace fs = std::filesystem;

namespace {

constexpr double kMenuAnimationSeconds = 0.6;

// Heap that loading a plan and drawing its first frames take, per byte of
// its "plan.data" (the load of a large grid of rooms takes about 85), and
// the bounds of a reserve made for it: a small plan loads in a moment
// without one.
constexpr std::uintmax_t kLoadHeapPerPlanByte = 192;
constexpr std::uintmax_t kSmallestLoadReserve = std::uintmax_t{8} << 20;
constexpr std::uintmax_t kLargestLoadReserve = std::uintmax_t{256} << 20;

std::size_t reserveBytesFor(const PlanDocument& document) {
  const auto path = platform::childPath(document.fileURL(), PlanDocument::kPlanEntry);
  if (!path) return 0;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(*path, ec);
  if (ec) return 0;
  const std::uintmax_t bytes = std::min(size, kLargestLoadReserve) * kLoadHeapPerPlanByte;
  if (bytes < kSmallestLoadReserve) return 0;
  return static_cast<std::size_t>(std::min(bytes, kLargestLoadReserve));
}

void console(const std::string& line) { std::cerr << line << '\n'; }

bool isAbsent(const fs::path& path) { return library::presenceOf(path) == library::Presence::Absent; }

UserDefaultManager& settingsStore() { return UserDefaultManager::sharedInstance(); }

// The plan the next loading opens. A first launch's new plan is named here
// rather than found as the newest: it is made within the same clock tick
// as the demo copies often enough that their dates can't tell them apart.
void rememberPlanToOpen(const std::filesystem::path& url) {
  settingsStore().setObject(platform::PlistValue(library::urlString(url)), settings::kLastPlanOpenedURL);
}

}  // namespace

ProjectViewController::ProjectViewController() = default;
ProjectViewController::~ProjectViewController() {
  if (m_reachability_observer) platform::NotificationCenter::defaultCenter().removeObserver(m_reachability_observer);
}

void ProjectViewController::setVistraViewController(std::shared_ptr<ProjectRenderer> renderer) {
  m_renderer = std::move(renderer);
  if (m_renderer) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    if (auto self = weak.lock())
      m_renderer->setLoadingDelegate(std::dynamic_pointer_cast<ProjectViewController>(self));
  }
}

CloudSettings& ProjectViewController::cloudSettings() const {
  return m_cloud_settings ? *m_cloud_settings : CloudSettings::sharedInstance();
}

CloudManager& ProjectViewController::cloudManager() const { return cloudSettings().manager(); }

void ProjectViewController::setButtonEnabled(const std::weak_ptr<ui::Control>& button, bool enabled) {
  if (auto control = button.lock()) control->setEnabled(enabled);
}

// Counted per job: a document written while its plan is still being read
// ahead stays in flight until both are done.
void ProjectViewController::track(const DocumentPtr& document) { m_in_flight.insert(document); }
void ProjectViewController::untrack(const DocumentPtr& document) {
  if (auto it = m_in_flight.find(document); it != m_in_flight.end()) m_in_flight.erase(it);
}

std::vector<ProjectViewController::DocumentPtr> ProjectViewController::documentsInFlight() const {
  std::vector<DocumentPtr> documents;
  std::unique_copy(m_in_flight.begin(), m_in_flight.end(), std::back_inserter(documents));
  return documents;
}

// ---- folders, names and the list ----------------------------------------------------

ProjectViewController::URL ProjectViewController::localRoot() {
  if (!m_local_root) m_local_root = platform::paths::documentsDirectory();
  std::error_code ec;
  fs::create_directories(*m_local_root, ec);
  return *m_local_root;
}

ProjectViewController::URL ProjectViewController::getDocURL(const std::string& fileName) {
  CloudManager& cloud = cloudManager();
  if (cloud.isCloudEnabled()) {
    if (auto documents = cloud.documentsDirectoryURL()) return *documents / fileName;
  }
  return localRoot() / fileName;
}

std::string ProjectViewController::getDocFileName(const std::string& base, bool unique) const {
  const std::string name = base.empty() ? platform::localizedString("NewFile") : base;
  const std::string extension(PlanDocument::kExtension);
  std::string candidate = name + "." + extension;
  if (!unique) return candidate;
  for (int n = 1; findPlanDocumentInRecords(candidate); ++n)
    candidate = name + "(" + std::to_string(n) + ")." + extension;
  return candidate;
}

bool ProjectViewController::findPlanDocumentInRecords(const std::string& fileName) const {
  return std::any_of(m_plan_documents.begin(), m_plan_documents.end(),
                     [&](const DocumentPtr& doc) { return doc->fileURL().filename() == fileName; });
}

std::int64_t ProjectViewController::indexOfPlanDocumentInRecords(const URL& url) const {
  const URL name = url.filename();
  for (std::size_t i = 0; i < m_plan_documents.size(); ++i)
    if (m_plan_documents[i]->fileURL().filename() == name) return static_cast<std::int64_t>(i);
  return -1;
}

std::optional<PlanDocument::TimePoint> ProjectViewController::planCreationDate(const DocumentPtr& document) {
  return document->creationDate();
}

void ProjectViewController::waitToDateAfterOthers(const URL& folder) {
  std::optional<PlanDocument::TimePoint> newest;
  auto consider = [&newest](const std::optional<PlanDocument::TimePoint>& date) {
    if (date && (!newest || *date > *newest)) newest = date;
  };
  for (const DocumentPtr& document : m_plan_documents) consider(planCreationDate(document));
  // Copies not listed yet (the cloud folder reports them later) count too.
  std::error_code ec;
  for (const std::string& name : platform::files::listFolder(folder, ec))
    if (URL(name).extension() == "." + std::string(PlanDocument::kExtension))
      consider(platform::files::creationDate(folder / name));
  if (newest) platform::files::waitUntilDatedAfter(*newest);
}

std::int64_t ProjectViewController::insertSortPlanDocument(const DocumentPtr& document) {
  const auto date = planCreationDate(document);
  const URL name = document->fileURL().filename();
  std::size_t index = m_plan_documents.size();
  if (date) {
    // Plans copied together share a date: the name keeps their order the
    // same from one launch to the next.
    for (std::size_t i = 0; i < m_plan_documents.size(); ++i) {
      const auto other = planCreationDate(m_plan_documents[i]);
      if (!other) continue;
      if (*date < *other || (*date == *other && name < m_plan_documents[i]->fileURL().filename())) {
        index = i;
        break;
      }
    }
  }
  m_plan_documents.insert(m_plan_documents.begin() + static_cast<std::ptrdiff_t>(index), document);
  updatePanelControls();
  return static_cast<std::int64_t>(index);
}

void ProjectViewController::eraseEntry(std::int64_t index) {
  const bool selected = index == selectedPlan();
  m_plan_documents.erase(m_plan_documents.begin() + static_cast<std::ptrdiff_t>(index));
  // A removed selection falls to the plan that took its place.
  if (selected) setSelectedPlan(index);
  updatePanelControls();
}

std::int64_t ProjectViewController::entryOf(const std::optional<URL>& url) const {
  return url ? indexOfPlanDocumentInRecords(*url) : -1;
}

std::optional<ProjectViewController::URL> ProjectViewController::fileOfEntry(std::int64_t index) const {
  if (auto doc = getPlanDocument(index)) return doc->fileURL();
  return std::nullopt;
}

std::int64_t ProjectViewController::selectedPlan() const { return entryOf(m_selected_url); }

void ProjectViewController::setSelectedPlan(std::int64_t index) {
  m_selected_url = fileOfEntry(index);
  updatePanelControls();
}

ProjectViewController::DocumentPtr ProjectViewController::getPlanDocument(std::int64_t index) const {
  if (index < 0 || index >= static_cast<std::int64_t>(m_plan_documents.size())) return nullptr;
  return m_plan_documents[static_cast<std::size_t>(index)];
}

std::int64_t ProjectViewController::loadedPlan() const {
  if (!m_loaded_document) return -1;
  // By its whole place: a plan of the same name in another folder is
  // another plan.
  const URL& url = m_loaded_document->fileURL();
  for (std::size_t i = 0; i < m_plan_documents.size(); ++i)
    if (m_plan_documents[i] == m_loaded_document || m_plan_documents[i]->fileURL() == url)
      return static_cast<std::int64_t>(i);
  return -1;
}

void ProjectViewController::setLoadedPlan(std::int64_t index) { m_loaded_document = getPlanDocument(index); }

ProjectViewController::DocumentPtr ProjectViewController::getLoadedPlanDocument() const { return m_loaded_document; }

bool ProjectViewController::editorDocumentIsCurrentAt(const URL& url) const {
  if (!m_loaded_document || m_loaded_document->fileURL() != url) return false;
  if (m_plan_write_due || m_in_flight.count(m_loaded_document) > 0) return true;
  const auto onDisk = platform::Document::modificationDateOfItem(url);
  return onDisk && onDisk == m_loaded_document->fileModificationDate();
}

void ProjectViewController::releaseUnlistedPlan() {
  if (!m_loaded_document || m_rebuilding_list || loadedPlan() >= 0) return;
  // Gone from the folder just listed: deleted or moved elsewhere. A folder
  // no longer listed (the storage changed) was told of by the storage
  // choice.
  const URL url = m_loaded_document->fileURL();
  if (storageGone()) {
    noticeStorageGone();
  } else if (url.parent_path() == getDocURL(url.filename().string()).parent_path()) {
    const library::Presence presence = library::presenceOf(url);
    if (presence == library::Presence::Absent) {
      loseLoadedPlan();
      return;
    }
    // Its folder can't be read just now: the plan stays in the editor, and
    // its saves tell what the disk says.
    if (presence == library::Presence::Unknown) return;
  }
  LIBRARY_LOG("The plan in the editor is no longer listed: %s", m_loaded_document->fileURL().c_str());
  // Its own package only: a write over a package that went fails.
  writePlan();
  dropWaitingPreviews();
  m_loaded_document.reset();
  AnalyticsLog::Instance().SetObjectValue(std::nullopt, analytics::key::kCurrentlyLoaded);
}

void ProjectViewController::loseLoadedPlan() {
  if (!m_loaded_document) return;
  LIBRARY_LOG("The package of the plan in the editor is gone: %s", m_loaded_document->fileURL().c_str());
  m_loaded_document.reset();
  forgetSaveStatus();
  m_save_status = SaveStatus::Gone;
  // A write due would fail: there is nothing left to write over.
  m_plan_write_due = false;
  dropWaitingPreviews();
  AnalyticsLog::Instance().SetObjectValue(std::nullopt, analytics::key::kCurrentlyLoaded);
  updatePanelControls();
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("RemoteDeletionTitle"), std::string("RemoteDeletionMessage"),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
}

void ProjectViewController::saveEnded(const DocumentPtr& document, bool ok, std::error_code cause) {
  const bool editors = document && document == m_loaded_document;
  // The package went (not a folder that can't be read, nor a disk that
  // fails: those are failed saves, and the plan stays).
  const bool gone = !ok && library::meansAbsent(cause) && isAbsent(document->fileURL());
  if (!editors) {
    // Another plan's comment, or the plan just replaced in the editor:
    // what could not be written is told each time.
    if (!ok && !gone) tellWriteRefused("SaveFailedTitle", cause, nullptr);
    settleClose();
    return;
  }
  if (ok) {
    m_save_status = SaveStatus::Saved;
    m_save_failure.reset();
  } else if (gone && storageGone()) {
    // Its whole folder went: a change of storage, which the storage check
    // tells; the listing that follows releases the plan.
    forgetSaveStatus();
    noticeStorageGone();
  } else if (gone) {
    // Listed, its entry goes as the folder's listing would take it away.
    if (loadedPlan() >= 0) {
      removeRemotelyDeletedPlanDocument(document->fileURL());
    } else {
      loseLoadedPlan();
      // While the list is rebuilt, the end of the loading checks it whole.
      if (!m_rebuilding_list) checkPlanDocumentIndexes();
    }
  } else {
    m_save_status = SaveStatus::Failed;
    const bool told = m_save_failure && *m_save_failure == cause;
    m_save_failure = cause;
    // Told once a stretch: an edit made while the disk is full fails again.
    // A close being settled tells it in its own question.
    if (!told && !m_close_answer) tellWriteRefused("SaveFailedTitle", cause, "SaveFailedMessage");
  }
  settleClose();
}

void ProjectViewController::forgetSaveStatus() {
  m_save_status = SaveStatus::None;
  m_save_failure.reset();
}

void ProjectViewController::saveAgain() {
  if (!m_loaded_document) return;
  m_plan_write_due = true;
  writePlan();
}

void ProjectViewController::closeRequested(BoolCompletion answer) {
  if (m_close_answer) return;
  m_close_answer = std::move(answer);
  // Previews are only pictures: those not drawn yet are drawn when the
  // plan is next opened. The plan itself is written now.
  dropWaitingPreviews();
  if (m_save_status == SaveStatus::Failed) saveAgain();
  else writePlan();
  settleClose();
}

void ProjectViewController::settleClose() {
  if (!m_close_answer) return;
  if (m_plan_write_due || m_previews_in_making > 0) return;
  for (const DocumentPtr& document : m_in_flight)
    if (document == m_loaded_document) return;
  // The answer is given once, and a later close asks anew.
  auto answer = [this](bool close) {
    if (auto given = std::exchange(m_close_answer, nullptr)) given(close);
  };
  if (m_save_status != SaveStatus::Failed) {
    answer(true);
    return;
  }
  auto keep = DAAlertAction::actionWithTitle("KeepOpen", DAAlertActionStyleCancel, weakly([answer] { answer(false); }));
  auto close = DAAlertAction::actionWithTitle("CloseWithoutSaving", DAAlertActionStyleDestructive,
                                              weakly([answer] { answer(true); }));
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("CloseUnsavedTitle"),
      library::writeFailureReason(saveFailure()) + " " + platform::localizedString("CloseUnsavedMessage"),
      {keep, close});
}

std::int64_t ProjectViewController::validatedPlanDocumentIndex(std::int64_t index) const {
  const auto count = static_cast<std::int64_t>(m_plan_documents.size());
  if (index >= 0 && index < count) return index;
  if (count > 0) return count - 1;
  LIBRARY_LOG("Can't find the following url : %ld", static_cast<long>(index));
  LIBRARY_LOG("Current planDocuments size is :%lu", 0ul);
  return -1;
}

void ProjectViewController::removeEntry(std::int64_t index) {
  eraseEntry(index);
  deleteViewControllerItem({IndexPathMake(index)});
}

void ProjectViewController::removePlanDocument(const URL& url) {
  const std::int64_t index = indexOfPlanDocumentInRecords(url);
  if (index < 0) {
    LIBRARY_LOG("Error: the entry %s cannot be found", url.c_str());
    return;
  }
  LIBRARY_LOG("The entry %s can be safely deleted", url.c_str());
  const bool wasLoaded = index == loadedPlan();
  removeEntry(index);
  setSelectedPlan(-1);
  if (wasLoaded) m_loaded_document.reset();
  AnalyticsLog::Instance().SetObjectValue(
      m_currently_loaded_url ? std::optional<AnalyticsLog::Value>(library::urlString(*m_currently_loaded_url))
                             : std::nullopt,
      analytics::key::kCurrentlyLoaded);
  if (!m_plan_documents.empty()) {
    updateViewControllerAfterDeletion(index > 0 ? index - 1 : 0, true);
    askToOpenSelected();
  } else {
    checkPlanDocumentIndexes();
  }
}

// ---- loading the library -------------------------------------------------------------

void ProjectViewController::preStartLoading() { startLoading(); }

void ProjectViewController::setImportPlan(const URL& url) {
  m_import_plan_urls.push_back(url);
  // Listed already: nothing else would run it.
  if (m_library_loaded && !m_rebuilding_list) importPendingPlans();
}

void ProjectViewController::startLoading() {
  m_rebuilding_list = true;
  const bool asking = cloudSettings().updateCloud(weakly([this] { loading(); }));
  if (asking) {
    setSelectedPlan(-1);
    if (m_presenter) m_presenter->reset_interaction();
  }
}

bool ProjectViewController::storageGone() const {
  return cloudManager().isCloudEnabled() && !cloudManager().isCloudAvailable();
}

void ProjectViewController::noticeStorageGone() {
  // Asked as the window's activation asks, however many checks see it: the
  // message shows once, and its answer lists the library once.
  platform::MainQueue::post(weakly([this] {
    if (storageGone()) startLoading();
  }));
}

void ProjectViewController::loading() {
  removeInterruptedImports();
  m_listing = true;
  updateLoadingIndicator();
  cloudManager().setOnUpdateBlock(weakly([this](int percent) { updateLoadingWheel(percent); }));

  std::vector<ui::IndexPath> paths;
  for (std::size_t i = 0; i < m_plan_documents.size(); ++i) paths.push_back(IndexPathMake(static_cast<std::int64_t>(i)));
  m_rebuilding_list = true;
  m_plan_documents.clear();
  deleteViewControllerItem(paths);
  updatePanelControls();

  if (cloudManager().isCloudEnabled()) {
    loadCloud(weakly([this] {
      cloudManager().setAllFileUpToDateBlock(
          weakly([this](const std::vector<URL>& list, std::function<void()> resume) {
            if (storageGone()) {
              // Its plans did not go one by one: the folder did.
              if (resume) resume();
              noticeStorageGone();
              return;
            }
            updatePlanList(list, std::move(resume));
          }));
      loadingDone();
    }));
  } else {
    loadLocal(weakly([this] { loadingDone(); }));
  }
}

void ProjectViewController::loadCloud(Completion completion) {
  cloudManager().setAllFileUpToDateBlock(weakly([this, completion](const std::vector<URL>& list,
                                                                   std::function<void()> resume) {
    updatePlanList(list, weakly([this, completion, resume] {
      if (settingsStore().boolForKey(settings::kFirstTimeLaunch)) {
        if (resume) resume();
        if (completion) completion();
        return;
      }
      loadDemoPlanFromBundle();
      create_empty_plan([completion, resume](bool created, const URL& url) {
        if (created) rememberPlanToOpen(url);
        if (resume) resume();
        if (completion) completion();
      });
      settingsStore().setBool(true, settings::kFirstTimeLaunch);
    }));
  }));
  cloudManager().setupQuery();
}

void ProjectViewController::loadLocal(Completion completion) {
  cloudManager().stopQuery();
  // A first launch seeds the folder before it is listed, so the demo plans
  // show at once; the empty plan is made last and becomes the newest entry.
  const bool firstLaunch = !settingsStore().boolForKey(settings::kFirstTimeLaunch);
  if (firstLaunch) loadDemoPlanFromBundle();

  std::error_code ec;
  const URL root = localRoot();
  const std::vector<std::string> names = platform::files::listFolder(root, ec);
  std::vector<std::pair<std::optional<PlanDocument::TimePoint>, URL>> found;
  if (ec) {
    // Nothing can be listed: end the loading with an empty list.
    LIBRARY_LOG("Cannot list %s: %s", root.c_str(), ec.message().c_str());
  } else {
    for (const std::string& name : names) {
      URL url = root / name;
      if (url.extension() == "." + std::string(PlanDocument::kExtension))
        found.emplace_back(platform::files::creationDate(url), std::move(url));
    }
  }
  std::sort(found.begin(), found.end());  // by date, then by name
  std::vector<URL> list;
  for (auto& entry : found) list.push_back(std::move(entry.second));

  if (!firstLaunch) {
    updatePlanList(list, std::move(completion));
    return;
  }
  updatePlanList(list, weakly([this, completion] {
    create_empty_plan([completion](bool created, const URL& url) {
      if (created) rememberPlanToOpen(url);
      if (completion) completion();
    });
    settingsStore().setBool(true, settings::kFirstTimeLaunch);
  }));
}

void ProjectViewController::updatePlanList(const std::vector<URL>& list, Completion completion) {
  if (list.empty()) {
    if (completion) completion();
  } else {
    // The files are read one by one after this returns: once all are
    // listed, the open panel shows them as the check below would (a folder
    // emptied, then filled again, selects and offers its plans again).
    Completion listed = weakly([this, completion] {
      if (!m_should_show_menu && !m_rebuilding_list) checkPlanDocumentIndexes();
      if (completion) completion();
    });
    auto countdown = std::make_shared<std::size_t>(list.size());
    for (const URL& url : list) {
      registerPlanDocument(url, false, [countdown, listed](bool) {
        if (--*countdown == 0) listed();
      });
    }
  }
  for (std::int64_t i = static_cast<std::int64_t>(m_plan_documents.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<std::int64_t>(m_plan_documents.size())) continue;
    const URL url = m_plan_documents[static_cast<std::size_t>(i)]->fileURL();
    if (std::find(list.begin(), list.end(), url) == list.end()) removeRemotelyDeletedPlanDocument(url);
  }
  // While the list is rebuilt, the end of the loading checks it whole.
  if (!m_should_show_menu && !m_rebuilding_list) checkPlanDocumentIndexes();
}

void ProjectViewController::registerPlanDocument(const URL& url, bool /*forceLoad*/, BoolCompletion completion) {
  const std::int64_t listed = indexOfPlanDocumentInRecords(url);
  if (listed >= 0) {
    const auto onDisk = platform::Document::modificationDateOfItem(url);
    if (onDisk && onDisk == m_plan_documents[static_cast<std::size_t>(listed)]->fileModificationDate()) {
      if (completion) completion(true);
      return;
    }
  }
  // The editor's document is its own entry: a save of it due or on its way
  // while the list is rebuilt then goes on to the package it came from.
  if (editorDocumentIsCurrentAt(url) && (listed < 0 || getPlanDocument(listed) == m_loaded_document)) {
    if (listed < 0) insertViewControllerElement({IndexPathMake(insertSortPlanDocument(m_loaded_document))});
    if (completion) completion(true);
    return;
  }
  auto document = std::make_shared<PlanDocument>(url);
  track(document);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  document->openWithCompletionHandler([weak, document, url, completion](bool opened) {
    auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
    if (!self) return;
    if (!opened) {
      self->untrack(document);
      if (completion) completion(false);
      return;
    }
    document->closeWithCompletionHandler([weak, document, url, completion](bool closed) {
      auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
      if (!self) return;
      self->untrack(document);
      // Gone while it was read (renamed, deleted): nothing is listed for it.
      if (!closed || isAbsent(url)) {
        if (completion) completion(false);
        return;
      }
      // The editor's plan changed elsewhere and was read again: the document
      // read is the editor's now, at the same place. Not when the editor's
      // own save began or ended while it was read: that is newer.
      DocumentPtr entry = document;
      if (self->m_loaded_document && self->m_loaded_document->fileURL() == url) {
        const auto ours = self->m_loaded_document->fileModificationDate();
        const auto read = document->fileModificationDate();
        if (self->m_plan_write_due || self->m_in_flight.count(self->m_loaded_document) > 0 ||
            (ours && (!read || *ours > *read)))
          entry = self->m_loaded_document;
        self->m_loaded_document = entry;
      }
      // Looked up again now: another list update may have listed the file
      // while this one was reading it.
      const std::int64_t index = self->indexOfPlanDocumentInRecords(url);
      if (index >= 0) {
        const bool selected = index == self->selectedPlan();
        self->eraseEntry(index);
        const std::int64_t inserted = self->insertSortPlanDocument(entry);
        if (selected) self->setSelectedPlan(inserted);
        self->deleteAndInsertViewControllerItem(IndexPathMake(index), IndexPathMake(inserted));
      } else {
        const std::int64_t inserted = self->insertSortPlanDocument(entry);
        self->insertViewControllerElement({IndexPathMake(inserted)});
      }
      if (completion) completion(true);
    });
  });
}

void ProjectViewController::removeRemotelyDeletedPlanDocument(const URL& url) {
  // Only a package known to be gone is: a folder that can't be read says
  // nothing of it.
  if (!isAbsent(url)) return;
  const std::int64_t index = indexOfPlanDocumentInRecords(url);
  if (index < 0) return;
  if (storageGone()) {
    // Not deleted: its folder is no longer there. The storage choice says
    // so, and the listing that follows releases the plan.
    noticeStorageGone();
    return;
  }
  cancelLoadOf(url);
  if (index == loadedPlan()) loseLoadedPlan();
  removeEntry(index);
  checkPlanDocumentIndexes();
}

void ProjectViewController::loadingDone() {
  m_rebuilding_list = false;
  const std::string last = settingsStore().stringForKey(settings::kLastPlanOpenedURL).value_or("");
  std::int64_t index = -1;
  if (!last.empty()) index = indexOfPlanDocumentInRecords(library::urlFromString(last));
  index = validatedPlanDocumentIndex(index);
  selectViewControllerElement(index, false);
  m_listing = false;
  updateLoadingIndicator();

  m_library_loaded = true;
  importPendingPlans();

  cloudManager().setOnFinishDownloadingItemBlock(weakly([this](const URL& url) {
    if (auto doc = getSelectedPlanDocument(); doc && doc->fileURL() == url) open_plan();
  }));
  checkPlanDocumentIndexes();
}

void ProjectViewController::loadDemoPlanFromBundle() {
  const URL folder = m_demo_folder ? *m_demo_folder : platform::Bundle::main().root() / "Data" / "PlanDemo";
  std::error_code ec;
  const std::vector<std::string> names = platform::files::listFolder(folder, ec);
  const bool cloud = cloudManager().isCloudEnabled() && cloudManager().documentsDirectoryURL();
  const URL destinationFolder = cloud ? *cloudManager().documentsDirectoryURL() : localRoot();
  for (const std::string& name : names) {
    const URL source = folder / name;
    if (source.extension() != "." + std::string(PlanDocument::kExtension)) continue;
    const URL destination = destinationFolder / name;
    console("Copy to " + destination.string());
    std::error_code exists;
    if (fs::exists(fs::symlink_status(destination, exists))) {
      LIBRARY_LOG("DemoPlan : %s allready exist do not copy", destination.c_str());
      continue;
    }
    std::error_code copyError;
    if (platform::files::copyItem(source, destination, copyError))
      LIBRARY_LOG("%s", "[cloud folder] Duplicated Files");
    else
      LIBRARY_LOG("[cloud folder] Failed to copy file, %s, with new name: %s. Error: %s", source.c_str(),
                  destination.c_str(), copyError.message().c_str());
  }
}

ProjectViewController::URL ProjectViewController::create_empty_plan(
    std::function<void(bool created, const URL& url)> completion) {
  const URL url = getDocURL(getDocFileName({}, false));
  LIBRARY_LOG("Want to create file at %s", url.c_str());
  std::error_code ec;
  if (fs::exists(fs::symlink_status(url, ec))) {
    LIBRARY_LOG("%s", "file allready exist");
    if (completion) completion(true, url);
    return url;
  }
  auto document = std::make_shared<PlanDocument>(url);
  track(document);
  waitToDateAfterOthers(url.parent_path());
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  document->saveToURL(url, platform::SaveOperation::ForCreating, [weak, document, url, completion](bool ok) {
    auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
    if (!self) return;
    if (ok) {
      LIBRARY_LOG("File created at %s", url.c_str());
      document->closeWithCompletionHandler([weak, document](bool) {
        if (auto self = std::static_pointer_cast<ProjectViewController>(weak.lock())) self->untrack(document);
      });
      const std::int64_t index = self->insertSortPlanDocument(document);
      self->insertViewControllerElement({IndexPathMake(index)});
    } else {
      self->untrack(document);
      LIBRARY_LOG("Failed to create file at %s", url.c_str());
      tellWriteRefused("CreateFailedTitle", document->lastErrorCode());
    }
    if (completion) completion(ok, url);
  });
  return url;
}

void ProjectViewController::moveLocalPlansToCloud() {
  auto documents = cloudManager().documentsDirectoryURL();
  if (!documents) return;
  std::error_code ec;
  const URL root = localRoot();
  for (const std::string& name : platform::files::listFolder(root, ec)) {
    if (URL(name).extension() != "." + std::string(PlanDocument::kExtension)) continue;
    std::error_code ignored;
    platform::files::moveItem(root / name, *documents / name, ignored);
  }
}

void ProjectViewController::monitorConflict(const DocumentPtr& document) {
  if (document) cloudManager().monitorFileStateChangeNotificationForConflict(document->fileURL(), [] {});
}

// ---- opening and saving ----------------------------------------------------------------

void ProjectViewController::open_plan() {
  askToOpenSelected();
  show_hide_menu();
}

void ProjectViewController::loadPlan() {
  DocumentPtr document = getSelectedPlanDocument();
  if (!document) {
    m_load_reserve.release();
    return;
  }
  // What the user is doing in the plan being replaced ends first, as Escape
  // ends it: what it leaves in that plan is saved with it below, and
  // nothing it holds is freed under it when the model is rebuilt.
  if (m_neighbours) m_neighbours->cancelGestures();
  // An edit waiting to be written goes to the plan it was made in.
  writePlan();
  m_asked_to_open.reset();
  if (m_neighbours) m_neighbours->setOptionsButtonEnabled(false);

  m_currently_loaded_url = document->fileURL();
  AnalyticsLog::Instance().SetObjectValue(library::urlString(document->fileURL()), analytics::key::kCurrentlyLoaded);
  // The model keeps the plan it holds until the posted load runs, and so
  // does every save, preview or frame until then.
  m_loading_document = document;
  updateLoadingIndicator();
  updatePanelControls();

  platform::MainQueue::post(weakly([this, document] {
    if (m_loading_document != document) {
      // A later load took its place, or its plan left the list meanwhile;
      // with none to come, the plan in the editor stays.
      if (!m_loading_document) {
        updateLoadingIndicator();
        updatePanelControls();
        if (m_neighbours) m_neighbours->setOptionsButtonEnabled(true);
        if (loadedPlan() == -1) checkPlanDocumentIndexes();
      }
      return;
    }
    if (m_presenter) m_presenter->reset_interaction();
    // What the plan replaced still has pending is its own: an edit made
    // meanwhile is written into its package.
    writePlan();
    m_loading_document.reset();
    const protocol::Plan* plan = document->plan();
    if (!plan || !m_plan_inventory) {
      // Nothing of it can be read: the model keeps the plan in the editor,
      // which stays the loaded one, its title and its saves with it. The
      // user is told; with no plan in the editor, the panel stays over it.
      LIBRARY_LOG("Cannot load the plan of %s", document->fileURL().c_str());
      m_unreadable_plan = document;
      m_load_reserve.release();
      m_currently_loaded_url = loadedURL();
      AnalyticsLog::Instance().SetObjectValue(
          m_currently_loaded_url ? std::optional<AnalyticsLog::Value>(library::urlString(*m_currently_loaded_url))
                                 : std::nullopt,
          analytics::key::kCurrentlyLoaded);
      DAAlertController::showAlertViewInViewController(
          nullptr, std::string("UnreadablePlanTitle"), std::string("UnreadablePlanMessage"),
          {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
      updateLoadingIndicator();
      updatePanelControls();
      if (m_neighbours) m_neighbours->setOptionsButtonEnabled(true);
      if (loadedPlan() == -1) checkPlanDocumentIndexes();
      return;
    }
    // Previews waiting for a pause are pictures only, and are given up.
    dropWaitingPreviews();
    m_loaded_document = document;
    forgetSaveStatus();
    // The entry of its file is the document loaded (a listing may have read
    // the file again since the load was asked for).
    for (DocumentPtr& entry : m_plan_documents)
      if (entry->fileURL() == document->fileURL()) entry = document;
    logCurrentPlan();
    m_load_reserve.handOver();
    m_plan_inventory->loadPlan(plan);
    m_model_document = document;
    const bool damaged = document->planDamaged();
    if (damaged) {
      // A package with only part of its plan is not taken as the loaded
      // plan: no save writes the editor's plan over what could not be read.
      // The user is told, and can duplicate what was read; the panel comes
      // over the editor until a plan is chosen.
      LIBRARY_LOG("Cannot load the plan of %s", document->fileURL().c_str());
      m_loaded_document.reset();
      DAAlertController::showAlertViewInViewController(
          nullptr, std::string("DamagedPlanTitle"), std::string("DamagedPlanMessage"),
          {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
    } else {
      // The model holds the plan now; the document keeps its bytes.
      document->releasePlan();
      if (m_neighbours) m_neighbours->setDefaultWallHeight(m_plan_inventory->defaultWallHeight());
      rememberPlanToOpen(document->fileURL());
      // An earlier run ended before drawing the previews of its last
      // edits: they are drawn as an edit's are.
      if (document->previewsOutdated()) requestPreviews();
    }
    // The load ends here, however it went: the first frame of its plan,
    // which the end of load below may still wait for, is no part of it
    // (with the panel back over a plan that could not be read, it never
    // comes).
    updateLoadingIndicator();
    onEndLoad_vistraLoaded(true, false);
    updatePanelControls();
    if (m_neighbours) m_neighbours->setOptionsButtonEnabled(true);
    if (damaged) checkPlanDocumentIndexes();
  }));
}

void ProjectViewController::onEndLoad_vistraLoaded(bool fileLoaded, bool vistraLoaded) {
  if (fileLoaded) m_file_loaded = true;
  if (vistraLoaded) m_vistra_loaded = true;
  if (!m_file_loaded || !m_vistra_loaded) return;
  m_file_loaded = false;
  m_vistra_loaded = false;
  if (m_renderer) m_renderer->triggerCenterCamera();
  if (m_presenter) m_presenter->setControlMode(0);
  if (m_neighbours) m_neighbours->resetUI();
}

void ProjectViewController::updateLoadingIndicator() {
  if (!m_listing && !m_loading_document) hideLoadingWheel();
  else if (!m_loading.isShown()) showLoadingWheel();
}

void ProjectViewController::save_plan() { save_plan(true); }

void ProjectViewController::save_plan(bool save) {
  if (!save) return;
  if (!m_plan_write_due) {
    m_plan_write_due = true;
    platform::MainQueue::post(weakly([this] { writePlan(); }));
  }
  requestPreviews();
}

void ProjectViewController::writePlan() {
  if (!m_plan_write_due) return;
  m_plan_write_due = false;
  DocumentPtr document = getLoadedPlanDocument();
  if (!document || !storePlan(document)) return;
  console("[cloud folder] Save : " + document->fileURL().filename().string());
  saveOver(document, nullptr);
}

bool ProjectViewController::storePlan(const DocumentPtr& document) {
  vault::PlanBytes contents;
  if (!m_plan_inventory || !m_plan_inventory->savePlan(contents, document->metadata().get()) ||
      !document->setPlanContents(contents)) {
    LIBRARY_LOG("Failed to save %s", document->fileURL().c_str());
    saveEnded(document, false, {});
    return false;
  }
  logCurrentPlan();
  updateMeasured();
  return true;
}

double ProjectViewController::previewPauseSeconds() const {
  return std::clamp(kPreviewPausePerPreviewSecond * m_preview_seconds, kPreviewPauseSeconds,
                    kLongestPreviewPauseSeconds);
}

void ProjectViewController::requestPreviews() {
  m_previews_due = true;
  if (!m_input) {
    releasePreviews();
    return;
  }
  waitForPause();
}

void ProjectViewController::waitForPause() {
  if (m_pause_timer && m_pause_timer->isValid()) return;
  const double pause = previewPauseSeconds();
  const double left = pause - m_input->secondsSinceInput();
  // A one-shot timer for when the pause would be long enough: no polling
  // while the user goes on, one look each time it comes.
  m_pause_timer = platform::MainQueue::after(std::max(0.0, left), weakly([this] {
    m_pause_timer.reset();
    if (!m_previews_due) return;
    if (!m_input || m_input->secondsSinceInput() >= previewPauseSeconds()) releasePreviews();
    else waitForPause();
  }));
}

void ProjectViewController::releasePreviews() {
  m_previews_due = false;
  if (m_pause_timer) m_pause_timer->invalidate();
  m_pause_timer.reset();
  triggerPreview();
}

void ProjectViewController::dropWaitingPreviews() {
  m_previews_due = false;
  if (m_pause_timer) m_pause_timer->invalidate();
  m_pause_timer.reset();
}

std::int64_t ProjectViewController::loadingPlan() const {
  return m_loading_document ? indexOfPlanDocumentInRecords(m_loading_document->fileURL()) : -1;
}

void ProjectViewController::cancelLoadOf(const URL& url) {
  if (m_loading_document && m_loading_document->fileURL().filename() == url.filename()) m_loading_document.reset();
}

void ProjectViewController::finishSaving() {
  if (m_previews_due) releasePreviews();
}

void ProjectViewController::saveBeforeExit() {
  // Previews are only pictures: those not drawn yet are drawn when the
  // plan is next opened, its package telling they are older than it.
  if (m_pause_timer) m_pause_timer->invalidate();
  m_pause_timer.reset();
  m_previews_due = false;
  m_preview_frame_asked = false;
  writePlan();
}

bool ProjectViewController::isSaving() const {
  return m_plan_write_due || m_previews_due || m_preview_frame_asked || m_previews_in_making > 0;
}

void ProjectViewController::triggerPreview() {
  if (!m_renderer) return;
  if (m_presenter) {
    m_renderer->setPreview3DCamera(m_presenter->captureSnapshot(true));
    m_renderer->setPreview2DCamera(m_presenter->captureSnapshot(false));
  }
  m_preview_frame_asked = true;
  m_renderer->triggerPreviewRender();
}

void ProjectViewController::do_save_plan(bool withThumbnails) { do_save_plan(withThumbnails, nullptr); }

void ProjectViewController::do_save_plan(bool withThumbnails, BoolCompletion completion) {
  if (m_preview_frame_asked && m_renderer) m_preview_seconds = m_renderer->lastPreviewSeconds();
  m_preview_frame_asked = false;
  // Only the loaded plan matters: the selection may be anywhere, even none.
  DocumentPtr document = getLoadedPlanDocument();
  if (!document) return;
  // This write takes the plan as it is now.
  m_plan_write_due = false;
  if (!m_should_show_menu && m_renderer) m_renderer->setPaused(true);
  if (!withThumbnails) {
    document->metadata()->setThumbnail2D(nullptr);
    document->metadata()->setThumbnail3D(nullptr);
  }
  if (!storePlan(document)) {
    if (completion) completion(false);
    return;
  }
  console("[cloud folder] Save : " + document->fileURL().filename().string());
  if (!withThumbnails || !m_renderer) {
    saveOver(document, std::move(completion));
    return;
  }
  // The pictures are shrunk and encoded off the main thread; the package
  // is written once they are in the document, with its plan as it is then
  // (a later edit's write may have come in between).
  m_renderer->updatePreview();
  ImagePtr shot3D = m_renderer->preview3D();
  ImagePtr shot2D = m_renderer->preview2D();
  // The plan they show: a later edit may be written before they are.
  PlanDocument::PlanBytesPtr shown = document->planBytes();
  ++m_previews_in_making;
  track(document);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  platform::GlobalQueue::shared().async([weak, document, shot2D, shot3D, shown, completion = std::move(completion)] {
    std::optional<PlanDocument::Preview> preview2D, preview3D;
    if (shot2D) preview2D = PlanDocument::makePreview2D(shot2D);
    if (shot3D) preview3D = PlanDocument::makePreview3D(shot3D);
    // Encoded here rather than on the document's queue, which writes.
    for (auto* preview : {&preview2D, &preview3D})
      if (*preview && (*preview)->entry) (*preview)->entry->regularFileContents();
    const std::optional<std::uint64_t> digest =
        shown ? std::optional<std::uint64_t>(PlanDocument::planDigest(*shown)) : std::nullopt;
    platform::MainQueue::post([weak, document, preview2D = std::move(preview2D), preview3D = std::move(preview3D),
                               digest, completion]() mutable {
      auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
      const bool both = preview2D && preview3D;
      if (preview3D) document->setPreview(std::move(*preview3D), true);
      if (preview2D) document->setPreview(std::move(*preview2D), false);
      if (both) document->metadata()->setPreviewedPlan(digest);
      if (!self) return;
      --self->m_previews_in_making;
      self->untrack(document);
      self->saveOver(document, std::move(completion));
    });
  });
}

void ProjectViewController::saveOver(const DocumentPtr& document, BoolCompletion completion) {
  if (document == m_loaded_document) m_save_status = SaveStatus::Saving;
  track(document);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  document->saveToURL(document->fileURL(), platform::SaveOperation::ForOverwriting,
                      [weak, document, completion](bool ok) {
                        auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
                        if (self) self->untrack(document);
                        if (ok) {
                          console("[cloud folder] Saved success");
                        } else {
                          LIBRARY_LOG("Failed to save %s", document->fileURL().c_str());
                          console("Failed to save " + document->fileURL().string() + ": " + document->lastError());
                        }
                        if (self) self->saveEnded(document, ok, ok ? std::error_code() : document->lastErrorCode());
                        if (completion) completion(ok);
                      });
}

void ProjectViewController::savePreview() {
  if (!m_renderer) return;
  m_renderer->updatePreview();
  DocumentPtr document = getLoadedPlanDocument();
  if (!document) return;
  ImagePtr shot3D = m_renderer->preview3D();
  ImagePtr shot2D = m_renderer->preview2D();
  if (shot3D) document->setPreview3D(shot3D);
  if (shot2D) document->setPreview2D(shot2D);
  if (shot3D && shot2D) {
    if (PlanDocument::PlanBytesPtr bytes = document->planBytes())
      document->metadata()->setPreviewedPlan(PlanDocument::planDigest(*bytes));
  }
}

void ProjectViewController::saveMetaData(const std::string& comment) {
  DocumentPtr document = getSelectedPlanDocument();
  if (!document) return;
  LIBRARY_LOG("[SaveMetaData] Saving : %s", document->fileURL().c_str());
  document->metadata()->setComment(comment);
  saveOver(document, nullptr);
}

void ProjectViewController::logCurrentPlan() {
  DocumentPtr document = getLoadedPlanDocument();
  if (!document) return;
  // Printing a large plan takes long: its bytes are printed off the main
  // thread.
  if (PlanDocument::PlanBytesPtr bytes = document->planBytes()) {
    AnalyticsLog::Instance().SetObjectValueLater(
        [bytes] {
          protocol::Plan plan;
          serialization::parse(plan, bytes->str());
          return std::optional<AnalyticsLog::Value>(serialization::toText(plan));
        },
        analytics::key::kPlanData);
  }
}

// ---- the panel ----------------------------------------------------------------------------

void ProjectViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  if (auto self = weak.lock())
    cloudSettings().setProjectDelegate(std::dynamic_pointer_cast<ProjectDelegate>(self));
  m_currently_loaded_url.reset();
  startReachabilityWatch();
  removeStaleExportFolders();
}

void ProjectViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  if (auto v = viewIfLoaded()) v->setHidden(false);
  if (m_renderer)
    m_renderer->setOnEndedPreviewRender(weakly([this](bool withThumbnails) { do_save_plan(withThumbnails); }),
                                        true);
}

void ProjectViewController::show_hide_menu() {
  if (auto v = viewIfLoaded()) v->endEditing(true);
  if (m_neighbours) {
    m_neighbours->endEditing();
    m_neighbours->setOptionsInteractionEnabled(false);
  }
  if (m_presenter) m_presenter->reset_interaction();
  // Which way it goes is known now: the index check may open it meanwhile.
  const bool show = m_should_show_menu;
  if (show) {
    if (auto main = m_main_view.lock()) main->setUserInteractionEnabled(false);
    if (m_neighbours) m_neighbours->userDidSignificantEvent();
    cloudManager().registerUpdate();
    updateViewControllerOnLoad();
    checkPlanDocumentIndexes();
    if (m_neighbours) m_neighbours->setTouchPadHidden(true);
  } else {
    // The cloud folder's live updates go on while the panel is hidden: its
    // listing must see the plan in the editor go the moment it goes.
    if (auto main = m_main_view.lock()) main->setUserInteractionEnabled(true);
  }
  show_hide_menu_animation(show);
}

void ProjectViewController::comeBackOverEditor() {
  updateViewControllerOnLoad();
  checkPlanDocumentIndexes();
  bringPanelOver();
}

void ProjectViewController::bringPanelOver() {
  // Open or opening already; or sliding away, and the end of that slide
  // decides from what holds then.
  if (!m_should_show_menu || m_is_animating) return;
  // As the toggle opens it: the editor takes no touches under it.
  if (auto main = m_main_view.lock()) main->setUserInteractionEnabled(false);
  if (m_neighbours) {
    m_neighbours->setOptionsInteractionEnabled(false);
    m_neighbours->setTouchPadHidden(true);
  }
  show_hide_menu_animation(true);
}

void ProjectViewController::show_hide_menu_animation(bool show) {
  if (show != m_should_show_menu) return;
  if (m_renderer) {
    if (show && m_previews_due) {
      // The panel shows the plan's thumbnails: the previews of its edits
      // are drawn in the last frame before the pause.
      releasePreviews();
      m_renderer->setPauseNextFrame();
    } else {
      m_renderer->setPaused(true);
    }
  }
  // The plan to load is read while the panel slides away, and the heap its
  // load will take is made ready meanwhile.
  if (!show) {
    if (DocumentPtr document = planToLoadOnClose()) {
      // A job of the document like any other: the close waits for it.
      track(document);
      document->preparePlan([weak = std::weak_ptr<ui::ViewController>(weak_from_this()), document] {
        if (auto self = std::static_pointer_cast<ProjectViewController>(weak.lock())) self->untrack(document);
      });
      m_load_reserve.take(reserveBytesFor(*document));
    }
  } else if (show) {
    m_load_reserve.release();
  }
  const std::uint64_t slide = ++m_slide;
  ui::View::animate(
      kMenuAnimationSeconds, 0, ui::AnimationAllowUserInteraction,
      weakly([this, show] {
        if (m_neighbours) m_neighbours->hideBrowserMenus();
        m_is_animating = true;
        auto v = view();
        if (show) {
          v->setFrame(ui::Rect{0, 0, v->bounds().size.width, v->bounds().size.height});
          if (m_neighbours) m_neighbours->full_hide_menu(true);
          m_should_show_menu = false;
        } else {
          v->setFrame(hiddenMenuFrame());
          if (m_neighbours) m_neighbours->full_hide_menu(false);
          m_should_show_menu = true;
        }
      }),
      weakly([this, slide](bool) {
        // A later slide took its place: its own end decides.
        if (slide != m_slide) return;
        m_is_animating = false;
        if (!m_should_show_menu) {
          updateViewControllerAfterLoad();
          updatePanelControls();
          return;
        }
        // Closed: what that does is worked out from what holds now, however
        // the list changed or what was pressed during the slide.
        if (planToLoadOnClose()) loadPlan();
        else m_load_reserve.release();
        if (!m_loaded_document && !m_loading_document) {
          // Nothing for the editor to show: the panel does not leave it bare.
          comeBackOverEditor();
          return;
        }
        if (auto main = m_main_view.lock()) main->setUserInteractionEnabled(true);
        if (m_renderer) m_renderer->setPaused(false);
        if (m_neighbours) {
          m_neighbours->setOptionsInteractionEnabled(true);
          m_neighbours->setTouchPadHidden(false);
        }
        updatePanelControls();
      }));
  updatePanelControls();
}

void ProjectViewController::viewWillLayoutSubviews() {
  ui::ViewController::viewWillLayoutSubviews();
  auto v = viewIfLoaded();
  if (!v) return;
  const ui::Rect frame = v->frame();
  v->setFrame(m_should_show_menu ? hiddenMenuFrame() : ui::Rect{0, frame.origin.y, frame.size.width, frame.size.height});
}

ui::Rect ProjectViewController::hiddenMenuFrame() {
  auto v = view();
  const auto button = m_show_hide_button.lock();
  const double strip = button ? button->frame().size.width : 0;
  return {strip - v->frame().size.width, v->frame().origin.y, v->bounds().size.width, v->bounds().size.height};
}

void ProjectViewController::checkPlanDocumentIndexes() {
  const auto count = static_cast<std::int64_t>(m_plan_documents.size());
  if (count > 0) {
    if (selectedPlan() < 0) setSelectedPlan(0);
    enableProjectMenu(selectedPlan());
  } else {
    setSelectedPlan(-1);
    disableProjectMenu();
  }
  releaseUnlistedPlan();
  // A plan whose load is posted counts as loaded: the panel does not come
  // over it.
  if (loadedPlan() == -1 && loadingPlan() == -1) bringPanelOver();
  updatePanelControls();
}

bool ProjectViewController::refusedToLoad(const DocumentPtr& document) const {
  return document && (document->planDamaged() || document == m_unreadable_plan.lock());
}

ProjectViewController::DocumentPtr ProjectViewController::planToLoadOnClose() const {
  if (m_loading_document) return nullptr;
  DocumentPtr selected = getSelectedPlanDocument();
  if (!selected) return nullptr;
  if (m_asked_to_open && selected->fileURL() == *m_asked_to_open) return selected;
  // With no plan in the editor, closing the panel opens the selected plan;
  // not one that could not be read a moment ago: that would only say so
  // again. The user chooses another, or asks for it again with Open.
  if (!m_loaded_document) return refusedToLoad(selected) ? nullptr : selected;
  // The editor's plan changed elsewhere and was read again.
  if (selected == m_loaded_document && m_model_document.lock() != m_loaded_document) return selected;
  return nullptr;
}

void ProjectViewController::updatePanelControls() {
  if (getSelectedPlanDocument()) enableDetailView();
  else disableDetailView();
  // Hidden, the button brings the panel; shown, it closes it onto a plan
  // only. Not while a plan is being loaded.
  const bool closes = m_loaded_document || planToLoadOnClose();
  setButtonEnabled(m_show_hide_button, !m_loading_document && (m_should_show_menu || closes));
}

void ProjectViewController::enableProjectMenu(std::int64_t index) {
  selectViewControllerElement(index, false);
  updatePanelControls();
}

void ProjectViewController::disableProjectMenu() {
  setSelectedPlan(-1);
  resetDetailView();
  bringPanelOver();
}

void ProjectViewController::open_help() {
  if (m_neighbours) m_neighbours->openHelpMenu();
}

void ProjectViewController::applyButtonTemplate(const std::string& title, ui::Button& button, unsigned state,
                                                double inset, double leftOffset) {
  button.setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
  button.setReversesTitleShadowWhenHighlighted(true);
  const ui::Color shadow{1, 1, 1, 0.75f};
  setupButtonTextTemplate(title, button, state, 17, ui::Color{0.19f, 0.42f, 0.52f, 1}, shadow, {0, 1}, inset,
                          leftOffset);
  setupButtonTextTemplate(title, button, ui::ControlStateHighlighted, 17, ui::Color{0.47f, 0.78f, 0.90f, 1},
                          shadow, {0, 1}, inset, leftOffset);
}

void ProjectViewController::setupButtonTextTemplate(const std::string& title, ui::Button& button, unsigned state,
                                                    double textSize, ui::Color textColor, ui::Color shadowColor,
                                                    ui::Size shadowOffset, double inset, double leftOffset) {
  ui::AttributedText text;
  text.text = title;
  text.font = ui::Font{"Helvetica", textSize};
  text.color = textColor;
  text.shadowColor = shadowColor;
  text.shadowOffset = shadowOffset;
  text.shadowBlur = 0;
  button.setAttributedTitle(text, state);
  ui::EdgeInsets insets = button.titleEdgeInsets();
  insets.left = leftOffset;
  insets.bottom = inset;
  button.setTitleEdgeInsets(insets);
}
