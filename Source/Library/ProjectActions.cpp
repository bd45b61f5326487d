// The projects screen's actions on whole documents: new, import, duplicate,
// rename and erase.
#include <iostream>
#include <system_error>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/CloudManager.h"
#include "Library/LibraryFiles.h"
#include "Library/ProjectViewController.h"
#include "Library/SharedPlanArchive.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Localization.h"
#include "Platform/services/AnalyticsLog.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/DAAlertController.h"
#include "Platform/ui/TextField.h"

#define LIBRARY_LOG(format, ...) \
  CrashLogger::instance().log("%s line %d $ " format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace fs = std::filesystem;

namespace {

void console(const std::string& line) { std::cerr << line << '\n'; }

// Anything there, or what can't be told apart from it: never replaced.
bool itemExists(const fs::path& path) { return library::presenceOf(path) != library::Presence::Absent; }

}  // namespace

void ProjectViewController::newPlanAlert() {
  auto fields = std::make_shared<DAAlertTextFields>();
  auto create = DAAlertAction::actionWithTitle("OK", DAAlertActionStyleDefault, weakly([this, fields] {
                                                 createPlanNamed(fields->empty() ? std::string()
                                                                                 : fields->front()->text());
                                               }));
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("NewPlanMessage"), std::nullopt, {create}, 1,
      [fields](const DAAlertTextFields& made) { *fields = made; }, nullptr);
}

void ProjectViewController::createPlanNamed(const std::string& typed) {
  const URL url = getDocURL(getDocFileName(library::safeFileBase(typed), true));
  LIBRARY_LOG("Want to create file at %s", url.c_str());
  auto document = std::make_shared<PlanDocument>(url);
  const std::int64_t index = insertSortPlanDocument(document);
  insertViewControllerElement({IndexPathMake(index)});
  updateViewControllerAfterAddition(index, true);
  track(document);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  waitToDateAfterOthers(url.parent_path());
  // Creating never replaces: a package of that name that is not listed
  // makes the creation fail, and the entry goes again.
  document->saveToURL(url, platform::SaveOperation::ForCreating, [weak, document, url](bool ok) {
    auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
    if (!self) return;
    if (!ok) {
      self->untrack(document);
      LIBRARY_LOG("Failed to create file at %s", url.c_str());
      self->removePlanDocument(url);
      tellWriteRefused("CreateFailedTitle", document->lastErrorCode());
      return;
    }
    console("File created at " + url.string());
    // Not the loaded plan yet: the model holds another until it is loaded.
    document->closeWithCompletionHandler([weak, document, url](bool closed) {
      auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
      if (!self) return;
      self->untrack(document);
      if (!closed) LIBRARY_LOG("Fail to close create file : %s", url.c_str());
      // What the user asked for last: a plan handed in meanwhile may have
      // taken the selection. Where it is now: it may have been renamed.
      const std::int64_t index = self->indexOfPlanDocumentInRecords(document->fileURL());
      if (index < 0) return;
      self->selectViewControllerElement(index, false);
      self->openAddedPlan();
    });
  });
}

ProjectViewController::URL ProjectViewController::importFolder() {
  CloudManager& cloud = cloudManager();
  return cloud.isCloudEnabled() && cloud.documentsDirectoryURL() ? *cloud.documentsDirectoryURL() : localRoot();
}

void ProjectViewController::importPlan(const URL& url) {
  m_import_plan_urls.push_back(url);
  importPendingPlans();
}

void ProjectViewController::importPendingPlans() {
  // While the list is built anew, the end of the loading goes on from here:
  // it first selects the remembered plan, which must not take the place of
  // a plan received.
  if (m_importing || m_ending || m_rebuilding_list) return;
  if (m_import_plan_urls.empty()) {
    if (!m_last_import) return;
    const std::int64_t index = indexOfPlanDocumentInRecords(*m_last_import);
    m_last_import.reset();
    if (index < 0) return;
    // What the user is doing ends first, as Escape ends it: a text typed
    // for the selected plan goes back to that plan before the selection
    // moves, a drag in the open plan ends before another replaces it.
    if (m_neighbours) m_neighbours->cancelGestures();
    selectViewControllerElement(index, false);
    openAddedPlan();
    return;
  }
  const URL url = m_import_plan_urls.front();
  m_import_plan_urls.pop_front();
  const auto destination = unpackReceivedPlan(url);
  if (!destination) {
    importPendingPlans();
    return;
  }
  m_importing = true;
  registerPlanDocument(*destination, false, weakly([this, destination = *destination](bool registered) {
    m_importing = false;
    if (registered) m_last_import = destination;
    importPendingPlans();
  }));
}

