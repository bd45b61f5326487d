#pragma once
// A document stored as a file or a package folder. Callers use it from the
// main thread; the file access runs on the document's own serial queue and
// every completion handler is posted to the main queue.
//
// Temporary items are named as files::temporaryName says. Reading a package
// skips them; a save removes those inside its package, and the first open in
// a folder removes the stale ones beside its documents.
//
// Saving for creating never replaces anything: the contents are written into
// a temporary sibling, which is then moved in without replacing. Saving for
// overwriting keeps the package folder (its creation date stays) and first
// writes every entry beside the old one, then puts them in place one by one
// in their order, so a save that fails or is cut short leaves whole entries
// only, and a failure before the first is put in place leaves the old
// package as it was.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "Platform/document/FileWrapper.h"
#include "Platform/foundation/DispatchQueue.h"

namespace platform {

enum class SaveOperation { ForCreating, ForOverwriting };

enum class DocumentState { Closed, Normal };

// Where an injected fault strikes during an overwrite: after an entry was
// written beside the old one, or after it was put in place.
enum class SaveStage { EntryWritten, EntryReplaced };

// Documents are shared: create them with std::make_shared, so that queued
// work keeps them alive until it has completed.
class Document : public std::enable_shared_from_this<Document> {
 public:
  using Completion = std::function<void(bool success)>;
  using TimePoint = std::chrono::system_clock::time_point;
  // Returns true to fail the save at that point (tests of interrupted saves).
  using SaveFaultHook = std::function<bool(SaveStage stage, std::string_view entry)>;
  // The error the system gives a write of `entry` ("" for the package
  // itself, as the save begins), 0 for none: a full disk, a folder that
  // can't be written or read, a disk that fails, made to happen in tests.
  using WriteErrorHook = std::function<int(std::string_view entry)>;

  explicit Document(std::filesystem::path fileURL);
  virtual ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const std::filesystem::path& fileURL() const { return m_fileURL; }
  // The extension of the file URL, without the dot.
  std::string fileType() const;
  DocumentState documentState() const { return m_state; }
  // Modification date of the file as last read or written by this document.
  std::optional<TimePoint> fileModificationDate() const { return m_modificationDate; }
  // Why the last open or save failed.
  const std::string& lastError() const { return m_lastError; }
  // The system's error behind the last failed save (none when it succeeded,
  // or failed for a reason of its own, such as nothing to save).
  std::error_code lastErrorCode() const { return m_lastErrorCode; }

  // Reads the file on the queue, then hands its contents to
  // loadFromContents on the main thread.
  void openWithCompletionHandler(Completion completion);
  // Runs after the queued file access; the contents stay in memory.
  void closeWithCompletionHandler(Completion completion);
  // Takes the contents now, on the calling thread (so the main thread's data
  // is never read from the queue), and writes them on the queue. After a
  // success the document's file URL is `url`, unless the document was told
  // of a move meanwhile: its place then stays where the move took it.
  void saveToURL(const std::filesystem::path& url, SaveOperation operation,
                 Completion completion);

  // The file was moved by someone else: follow it.
  void presentedItemDidMoveToURL(const std::filesystem::path& url);

  // Blocks until the queued file access is done. Not from the queue.
  void waitForFileAccess() { m_queue.waitUntilIdle(); }
  // Runs `work` on the document's queue, after the file access queued
  // before it, then `done` with its result on the main thread; the document
  // stays alive meanwhile. `work` must not touch the document's state.
  void performOnQueue(std::function<std::shared_ptr<void>()> work,
                      std::function<void(std::shared_ptr<void>)> done);


  void setSaveFaultHook(SaveFaultHook hook) { m_faultHook = std::move(hook); }
  void setWriteErrorHook(WriteErrorHook hook) { m_writeErrorHook = std::move(hook); }
  // Returning true stops the save at that point the way a crash would:
  // nothing is tidied up (tests of what an interrupted save leaves).
  void setSaveCutHook(SaveFaultHook hook) { m_cutHook = std::move(hook); }

  // Modification date of whatever is at `item` now (not following a link).
  static std::optional<TimePoint> modificationDateOfItem(const std::filesystem::path& item);

 protected:
  // Main thread. False (with a reason in `error`) refuses the contents.
  virtual bool loadFromContents(const FileWrapper::Ptr& contents, const std::string& typeName,
                                std::string& error) = 0;
  // Main thread. Null (with a reason in `error`) when there is nothing to save.
  virtual FileWrapper::Ptr contentsForType(const std::string& typeName, std::string& error) = 0;
  // Main thread, before each open: the bounds, the entries to read and which
  // of them are read at once.
  virtual FileWrapper::ReadLimits readLimits() const { return {}; }
  // The document's queue, after an open read the contents: decodes what the
  // main thread would otherwise decode first, using only `contents` (never
  // the document's state). Null when there is nothing to do.
  virtual std::shared_ptr<void> prepareContents(const FileWrapper& /*contents*/) const { return nullptr; }
  // Main thread, right after loadFromContents took the same contents:
  // prepareContents's result.
  virtual void adoptPreparedContents(std::shared_ptr<void> /*prepared*/) {}

 private:
  struct WriteResult {
    bool ok = false;
    std::string error;
    std::error_code code;
    std::optional<TimePoint> modified;
  };
  static WriteResult writeNew(const std::filesystem::path& url, const FileWrapper& contents,
                              const WriteErrorHook& refuse);
  static WriteResult writeOver(const std::filesystem::path& url, const FileWrapper& contents,
                               const SaveFaultHook& hook, const SaveFaultHook& cut, const WriteErrorHook& refuse);
  // Posts the completion; null when the document isn't held by a shared
  // pointer (then the completion is posted with false at once).
  std::shared_ptr<Document> retainedSelf(const Completion& completion, const char* what);

  std::filesystem::path m_fileURL;
  // Counts the moves the document was told of; a save that began before
  // one never puts the document back where it was.
  std::uint64_t m_moves = 0;
  DocumentState m_state = DocumentState::Closed;
  std::optional<TimePoint> m_modificationDate;
  std::string m_lastError;
  std::error_code m_lastErrorCode;
  SaveFaultHook m_faultHook;
  WriteErrorHook m_writeErrorHook;
  SaveFaultHook m_cutHook;
  SerialQueue m_queue;
};

}  // namespace platform
