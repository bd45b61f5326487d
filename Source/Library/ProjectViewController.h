#pragma once
// The projects screen's common part: the library list and its folders, the
// loading of the list, opening and saving the current plan, the document
// actions and the panel that slides over the editor. The device screens
// derive from it and show the list through the view hooks; every decision
// is taken here, so tests drive it without drawing anything.
//
// Entries are told apart by file name. The plan in the editor is held as its
// own document, at its place on disk: every save of the model goes to that
// document, and the list, a view of one folder, never decides where it is
// written. Its entry, while listed, is that very document.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Library/LoadingIndicator.h"
#include "Library/PlanDocument.h"
#include "Library/ProjectDelegate.h"
#include "Library/ProjectServices.h"
#include "Platform/foundation/HeapReserve.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/network/Reachability.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/Geometry.h"
#include "Platform/ui/ViewController.h"

namespace platform {
class Timer;
}

class CloudSettings;
class DebugPDFViewController;
class CloudManager;
class PlanInventory;

class ProjectViewController : public ui::ViewController,
                              public ProjectDelegate,
                              public ProjectLoadingDelegate {
 public:
  using URL = std::filesystem::path;
  using Completion = std::function<void()>;
  using BoolCompletion = std::function<void(bool)>;
  using DocumentPtr = std::shared_ptr<PlanDocument>;

  // How the saves of the plan in the editor stand. None: nothing written
  // since it was loaded; Saving: a write on its way; Saved; Failed: the
  // disk refused the last write (the plan stays in the editor and the next
  // save writes it whole); Gone: its package went, nothing more is saved.
  enum class SaveStatus { None, Saving, Saved, Failed, Gone };

  ProjectViewController();
  ~ProjectViewController() override;

  // ---- wiring (the root screen fills these; all may stay unset) ----
  // Not owned; defaults to the process-wide storage choice.
  void setCloudSettings(CloudSettings* settings) { m_cloud_settings = settings; }
  void setPlanInventory(PlanInventory* inventory) { m_plan_inventory = inventory; }
  void setPresenter(std::shared_ptr<ProjectPresenter> presenter) { m_presenter = std::move(presenter); }
  // Also makes this screen the renderer's loading delegate.
  void setVistraViewController(std::shared_ptr<ProjectRenderer> renderer);
  void setNeighbours(std::shared_ptr<ProjectNeighbours> neighbours) { m_neighbours = std::move(neighbours); }
  ProjectNeighbours* neighbours() const { return m_neighbours.get(); }
  void setMainView(std::weak_ptr<ui::View> view) { m_main_view = std::move(view); }
  void setShowHideButton(std::weak_ptr<ui::Control> button) { m_show_hide_button = std::move(button); }
  // The user's input: a save's previews wait for a pause in it. Unset, they
  // are drawn in the next frame.
  void setInput(std::shared_ptr<ProjectInput> input) { m_input = std::move(input); }
  // The local documents folder (made when missing); the user's Documents
  // folder unless set.
  void setLocalRoot(URL root) { m_local_root = std::move(root); }
  // Where the demo plans are copied from; the bundle's "Data/PlanDemo".
  void setDemoPlanFolder(URL folder) { m_demo_folder = std::move(folder); }

  // ---- library (loading and listing) ----
  void preStartLoading() override;
  void setImportPlan(const URL& url) override;
  void startLoading();
  void loading();
  void loadCloud(Completion completion);
  void loadLocal(Completion completion);
  void updatePlanList(const std::vector<URL>& list, Completion completion);
  void registerPlanDocument(const URL& url, bool forceLoad, BoolCompletion completion);
  void removeRemotelyDeletedPlanDocument(const URL& url);
  void loadingDone();
  void loadDemoPlanFromBundle();
  URL create_empty_plan(std::function<void(bool created, const URL& url)> completion);
  void moveLocalPlansToCloud();
  void monitorConflict(const DocumentPtr& document);

  URL localRoot();
  URL getDocURL(const std::string& fileName);
  std::string getDocFileName(const std::string& base, bool unique) const;
  bool findPlanDocumentInRecords(const std::string& fileName) const;
  std::int64_t indexOfPlanDocumentInRecords(const URL& url) const;
  std::int64_t insertSortPlanDocument(const DocumentPtr& document);
  void removePlanDocument(const URL& url);
  DocumentPtr getPlanDocument(std::int64_t index) const;
  DocumentPtr getSelectedPlanDocument() const { return getPlanDocument(selectedPlan()); }
  DocumentPtr getLoadedPlanDocument() const;
  std::int64_t validatedPlanDocumentIndex(std::int64_t index) const;

  const std::vector<DocumentPtr>& planDocuments() const { return m_plan_documents; }
  // The entry of the selected plan; -1 when none is, or it left the list.
  // The selection is kept by file, so it stays on its plan however the
  // list is emptied, refilled or reordered.
  std::int64_t selectedPlan() const;
  // Selects the entry's plan (-1, or a place outside the list: none).
  void setSelectedPlan(std::int64_t index);
  // The entry of the editor's document; -1 when none is loaded or it is not
  // listed (the list is being rebuilt, or shows another folder).
  std::int64_t loadedPlan() const;
  // Marks the entry's file as the loaded one (-1: none).
  void setLoadedPlan(std::int64_t index);
  const std::optional<URL>& currentlyLoadedURL() const { return m_currently_loaded_url; }
  // The file of the plan in the editor; none when no plan is (or it was
  // deleted). Kept while the list is rebuilt. It changes together with the
  // model: a plan whose load is posted is not the loaded one yet, and what
  // is saved until its load runs is still the plan it replaces.
  std::optional<URL> loadedURL() const {
    return m_loaded_document ? std::optional<URL>(m_loaded_document->fileURL()) : std::nullopt;
  }
  // Received plans not imported yet, in the order received.
  const std::deque<URL>& pendingImports() const { return m_import_plan_urls; }
  // Closing the panel now would load the selected plan.
  bool needLoadPlan() const { return planToLoadOnClose() != nullptr; }
  const MeasuredArray& measuredObjects() const { return m_measured_objects; }
  void setMeasuredObjects(MeasuredArray rooms) { m_measured_objects = std::move(rooms); }

  // ---- opening and saving ----
  // Every edit is saved at once: the plan and its rooms are written when
  // the main loop next turns (several edits in one turn make one write),
  // with the screenshots and thumbnails the package had. The previews are
  // drawn once the user pauses (input quiet for this long, nothing held
  // down), and the package is written again with them; one request serves
  // every edit made until then. A crash in between leaves a whole package
  // with the plan as last edited.
  static constexpr double kPreviewPauseSeconds = 1.0;
  // A plan whose previews hold the main thread for long (thousands of walls
  // drawn whole, twice) waits for a pause that long times this, so that
  // they never take more than a tenth of the user's idle time; the panel
  // and quitting still draw them at once.
  static constexpr double kPreviewPausePerPreviewSecond = 10.0;
  static constexpr double kLongestPreviewPauseSeconds = 60.0;
  // The pause the previews wait for now.
  double previewPauseSeconds() const;
  void open_plan();
  void loadPlan();
  void onEndLoad_vistraLoaded(bool fileLoaded, bool vistraLoaded) override;
  void save_plan();
  void save_plan(bool save);
  void triggerPreview();
  void do_save_plan(bool withThumbnails);
  void do_save_plan(bool withThumbnails, BoolCompletion completion);
  void savePreview();
  void saveMetaData(const std::string& comment);
  void logCurrentPlan();
  // How the last save of the loaded plan went.
  SaveStatus saveStatus() const { return m_save_status; }
  // The system's error behind the saves failing now; none while they don't
  // (or a failure the system gave no error for).
  std::error_code saveFailure() const { return m_save_failure.value_or(std::error_code()); }
  // The plan in the editor is written again, edited or not (its last save
  // failed and the disk may take it now).
  void saveAgain();
  // The window is asked to close. What is still to be written is written,
  // a plan whose save failed is written once more, and `answer` then gets
  // true when the window may go: all is saved, or the user chose to close
  // without saving; false when the user keeps it open. Asked again before
  // the answer, nothing more happens.
  void closeRequested(BoolCompletion answer);
  // Previews still waiting for the user to pause are asked for now (the
  // application is about to end).
  void finishSaving();
  // The application ends: an edit not written yet is written now, and no
  // preview is drawn for it (no frame waited for).
  void saveBeforeExit();
  // Part of a save still to come: a write waiting for the main loop,
  // previews waiting for a pause or a frame, or being made into thumbnails.
  bool isSaving() const;

  // ---- document actions ----
  void new_plan() { newPlanAlert(); }
  void newPlanAlert();
  // What the new-plan alert does with the typed name.
  void createPlanNamed(const std::string& typed);
  // Imports after those waiting; once none waits, the last one received
  // is opened.
  void importPlan(const URL& url);
  // The application ends: received plans still waiting are unpacked into
  // the library, listed at the next start, and none is opened any more.
  void importPendingPlansBeforeEnd();
  // Tells the user a received file was not taken.
  void refuseImport(const URL& url, const std::string& why);
  // Removes what imports cut short left in the folder plans are imported to.
  void removeInterruptedImports();
  void duplicate_plan();
  // The typed name is mended as a new plan's is (the document's name is the
  // one it got). False, with an alert saying why, when nothing of it can be
  // used, it is taken, or the move failed.
  bool renameSelectedPlanDocument(const std::string& typed);
  void erase_plan() { erasePlanAlert(); }
  void erasePlanAlert();
  // False, with the entry kept, when the package could not be removed.
  bool deletePlanDocument(const DocumentPtr& document);

  // ---- PDF export and diagnostics ----
  // Not owned by the screen's callers; a cairo page when unset.
  void setPdfPageWriter(std::shared_ptr<PdfPageWriter> writer) { m_pdf_writer = std::move(writer); }
  void setDebugPDFViewController(std::weak_ptr<DebugPDFViewController> screen) { m_debug_pdf = std::move(screen); }
  // Where export folders are made; the user's cache folder unless set.
  void setCachesRoot(URL root) { m_caches_root = std::move(root); }
  URL cachesRoot();
  // A new folder "<prefix>-XXXXXX" in the caches root; nullopt when it can't be made.
  std::optional<URL> temporaryFolder(const std::string& prefix);
  // Removes the share and PDF folders an earlier run left in the caches
  // root (not those a running copy uses).
  void removeStaleExportFolders();
  // The selected plan's PDF in a new folder; empty when no plan is selected.
  std::string exportPDF(bool debug);
  // Any thread: the document's plan drawn into a new folder; the model and
  // the renderer's part run on the main queue. Empty for a null document,
  // one without a plan, or a drawing that could not be made whole (nothing
  // of it is left on disk).
  std::string exportPDF(const DocumentPtr& document, bool debug);
  void debugPDF();
  void showPDFFile(const std::string& path);
  void debugImport();
  // What the debug import does with the typed plan name and text file name.
  bool debugImportNamed(const std::string& planName, const std::string& textFile);
  // 0 not reachable, 1 Wi-Fi, 2 mobile network.
  void reachabilityChanged(int status, bool connectionRequired);
  // A monitor's report: the monitor is the notification's object.
  void reachabilityChanged(const platform::Notification& notification);
  // Where the monitors read the network's state; the kernel's unless set
  // before the view loads.
  void setReachabilitySource(std::shared_ptr<platform::network::InterfaceSource> source) {
    m_reachability_source = std::move(source);
  }
  // Made and started when the view loads; the Wi-Fi one stays null.
  std::shared_ptr<platform::network::Reachability> hostReachability, internetReachability, wifiReachability;

  // ---- loading indicator ----
  void showLoadingWheel() { m_loading.showLoadingWheel(); }
  void updateLoadingWheel(int percent) { m_loading.updateLoadingWheel(percent); }
  void hideLoadingWheel() { m_loading.hideLoadingWheel(); }
  const LoadingIndicator& loadingIndicator() const { return m_loading; }

  // ---- panel ----
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // The window changed size: the panel keeps to its place, open or closed.
  void viewWillLayoutSubviews() override;
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return ui::OrientationLandscape; }
  void show_hide_menu();
  void show_hide_menu_animation(bool show);
  void checkPlanDocumentIndexes();
  // The detail's actions and whether the panel may close: worked out from
  // the list, the selection and the plans loaded and on their way, after
  // every change of them.
  void updatePanelControls();
  // What closing the panel loads, worked out from the state now: the plan
  // asked for while it is still the one selected; with no plan in the
  // editor, the selected one unless it could not be read a moment ago; the
  // editor's own plan read again after a change elsewhere. None while a
  // load is on its way.
  DocumentPtr planToLoadOnClose() const;
  void enableProjectMenu(std::int64_t index);
  void disableProjectMenu();
  void open_help();
  // True while the panel is hidden (the next toggle shows it).
  bool shouldShowMenu() const { return m_should_show_menu; }
  // Heap held for the load of the plan the panel is closing over.
  std::size_t heldLoadReserve() const { return m_load_reserve.heldBytes(); }
  bool isAnimating() const { return m_is_animating; }
  static void applyButtonTemplate(const std::string& title, ui::Button& button, unsigned state, double inset,
                                  double leftOffset);
  static void setupButtonTextTemplate(const std::string& title, ui::Button& button, unsigned state,
                                      double textSize, ui::Color textColor, ui::Color shadowColor,
                                      ui::Size shadowOffset, double inset, double leftOffset);

  // Every document whose file access is still running (tests wait on them).
  std::vector<DocumentPtr> documentsInFlight() const;

  // Work of the screen on other threads that may wait for the main loop (a
  // mail's PDF being drawn). Shared with that work, so it outlives the screen.
  class BackgroundJobs {
   public:
    // Main thread, before the work is handed to its thread.
    void begin() { ++m_count; }
    // Any thread, when the work is over: the main loop hears of it.
    void end();
    // The application ends. On the main thread, while it is busy with such
    // work (a large plan's PDF drawn there), the window's close is looked
    // for too, through the watch.
    bool isClosing() const;
    std::size_t count() const { return m_count; }
    // Main thread, before any work: what tells of a close the main loop has
    // not seen yet.
    void setCloseWatch(std::function<bool()> watch) { m_close_watch = std::move(watch); }

   private:
    friend class ProjectViewController;
    std::atomic<std::size_t> m_count{0};
    mutable std::atomic<bool> m_closing{false};
    std::function<bool()> m_close_watch;
  };
  const std::shared_ptr<BackgroundJobs>& backgroundJobs() const { return m_background_jobs; }
  // The application ends: work on other threads gives up what it has not
  // done yet and is waited for, the main loop served meanwhile (that work
  // may wait for it). Main thread.
  void endBackgroundJobs();

  // ---- view hooks: empty here, the device screens show the list ----
  virtual void deleteViewControllerItem(const std::vector<ui::IndexPath>& paths) { (void)paths; }
  virtual void insertViewControllerElement(const std::vector<ui::IndexPath>& paths) { (void)paths; }
  virtual void deleteAndInsertViewControllerItem(ui::IndexPath from, ui::IndexPath to) { (void)from, (void)to; }
  virtual void selectViewControllerElement(std::int64_t index, bool animated) { (void)index, (void)animated; }
  virtual void updateViewControllerAfterAddition(std::int64_t index, bool animated) { (void)index, (void)animated; }
  virtual void updateViewControllerAfterDeletion(std::int64_t index, bool animated) { (void)index, (void)animated; }
  virtual void updateViewControllerInfo(std::int64_t index, bool animated) { (void)index, (void)animated; }
  virtual void updateViewControllerOnLoad() {}
  // The panel has finished opening: what `updateViewControllerOnLoad` held
  // back may be used again.
  virtual void updateViewControllerAfterLoad() {}
  virtual void enableDetailView() {}
  // No plan is selected: the detail's actions are greyed, what it shows stays.
  virtual void disableDetailView() {}
  virtual void resetDetailView() {}
  virtual void updateMeasured() {}
  virtual void updateComment() {}

 protected:
  // Where the panel rests when hidden: only the show/hide button's strip
  // stays on screen.
  virtual ui::Rect hiddenMenuFrame();
  static ui::IndexPath IndexPathMake(std::int64_t row) { return ui::IndexPath{0, static_cast<int>(row)}; }
  CloudSettings& cloudSettings() const;
  CloudManager& cloudManager() const;
  ProjectRenderer* renderer() const { return m_renderer.get(); }
  ProjectPresenter* presenter() const { return m_presenter.get(); }
  PlanInventory* planInventory() const { return m_plan_inventory; }
  void setButtonEnabled(const std::weak_ptr<ui::Control>& button, bool enabled);
  // Keeps the document alive and known until its file access completes.
  void track(const DocumentPtr& document);
  void untrack(const DocumentPtr& document);
  // A handler that runs only while this screen lives.
  template <typename F>
  auto weakly(F f) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    return [weak, f = std::move(f)](auto&&... args) {
      if (auto self = weak.lock()) f(std::forward<decltype(args)>(args)...);
    };
  }
  // Subscribes to the monitors' reports, then makes and starts them.
  void startReachabilityWatch();
  // The entry of a file (-1: none, or not listed), and the file of an entry.
  std::int64_t entryOf(const std::optional<URL>& url) const;
  std::optional<URL> fileOfEntry(std::int64_t index) const;
  // Removes entry `index` and tells the view.
  void removeEntry(std::int64_t index);
  // Removes entry `index`; the selection stays on its plan.
  void eraseEntry(std::int64_t index);
  // The date the list is ordered by.
  virtual std::optional<PlanDocument::TimePoint> planCreationDate(const DocumentPtr& document);
  // Returns once a plan made now in `folder` would be dated after every plan
  // listed or already there: a plan made while the application runs then
  // lists after them, on this launch and on every later one.
  void waitToDateAfterOthers(const URL& folder);
  // Where received plans are unpacked: the cloud folder when in use.
  URL importFolder();
  // Imports the received plans one after the other.
  void importPendingPlans();
  // Unzips a received plan into the library under a name of its own;
  // nothing, the user told, when it can't be.
  std::optional<URL> unpackReceivedPlan(const URL& url);
  // The plan just added (made, imported) and selected opens: from the
  // editor at once, from the panel as the panel closes. A plan handed in
  // may have closed the panel while its name was asked for.
  void openAddedPlan();
  // Writes the document over its file, logging as a save of the plan does.
  void saveOver(const DocumentPtr& document, BoolCompletion completion);

  std::vector<DocumentPtr> m_plan_documents;
  std::optional<URL> m_selected_url;
  // The document of the plan in the editor; null when the editor holds no
  // plan that may be saved. Set only when a load puts its plan into the
  // model; dropped when its package goes, when a load leaves the model with
  // another plan that can't be saved, or when a listing ends without it
  // (its folder is no longer the library's); a file changed elsewhere and
  // read again takes its place, at the same place on disk. Never replaced
  // by another entry of the same name.
  DocumentPtr m_loaded_document;
  // Between `loadPlan` and the posted load: the plan that will replace the
  // model's. Cleared when its plan goes from the list meanwhile.
  DocumentPtr m_loading_document;
  std::optional<URL> m_currently_loaded_url;
  std::optional<URL> m_previous_loaded_url;
  std::deque<URL> m_import_plan_urls;
  // An import is being registered; the next waits for it.
  bool m_importing = false;
  // The package of the last plan imported, opened once none waits.
  std::optional<URL> m_last_import;
  // The library was listed and is not being listed anew: received plans
  // are imported at once.
  bool m_library_loaded = false;
  // The application ends: nothing received is opened.
  bool m_ending = false;
  std::optional<URL> m_local_root;
  std::optional<URL> m_demo_folder;
  // The plan the user asked to open (Open, a plan made or received, the
  // plan an erased selection fell to): closing the panel loads it while it
  // is the selected one. Written by those requests only; a load ends it.
  std::optional<URL> m_asked_to_open;
  // Asks for the selected plan to be loaded when the panel next closes.
  void askToOpenSelected() { m_asked_to_open = fileOfEntry(selectedPlan()); }
  // Heap made ready for the plan to load while the panel slides away;
  // handed over to the load, dropped when the panel comes back instead.
  platform::HeapReserve m_load_reserve;
  // The list is being built anew (emptied, then every file registered
  // again): its emptiness until the end of the loading says nothing about
  // the plan in the editor. Set from the moment the storage is settled for
  // it, which may take a while (the cloud container is looked up first):
  // a plan received meanwhile waits for the end of the loading, which
  // selects the remembered plan, rather than be opened before it.
  bool m_rebuilding_list = false;
  bool m_should_show_menu = true;
  bool m_is_animating = false;
  bool m_file_loaded = false;
  bool m_vistra_loaded = false;
  SaveStatus m_save_status = SaveStatus::None;
  // Set from the first failed save of a stretch to the next save that
  // succeeds: the cause told the user.
  std::optional<std::error_code> m_save_failure;
  // The answer to the window's close, while it is being settled.
  BoolCompletion m_close_answer;
  MeasuredArray m_measured_objects;
  LoadingIndicator m_loading;

  CloudSettings* m_cloud_settings = nullptr;
  PlanInventory* m_plan_inventory = nullptr;
  std::shared_ptr<ProjectPresenter> m_presenter;
  std::shared_ptr<ProjectRenderer> m_renderer;
  std::shared_ptr<ProjectNeighbours> m_neighbours;
  std::weak_ptr<ui::View> m_main_view;
  std::weak_ptr<ui::Control> m_show_hide_button;
  std::shared_ptr<PdfPageWriter> m_pdf_writer;
  std::shared_ptr<BackgroundJobs> m_background_jobs = std::make_shared<BackgroundJobs>();
  std::weak_ptr<DebugPDFViewController> m_debug_pdf;
  std::optional<URL> m_caches_root;
  std::shared_ptr<platform::network::InterfaceSource> m_reachability_source;
  std::uint64_t m_reachability_observer = 0;

 private:
  // Shown while the library is listed or a plan's load is on its way, and
  // only then, however each of them ends.
  void updateLoadingIndicator();
  // The document's plan could not be loaded when last asked for (damaged,
  // or not read at all): with no plan in the editor, closing the panel does
  // not ask for it again by itself.
  bool refusedToLoad(const DocumentPtr& document) const;

  // Writes the model into the loaded document and the document over its
  // package, when a save asked for it and no preview frame did since.
  void writePlan();
  // The model into the document: its plan and its room list. False (logged,
  // status failed) when it could not be taken.
  bool storePlan(const DocumentPtr& document);
  // The previews of the edits saved so far, once the user pauses.
  void requestPreviews();
  void waitForPause();
  void releasePreviews();
  // Previews still waiting for a pause are given up: the plan they were
  // asked for is being replaced (it draws them again when next opened).
  void dropWaitingPreviews();
  // The entry of the plan whose load is posted; -1 when none is.
  std::int64_t loadingPlan() const;
  // A posted load of that file is given up: its plan left the list.
  void cancelLoadOf(const URL& url);
  // The editor's document, when it is the one at `url` and holds what is
  // newer than the package may show (a save on its way or due) or what
  // the package holds: reading the package again would only give it back,
  // or older.
  bool editorDocumentIsCurrentAt(const URL& url) const;
  // The editor's plan is no longer listed, the listing being over: a write
  // due goes to its own package (when still there), and it leaves the
  // editor; the panel then comes over it. A package gone is a lost plan.
  void releaseUnlistedPlan();
  // The editor's plan lost its package (deleted or moved elsewhere): the
  // user is told, once, and nothing is saved any more.
  void loseLoadedPlan();
  // The end of a write of the document: the one place the saves' status
  // changes. A failure is told the user once for each failing stretch (and
  // again if its cause changes); a package gone loses the plan as when the
  // folder's listing sees it go.
  void saveEnded(const DocumentPtr& document, bool ok, std::error_code cause);
  // The editor's plan leaves it: no status of its saves is left.
  void forgetSaveStatus();
  // Once nothing is left to write, answers the close asked for.
  void settleClose();
  // The disk refused a write: why, then what that means (no sentence
  // after it when null): nothing was added, by default.
  static void tellWriteRefused(const char* titleKey, std::error_code cause,
                               const char* afterKey = "NothingAddedMessage");

  // With no plan in the editor the panel comes over it; one sliding away
  // goes on, and the end of its slide decides.
  void bringPanelOver();
  // The panel closed onto no plan (none to load): it comes back.
  void comeBackOverEditor();
  // The synced folder in use is gone as a whole (unmounted, moved, signed
  // out): a change of storage, which the storage choice tells of, not the
  // deletion of its plans.
  bool storageGone() const;
  void noticeStorageGone();

  // The library is being listed (from `loading` to `loadingDone`).
  bool m_listing = false;
  // The document whose plan the model holds (the part read of a damaged
  // one included).
  std::weak_ptr<PlanDocument> m_model_document;
  // Numbers the panel's slides: only the last one's end counts.
  std::uint64_t m_slide = 0;
  // The listed document whose load last took nothing of its plan.
  std::weak_ptr<PlanDocument> m_unreadable_plan;
  std::multiset<DocumentPtr> m_in_flight;
  std::shared_ptr<ProjectInput> m_input;
  bool m_plan_write_due = false;
  bool m_previews_due = false;
  std::shared_ptr<platform::Timer> m_pause_timer;
  // A preview frame asked for and not drawn yet; previews being made into
  // thumbnails and entries.
  bool m_preview_frame_asked = false;
  int m_previews_in_making = 0;
  // How long the frame that drew the last previews held the main thread.
  double m_preview_seconds = 0.0;
};