std::optional<ProjectViewController::URL> ProjectViewController::unpackReceivedPlan(const URL& url) {
  const URL folder = importFolder();
  // The received name comes from outside: cleaned like a typed one.
  std::string base = library::safeFileBase(url.stem().string());
  if (base.empty()) base = platform::localizedString("NewFile");
  const std::string extension = "." + std::string(PlanDocument::kExtension);
  URL destination = folder / (base + extension);
  // A clash never merges into an existing package: "(mail)", then
  // "(mail)(1)", "(mail)(2)"...
  for (int n = 0; itemExists(destination) || findPlanDocumentInRecords(destination.filename().string()); ++n)
    destination = folder / (base + "(mail)" + (n ? "(" + std::to_string(n) + ")" : std::string()) + extension);

  waitToDateAfterOthers(folder);
  std::string error;
  std::error_code diskError;
  if (!library::unzipSharedPlan(url, destination, error, {}, &diskError)) {
    if (!diskError) {
      refuseImport(url, error);
      return std::nullopt;
    }
    // A plan, which the library's folder could not take.
    LIBRARY_LOG("Import of %s not written: %s", url.c_str(), error.c_str());
    tellWriteRefused("ImportFailedTitle", diskError, "ImportNotWrittenMessage");
    return std::nullopt;
  }
  return destination;
}

void ProjectViewController::importPendingPlansBeforeEnd() {
  m_ending = true;
  m_last_import.reset();
  while (!m_import_plan_urls.empty()) {
    const URL url = m_import_plan_urls.front();
    m_import_plan_urls.pop_front();
    unpackReceivedPlan(url);
  }
}

void ProjectViewController::refuseImport(const URL& url, const std::string& why) {
  LIBRARY_LOG("Import of %s refused: %s", url.c_str(), why.c_str());
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("ImportFailedTitle"), std::string("ImportFailedMessage"),
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
}

