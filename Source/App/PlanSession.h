#pragma once
// The plan open in the editor while the application has no projects screen
// of its own: the plan opened last, or a new one in the documents folder.
// Its document is saved after every completed edit and when the
// application ends.
#include <filesystem>
#include <memory>
#include <string>

#include "Editor/Operators/Screens.h"

class PlanDocument;
class PlanInventory;
class UserDefaultManager;

namespace app {

class PlanSession : public ProjectScreen, public std::enable_shared_from_this<PlanSession> {
 public:
  // The inventory loads into and saves from the editor's plan model.
  PlanSession(PlanInventory& inventory, UserDefaultManager& settings, std::filesystem::path documents);
  ~PlanSession() override;
  PlanSession(const PlanSession&) = delete;
  PlanSession& operator=(const PlanSession&) = delete;

  // Opens the remembered plan ("lastPlanOpenedURL") when it still opens,
  // else makes a new one; the plan is loaded into the editor and
  // remembered. Waits for the files. False, with the reason, when neither
  // could be done.
  bool open(std::string* error = nullptr);
  // Writes the editor's plan over its package and waits for the write; a
  // plan that is as it was opened or last saved is not written again (a
  // damaged package then stays as it was). A failed save leaves the package
  // on disk as it was; false with the reason.
  bool save(std::string* error = nullptr);

  // After an edit: the plan is saved on the main queue, after the current
  // event (several edits before then make one save).
  void save_plan() override;

  const std::shared_ptr<PlanDocument>& document() const { return m_document; }

 private:
  bool openExisting(const std::filesystem::path& url);
  bool create(std::string* error);
  // The editor's plan as it would be written.
  std::string snapshot() const;

  PlanInventory& m_inventory;
  UserDefaultManager& m_settings;
  std::filesystem::path m_documents;
  std::shared_ptr<PlanDocument> m_document;
  bool m_on_disk = false;
  std::string m_saved;  // the snapshot of what the package holds
  bool m_save_posted = false;
};

}  // namespace app
