/*
 * Keeps one plan document loaded into the inventory and written to disk. `open` first tries the
 * remembered URL through `openExisting`, and otherwise `create` picks a free package name, after
 * which `save` writes the new plan at once. `save` serializes the model and compares it with
 * `m_saved`, so an unchanged plan that is already on disk is not written again. `m_on_disk`
 * chooses between creating and overwriting the package. `save_plan` folds several edits into one
 * posted save, and `waitFor` turns the document's asynchronous completions into a blocking answer
 * by pumping the main queue.
 */
#include "App/PlanSession.h"

#include <cstdio>
#include <system_error>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "Library/PlanInventory.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/settings/UserDefaultManager.h"

namespace app {

namespace {

// Stripped from the remembered setting when reading it, and put back in front of the path when
// storing it.
constexpr std::string_view k_file_scheme = "file://";

// Runs the document's queued file access and its completion (posted to the
// main queue) before returning the completion's answer.
template <class Start>
bool waitFor(PlanDocument& document, Start start) {
  // `done` tells a completion that never ran apart from one that reported failure; both end as
  // false.
  bool done = false, result = false;
  start([&](bool success) {
    done = true;
    result = success;
  });
  document.waitForFileAccess();
  // Stops once the completion has run, or once the main queue has nothing left to run; in the
  // second case the answer is false.
  while (!done && platform::MainQueue::runUntilIdle() > 0) {
  }
  return done && result;
}

}  // namespace

PlanSession::PlanSession(PlanInventory& inventory, UserDefaultManager& settings, std::filesystem::path documents)
    : m_inventory(inventory), m_settings(settings), m_documents(std::move(documents)) {}

PlanSession::~PlanSession() = default;

bool PlanSession::openExisting(const std::filesystem::path& url) {
  std::error_code ec;
  // A package is a directory, so a missing path or a plain file fails before any document is made;
  // `ec` keeps the check from throwing.
  if (!std::filesystem::is_directory(url, ec)) return false;
  auto document = std::make_shared<PlanDocument>(url);
  if (!waitFor(*document, [&](auto completion) { document->openWithCompletionHandler(completion); })) return false;
  // `m_document` is replaced only after both the open and the load succeed, so a failure leaves
  // the session as it was.
  if (!m_inventory.loadPlan(document->getPlan())) return false;
  m_document = std::move(document);
  m_on_disk = true;
  // Recording the loaded state here lets the next `save` skip writing until the model changes.
  m_saved = snapshot();
  return true;
}

std::string PlanSession::snapshot() const {
  protocol::Plan plan;
  PlanMetaData metadata;
  // The metadata is a local that is thrown away; only the plan goes into the snapshot.
  m_inventory.savePlan(&plan, &metadata);
  // The document's own fields (id, name) are not the model's: partial.
  return plan.SerializePartialAsString();
}

bool PlanSession::create(std::string* error) {
  std::error_code ec;
  // The error is ignored here; an unusable folder shows up below as no free candidate, or later as
  // a failed save.
  std::filesystem::create_directories(m_documents, ec);
  // The first free name.
  std::filesystem::path url;
  // Tries "My plan", then "My plan 2" and so on up to "My plan 999"; a name for which `packageURL`
  // gives nothing is skipped.
  for (int n = 1; n < 1000 && url.empty(); ++n) {
    const std::string name = n == 1 ? "My plan" : "My plan " + std::to_string(n);
    auto candidate = PlanDocument::packageURL(m_documents, name);
    if (candidate && !std::filesystem::exists(*candidate, ec)) url = *candidate;
  }
  if (url.empty()) {
    if (error) *error = "no free plan name in " + m_documents.string();
    return false;
  }
  auto document = std::make_shared<PlanDocument>(url);
  document->initPlan();
  if (!m_inventory.loadPlan(document->getPlan())) {
    if (error) *error = "the new plan could not be loaded";
    return false;
  }
  m_document = std::move(document);
  // With `m_on_disk` false, the next `save` skips the snapshot comparison and writes with
  // `ForCreating`.
  m_on_disk = false;
  return true;
}

bool PlanSession::open(std::string* error) {
  if (auto remembered = m_settings.URLForKey(settings::kLastPlanOpenedURL)) {
    std::string path = *remembered;
    if (path.starts_with(k_file_scheme)) path.erase(0, k_file_scheme.size());
    if (!path.empty() && openExisting(path)) return true;
  }
  if (!create(error)) return false;
  // A new plan is written at once, so that it is there to be remembered.
  if (!save(error)) return false;
  return true;
}

void PlanSession::save_plan() {
  // The flag is cleared when the posted task runs, before it saves, so an edit made during that
  // save posts another one.
  if (m_save_posted) return;
  m_save_posted = true;
  // The task holds only a weak reference, so a session destroyed before the queue reaches it is
  // not saved.
  platform::MainQueue::post([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    self->m_save_posted = false;
    std::string error;
    if (!self->save(&error)) std::fprintf(stderr, "[WARNING] the plan was not saved: %s\n", error.c_str());
  });
}

bool PlanSession::save(std::string* error) {
  if (!m_document) {
    if (error) *error = "no plan is open";
    return false;
  }
  PlanDocument& document = *m_document;
  const std::string now = snapshot();
  // The snapshot is taken before the write, so `m_saved` matches what this call writes.
  if (m_on_disk && now == m_saved) return true;
  if (!m_inventory.savePlan(document.getPlan(), document.metadata().get())) {
    if (error) *error = "the plan could not be written into its document";
    return false;
  }
  const auto operation = m_on_disk ? platform::SaveOperation::ForOverwriting : platform::SaveOperation::ForCreating;
  const std::filesystem::path url = document.fileURL();
  if (!waitFor(document, [&](auto completion) { document.saveToURL(url, operation, completion); })) {
    if (error) *error = "cannot save " + url.string() + ": " + document.lastError();
    return false;
  }
  // State is updated only after the write succeeds, so a failed save is tried again in full next
  // time.
  m_on_disk = true;
  m_saved = now;
  m_settings.setURL(std::string(k_file_scheme) + document.fileURL().string(), settings::kLastPlanOpenedURL);
  return true;
}

}  // namespace app