void ProjectViewController::tellWriteRefused(const char* titleKey, std::error_code cause, const char* afterKey) {
  std::string message = library::writeFailureReason(cause);
  if (afterKey) message += " " + platform::localizedString(afterKey);
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string(titleKey), message,
      {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
}

void ProjectViewController::openAddedPlan() {
  if (!m_should_show_menu) {
    open_plan();
    return;
  }
  // The panel is closed, or closing: it stays so.
  askToOpenSelected();
  if (!m_is_animating) loadPlan();
}

void ProjectViewController::removeInterruptedImports() { library::removeInterruptedImports(importFolder()); }

void ProjectViewController::duplicate_plan() {
  DocumentPtr selected = getSelectedPlanDocument();
  if (!selected) return;
  const URL url = getDocURL(getDocFileName(selected->name(), true));
  auto copy = std::make_shared<PlanDocument>(url);
  auto source = std::make_shared<PlanDocument>(selected->fileURL());
  track(source);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  source->openWithCompletionHandler([weak, source, copy, url](bool opened) {
    auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
    if (!self) return;
    const protocol::Plan* plan = opened ? source->plan() : nullptr;
    if (!plan) {
      self->untrack(source);
      LIBRARY_LOG("Cannot read the plan of %s to duplicate it", source->fileURL().c_str());
      DAAlertController::showAlertViewInViewController(
          nullptr, std::string("DuplicateFailedTitle"), std::string("UnreadablePlanMessage"),
          {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
      return;
    }
    copy->setPlan(std::make_unique<protocol::Plan>(*plan));
    copy->setMetadata(PlanMetaData::initWithPlanMetadata(*source->metadata()));
    copy->copyScreenshots(*source);
    const std::int64_t index = self->insertSortPlanDocument(copy);
    self->insertViewControllerElement({IndexPathMake(index)});
    self->track(copy);
    self->waitToDateAfterOthers(url.parent_path());
    copy->saveToURL(url, platform::SaveOperation::ForCreating, [weak, source, copy, url](bool ok) {
      auto self = std::static_pointer_cast<ProjectViewController>(weak.lock());
      if (!self) return;
      if (ok) {
        console("File duplicated at " + url.string());
        source->closeWithCompletionHandler([weak, source](bool) {
          if (auto self = std::static_pointer_cast<ProjectViewController>(weak.lock())) self->untrack(source);
        });
        copy->closeWithCompletionHandler([weak, copy](bool) {
          if (auto self = std::static_pointer_cast<ProjectViewController>(weak.lock())) self->untrack(copy);
        });
      } else {
        self->untrack(source);
        self->untrack(copy);
        LIBRARY_LOG("Failed to duplicate file at %s", url.c_str());
        self->removePlanDocument(url);
        tellWriteRefused("DuplicateFailedTitle", copy->lastErrorCode());
      }
    });
  });
}

namespace {

// A rename refused: the name between quotes, then why.
void nameAlert(const std::string& name, const char* reasonKey) {
  DAAlertController::showAlertViewInViewController(
      nullptr, std::nullopt, "\"" + name + "\" " + platform::localizedString(reasonKey),
      {DAAlertAction::actionWithTitle("OK", DAAlertActionStyleDefault, nullptr)});
}

}  // namespace

bool ProjectViewController::renameSelectedPlanDocument(const std::string& typed) {
  DocumentPtr document = getSelectedPlanDocument();
  if (!document) return false;
  // Mended as New mends a typed name.
  const std::string newName = library::safeFileBase(typed);
  if (newName == document->name()) return true;
  if (newName.empty()) {
    LIBRARY_LOG("Rename to an unusable name refused: %s", typed.c_str());
    nameAlert(typed, "NameCannotBeUsed");
    return false;
  }
  const std::string fileName = newName + "." + std::string(PlanDocument::kExtension);
  const URL to = getDocURL(fileName);
  // An unlisted package of that name is never replaced either.
  if (findPlanDocumentInRecords(fileName) || itemExists(to)) {
    nameAlert(newName, "NameAlreadyExist");
    return false;
  }
  console("[cloud folder] Renaming Files");
  const URL from = document->fileURL();
  const bool wasLoaded = m_loaded_document && m_loaded_document->fileURL() == from;
  // Pending writes go to the old place first.
  document->waitForFileAccess();
  if (wasLoaded) m_loaded_document->waitForFileAccess();
  std::error_code ec;
  if (!platform::files::moveItem(from, to, ec)) {
    LIBRARY_LOG("Rename of %s failed: %s", from.c_str(), ec.message().c_str());
    DAAlertController::showAlertViewInViewController(
        nullptr, std::nullopt, std::string("RenameFailed"),
        {DAAlertAction::actionWithTitle("OK", DAAlertActionStyleDefault, nullptr)});
    return false;
  }
  console("[cloud folder] Renamed Files");
  const bool wasLoadedLast = m_currently_loaded_url && m_currently_loaded_url->filename() == from.filename();
  document->presentedItemDidMoveToURL(to);
  if (wasLoaded && m_loaded_document != document) m_loaded_document->presentedItemDidMoveToURL(to);
  m_selected_url = to;
  updateViewControllerInfo(selectedPlan(), true);
  if (wasLoaded) {
    // The next start opens the plan under its new name.
    UserDefaultManager& store = UserDefaultManager::sharedInstance();
    if (store.stringForKey(settings::kLastPlanOpenedURL) == library::urlString(from))
      store.setObject(platform::PlistValue(library::urlString(to)), settings::kLastPlanOpenedURL);
  }
  if (wasLoadedLast) {
    m_currently_loaded_url = to;
    AnalyticsLog::Instance().SetObjectValue(library::urlString(to), analytics::key::kCurrentlyLoaded);
  }
  return true;
}

void ProjectViewController::erasePlanAlert() {
  // The plan asked about, whatever is selected or opened by the answer (a
  // plan handed over meanwhile is both); a rename keeps it the same plan.
  DocumentPtr asked = getSelectedPlanDocument();
  auto erase = DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDestructive, weakly([this, asked] {
                                                // Gone from the list meanwhile: nothing is left to delete.
                                                if (!asked) return;
                                                const auto index = indexOfPlanDocumentInRecords(asked->fileURL());
                                                if (auto doc = getPlanDocument(index)) deletePlanDocument(doc);
                                              }));
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("PlanDeletion"), std::string("ExplainDeletionChoice"),
      {erase, DAAlertAction::actionWithTitle("Cancel", DAAlertActionStyleCancel, nullptr)});
}

bool ProjectViewController::deletePlanDocument(const DocumentPtr& document) {
  if (!document) return false;
  const URL url = document->fileURL();
  // A write still queued would bring the package back after the removal.
  document->waitForFileAccess();
  for (const DocumentPtr& pending : documentsInFlight())
    if (pending->fileURL() == url) pending->waitForFileAccess();

  std::error_code ec;
  if (!platform::files::removeItem(url, ec) && ec != std::errc::no_such_file_or_directory) {
    LIBRARY_LOG("Remove Error : %s", ec.message().c_str());
    DAAlertController::showAlertViewInViewController(
        nullptr, std::string("PlanDeletion"), std::string("DeletionFailed"),
        {DAAlertAction::actionWithTitle("Ok", DAAlertActionStyleDefault, nullptr)});
    return false;
  }
  const std::int64_t index = indexOfPlanDocumentInRecords(url);
  if (index < 0) {
    LIBRARY_LOG("Error: the entry %s cannot be found", url.c_str());
    return true;
  }
  const bool wasLoaded = index == loadedPlan();
  const bool wasSelected = index == selectedPlan();
  cancelLoadOf(url);
  removeEntry(index);
  if (wasLoaded) {
    m_loaded_document.reset();
    AnalyticsLog::Instance().SetObjectValue(std::nullopt, analytics::key::kCurrentlyLoaded);
  }
  if (m_plan_documents.empty()) {
    checkPlanDocumentIndexes();
  } else if (wasSelected) {
    updateViewControllerAfterDeletion(index > 0 ? index - 1 : 0, true);
    askToOpenSelected();
  } else if (selectedPlan() >= 0) {
    // Another plan was selected meanwhile (a plan handed over is): the
    // selection stays on it.
    selectViewControllerElement(selectedPlan(), false);
  }
  // The editor never goes on showing a plan whose package is gone: the
  // panel comes over it, and closing it loads the selected plan.
  // (The index check forces it open when no plan is loaded.)
  if (wasLoaded && !m_plan_documents.empty()) checkPlanDocumentIndexes();
  return true;
}
