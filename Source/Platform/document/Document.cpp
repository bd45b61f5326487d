/*
 * Opens, closes and saves a document: file access runs on the document's serial queue, and results
 * are posted to the main queue. Opening reads a FileWrapper tree within the subclass's limits,
 * lets the subclass prepare it on the queue, then load it on the main thread. Saving takes the
 * contents on the calling thread and refuses trees with unread entries. It then writes a new item
 * through a temporary sibling that is moved into place, or overwrites an existing file atomically,
 * or overwrites a package entry by entry. Each queued step holds a shared pointer to the document
 * until its completion has run, and a move counter keeps a save from undoing a move reported
 * meanwhile.
 */
#include "Platform/document/Document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/foundation/UniqueFd.h"

namespace platform {
namespace {

namespace fs = std::filesystem;


std::string describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// A write the test hook refuses fails as the system would have failed it.
bool refused(const Document::WriteErrorHook& refuse, std::string_view entry) {
  // The hook returns an errno value; no hook or 0 lets the write go ahead, and otherwise errno is
  // set so callers report it just like a real failure.
  const int error = refuse ? refuse(entry) : 0;
  if (error == 0) return false;
  errno = error;
  return true;
}

Document::TimePoint toTimePoint(const struct timespec& t) {
  using namespace std::chrono;
  // Seconds and nanoseconds are added and then converted to the clock's own duration; for example,
  // 10 s and 500000000 ns give 10.5 s.
  return Document::TimePoint(duration_cast<system_clock::duration>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
}


// Loops because write may take fewer bytes than asked. An interrupted call (EINTR) is retried, and
// any other error returns false with errno as write left it. An empty string writes nothing and
// succeeds.
bool writeAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A new regular file `name` in the open folder `dir`, written and synced.
// Sets errno on failure.
bool writeFileAt(int dir, const std::string& name, const std::string& bytes,
                 const Document::WriteErrorHook& refuse, std::string_view entry) {
  if (refused(refuse, entry)) return false;
  // O_EXCL fails when the name already exists, so nothing is overwritten, and O_NOFOLLOW refuses a
  // link at that name.
  UniqueFd fd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    // errno is saved before unlinkat can change it, so the caller sees the write or sync error;
    // the half-written file is removed.
    const int error = errno;
    ::unlinkat(dir, name.c_str(), 0);
    errno = error;
    return false;
  }
  return true;
}

// Writes a folder wrapper's tree into the empty open folder `dir`; on a
// failure, errno stays the system's error.
bool writeTreeAt(int dir, const FileWrapper& folder, std::string& error, const Document::WriteErrorHook& refuse) {
  // Regular files are written directly. Any other entry becomes a subfolder that is opened by
  // descriptor, filled recursively, and synced after its contents.
  for (const auto& [name, child] : folder.fileWrappers()) {
    if (child->isRegularFile()) {
      if (!writeFileAt(dir, name, child->regularFileContents(), refuse, name)) {
        const int code = errno;
        error = describe("cannot write " + name, code);
        errno = code;
        return false;
      }
      continue;
    }
    if (::mkdirat(dir, name.c_str(), 0755) != 0) {
      const int code = errno;
      error = describe("cannot make " + name, code);
      errno = code;
      return false;
    }
    UniqueFd sub(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) {
      const int code = errno;
      error = describe("cannot open " + name, code);
      errno = code;
      return false;
    }
    // A failure deep in the tree leaves what was already written; the caller removes the whole
    // temporary folder.
    if (!writeTreeAt(sub.get(), *child, error, refuse)) return false;
    ::fsync(sub.get());
  }
  return true;
}


// What saves cut short left beside the documents of a folder goes once per
// run, when the first of them is opened (the library opens them all to list
// them).
void removeLeftoversOnce(const fs::path& folder) {
  // The set records the folders already swept in this process; insert returns false for a repeat.
  // The sweep itself runs outside the lock.
  static std::mutex mutex;
  static std::set<fs::path> cleaned;
  {
    std::lock_guard lock(mutex);
    if (!cleaned.insert(folder).second) return;
  }
  files::removeStaleTemporaries(folder);
}

bool holdsDeferred(const FileWrapper& contents) {
  // Recurses through every folder entry, so one deferred entry anywhere marks the whole tree as
  // not savable.
  if (contents.isDeferred()) return true;
  for (const auto& [name, child] : contents.fileWrappers())
    if (holdsDeferred(*child)) return true;
  return false;
}

}  // namespace

Document::Document(fs::path fileURL) : m_fileURL(std::move(fileURL)), m_queue("document") {}

Document::~Document() = default;

std::string Document::fileType() const {
  std::string extension = m_fileURL.extension().string();
  // For example, "plan.pkg" gives ".pkg" and then "pkg"; a URL without an extension gives an empty
  // type.
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  return extension;
}

std::optional<Document::TimePoint> Document::modificationDateOfItem(const fs::path& item) {
  struct stat st;
  // lstat describes a link itself rather than its target; a missing item gives nullopt.
  if (::lstat(item.c_str(), &st) != 0) return std::nullopt;
  return toTimePoint(st.st_mtim);
}

std::shared_ptr<Document> Document::retainedSelf(const Completion& completion, const char* what) {
  // weak_from_this is empty when the document is not held by a shared pointer; the completion is
  // still posted with false, so callers always hear back.
  auto self = weak_from_this().lock();
  if (!self) {
    std::cerr << "Document::" << what << " needs a document held by a shared pointer\n";
    MainQueue::post([completion] {
      if (completion) completion(false);
    });
  }
  return self;
}

void Document::openWithCompletionHandler(Completion completion) {
  auto self = retainedSelf(completion, "open");
  if (!self) return;
  const fs::path url = m_fileURL;
  const std::string type = fileType();
  // The URL, type and limits are copied here on the main thread, so the queued work never reads
  // the document's fields.
  m_queue.async([self = std::move(self), url, type, limits = readLimits(),
                 completion = std::move(completion)]() mutable {
    // Runs before the read, so the first open in a folder clears stale temporaries before anything
    // is listed.
    removeLeftoversOnce(url.parent_path());
    std::error_code ec;
    FileWrapper::Ptr contents = FileWrapper::read(url, ec, limits);
    // A read failure is described from its error code. prepareContents runs only when contents
    // were read, and only on this queue.
    std::string readError = contents ? std::string() : describe("cannot read " + url.string(), ec.value());
    std::shared_ptr<void> prepared = contents ? self->prepareContents(*contents) : nullptr;
    auto modified = modificationDateOfItem(url);
    MainQueue::post([self = std::move(self), contents = std::move(contents), type,
                     readError = std::move(readError), prepared = std::move(prepared), modified,
                     completion = std::move(completion)]() mutable {
      bool ok = false;
      std::string error = readError;
      // loadFromContents may overwrite the read error; a failure with no reason gets a generic
      // message. Prepared data is adopted only after a successful load.
      if (contents) ok = self->loadFromContents(contents, type, error);
      if (ok && prepared) self->adoptPreparedContents(std::move(prepared));
      if (ok) {
        self->m_state = DocumentState::Normal;
        // The date was taken on the queue right after reading, so it belongs to the contents just
        // loaded.
        self->m_modificationDate = modified;
        self->m_lastError.clear();
      } else {
        self->m_lastError = error.empty() ? "cannot open the document" : error;
      }
      if (completion) completion(ok);
    });
  });
}

void Document::closeWithCompletionHandler(Completion completion) {
  auto self = retainedSelf(completion, "close");
  if (!self) return;
  // An empty queued step makes close wait for all file access queued before it; the state changes
  // only on the main thread.
  m_queue.async([self = std::move(self), completion = std::move(completion)]() mutable {
    MainQueue::post([self = std::move(self), completion = std::move(completion)] {
      self->m_state = DocumentState::Closed;
      if (completion) completion(true);
    });
  });
}

void Document::saveToURL(const fs::path& url, SaveOperation operation, Completion completion) {
  auto self = retainedSelf(completion, "save");
  if (!self) return;
  std::string error;
  // Called on the calling thread, as the header requires; it may return contents whose bytes are
  // made lazily while writing on the queue.
  FileWrapper::Ptr contents = contentsForType(fileType(), error);
  if (contents && holdsDeferred(*contents)) {
    // An entry that was never read would be written empty.
    contents = nullptr;
    error = "cannot save " + url.string() + ": some contents were not read";
  }
  if (!contents) {
    // There is no system error behind this failure, so any earlier code is cleared.
    m_lastError = error.empty() ? "nothing to save" : error;
    m_lastErrorCode.clear();
    MainQueue::post([self = std::move(self), completion = std::move(completion)] {
      if (completion) completion(false);
    });
    return;
  }
  // The hooks and the move counter are copied now, so later changes to them don't affect this
  // save; the counter is compared again when the write finishes.
  m_queue.async([self = std::move(self), url, operation, contents = std::move(contents), moves = m_moves,
                 hook = m_faultHook, cut = m_cutHook, refuse = m_writeErrorHook,
                 completion = std::move(completion)]() mutable {
    WriteResult result = operation == SaveOperation::ForCreating
                             ? writeNew(url, *contents, refuse)
                             : writeOver(url, *contents, hook, cut, refuse);
    MainQueue::post([self = std::move(self), url, moves, result = std::move(result),
                     completion = std::move(completion)] {
      // For example, if a move raised m_moves from 3 to 4 during the write, the counts differ: the
      // write still succeeded, but the document keeps the moved path.
      if (result.ok) {
        // A move after the write (a rename waits for it) is where the
        // document is now.
        if (self->m_moves == moves) self->m_fileURL = url;
        self->m_state = DocumentState::Normal;
        self->m_modificationDate = result.modified;
        self->m_lastError.clear();
        self->m_lastErrorCode.clear();
      } else {
        self->m_lastError = result.error;
        self->m_lastErrorCode = result.code;
      }
      if (completion) completion(result.ok);
    });
  });
}

void Document::performOnQueue(std::function<std::shared_ptr<void>()> work,
                              std::function<void(std::shared_ptr<void>)> done) {
  // Same retention rule as retainedSelf, except that `done` receives null instead of a completion
  // receiving false.
  auto self = weak_from_this().lock();
  if (!self) {
    MainQueue::post([done = std::move(done)] {
      if (done) done(nullptr);
    });
    return;
  }
  m_queue.async([self = std::move(self), work = std::move(work), done = std::move(done)]() mutable {
    // A missing `work` function still produces a call to `done`, with a null result.
    std::shared_ptr<void> result = work ? work() : nullptr;
    MainQueue::post([self = std::move(self), result = std::move(result), done = std::move(done)]() mutable {
      if (done) done(std::move(result));
    });
  });
}

void Document::presentedItemDidMoveToURL(const fs::path& url) {
  m_fileURL = url;
  // Raising the count makes any save captured with the old count leave this new URL alone.
  ++m_moves;
}

Document::WriteResult Document::writeNew(const fs::path& url, const FileWrapper& contents,
                                         const WriteErrorHook& refuse) {
  WriteResult result;
  auto fail = [&result](const std::string& what, int error) {
    result.error = describe(what, error);
    result.code = std::error_code(error, std::generic_category());
    return result;
  };
  // The empty entry name stands for the item being created as a whole.
  if (refused(refuse, "")) {
    const int error = errno;
    return fail("cannot create " + url.string(), error);
  }
  struct stat st;
  // An existing item, even a dangling link, fails at once with EEXIST before any temporary is
  // made.
  if (::lstat(url.c_str(), &st) == 0) return fail("cannot create " + url.string(), EEXIST);
  const fs::path folder = url.parent_path();
  const std::string name = url.filename().string();
  // For example, a URL ending in "/" has an empty file name and one ending in ".." has "..": both
  // are refused, with no error code.
  if (!isSafeFileName(name)) {
    result.error = "cannot create " + url.string() + ": not a file name";
    return result;
  }

  // Everything goes into a hidden sibling first, then moves in whole.
  fs::path temp;
  if (contents.isDirectory()) {
    // The temporary folder is made beside the target, so the final move stays within one folder;
    // chmod gives it 0755, the mode its subfolders get.
    auto made = files::makeTemporaryFolderBeside(url);
    if (!made) {
      const int error = errno;
      return fail("cannot write beside " + url.string(), error);
    }
    temp = *made;
    ::chmod(temp.c_str(), 0755);
    UniqueFd dir(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::string error;
    int code = 0;
    if (dir.get() < 0) {
      code = errno;
      error = describe("cannot open " + temp.string(), code);
    } else if (writeTreeAt(dir.get(), contents, error, refuse)) {
      ::fsync(dir.get());
    } else {
      code = errno;
    }
    // A non-empty error text marks any failure here; the partial temporary tree is removed so
    // nothing is left beside the target.
    if (!error.empty()) {
      std::error_code ignored;
      fs::remove_all(temp, ignored);
      result.error = error;
      result.code = std::error_code(code, std::generic_category());
      return result;
    }
  } else {
    // An empty parent, as for a bare file name, means the current folder.
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string tempName = files::temporaryName(name);
    // The hook is asked with the document's real name, not the temporary one, so tests refuse by
    // the name they know.
    if (dir.get() < 0 || !writeFileAt(dir.get(), tempName, contents.regularFileContents(), refuse, name)) {
      const int error = errno;
      return fail("cannot write beside " + url.string(), error);
    }
    temp = folder / tempName;
  }

  std::error_code ec;
  // If the move fails, the temporary is removed and the move's own error is reported.
  if (!files::moveItem(temp, url, ec)) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    return fail("cannot create " + url.string(), ec.value());
  }
  // Syncing the parent folder makes the new name itself survive a crash, not just the file's
  // bytes.
  files::syncFolder(folder);
  result.ok = true;
  result.modified = modificationDateOfItem(url);
  return result;
}

Document::WriteResult Document::writeOver(const fs::path& url, const FileWrapper& contents,
                                          const SaveFaultHook& hook, const SaveFaultHook& cut,
                                          const WriteErrorHook& refuse) {
  WriteResult result;
  auto fail = [&result](const std::string& what, int error) {
    result.error = describe(what, error);
    result.code = std::error_code(error, std::generic_category());
    return result;
  };
  struct stat st;
  // Overwriting needs something already at the URL; an lstat failure such as ENOENT fails the save
  // with that errno.
  if (refused(refuse, "") || ::lstat(url.c_str(), &st) != 0) {
    const int error = errno;
    return fail("cannot save over " + url.string(), error);
  }
  // The kind on disk must match the contents: a single-file document replaces only a regular file,
  // and does so as a whole.
  if (contents.isRegularFile()) {
    if (!S_ISREG(st.st_mode)) {
      result.error = "cannot save over " + url.string() + ": not a file";
      return result;
    }
    std::error_code ec;
    // The hook is asked a second time, now with the file's own name, in line with the entry names
    // it gets for packages.
    if (refused(refuse, url.filename().string())) {
      const int error = errno;
      return fail("cannot save over " + url.string(), error);
    }
    if (!files::writeFileAtomically(url, contents.regularFileContents(), ec))
      return fail("cannot save over " + url.string(), ec.value());
    result.ok = true;
    result.modified = modificationDateOfItem(url);
    return result;
  }
  if (!S_ISDIR(st.st_mode)) {
    result.error = "cannot save over " + url.string() + ": not a package folder";
    return result;
  }
  // All entries are written and renamed through this descriptor, so they land in the same folder
  // even if the path is moved meanwhile.
  UniqueFd dir(::open(url.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    const int error = errno;
    return fail("cannot open " + url.string(), error);
  }

  // 1. Every new entry beside the old one; the package is untouched so far.
  struct Pending {
    std::string name;
    std::string temp;
  };
  std::vector<Pending> pending;
  // Removes only the temporaries still listed in `pending`, leaving entries already put in place;
  // a code of 0 leaves the result's error code empty.
  auto abandon = [&](std::string error, int code = 0) {
    for (const auto& p : pending) ::unlinkat(dir.get(), p.temp.c_str(), 0);
    result.error = std::move(error);
    if (code != 0) result.code = std::error_code(code, std::generic_category());
    return result;
  };
  for (const auto& [name, child] : contents.fileWrappers()) {
    // Only flat packages can be overwritten: a nested folder fails before anything is written.
    if (!child->isRegularFile()) {
      return abandon("cannot save over " + url.string() + ": " + name + " is a folder");
    }
    struct stat existing;
    // A file renamed onto a folder's name would fail, so a folder in the way is refused before
    // anything is written.
    if (::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(existing.st_mode)) {
      return abandon("cannot save over " + url.string() + ": a folder is in the way of " + name);
    }
    std::string temp = files::temporaryName(name);
    if (!writeFileAt(dir.get(), temp, child->regularFileContents(), refuse, name)) {
      const int error = errno;
      return abandon(describe("cannot write " + name, error), error);
    }
    pending.push_back({name, std::move(temp)});
    // The fault hook tidies up the written temporaries, while the cut hook returns at once and
    // leaves them, as a crash would.
    if (hook && hook(SaveStage::EntryWritten, name)) return abandon("save interrupted after writing " + name);
    if (cut && cut(SaveStage::EntryWritten, name)) {
      result.error = "save cut short after writing " + name;
      return result;
    }
  }

  // 2. Each entry in place, in order. Every step is one rename, so a reader
  // sees whole entries only.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const auto& p = pending[i];
    if (::renameat(dir.get(), p.temp.c_str(), dir.get(), p.name.c_str()) != 0) {
      const int error = errno;
      // Entries before i are already in place and no longer have temporary names; dropping them
      // leaves only the temporaries to remove. For example, a failure at i=2 of 4 unlinks the
      // temporaries of entries 2 and 3.
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
      return abandon(describe("cannot replace " + p.name, error), error);
    }
    if (cut && cut(SaveStage::EntryReplaced, p.name)) {
      result.error = "save cut short after replacing " + p.name;
      return result;
    }
    if (hook && hook(SaveStage::EntryReplaced, p.name)) {
      // Entry i was renamed too, so i+1 entries are dropped; the folder is synced so the finished
      // renames persist before the rest is tidied.
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      ::fsync(dir.get());
      return abandon("save interrupted after replacing " + p.name);
    }
  }

  // 3. Anything the new contents don't have goes (stale entries, leftovers
  // of an earlier interrupted save).
  std::error_code listError;
  std::set<std::string> keep;
  for (const auto& [name, child] : contents.fileWrappers()) keep.insert(name);
  // A listing error is ignored, so stale entries may remain. Leftover temporaries of earlier saves
  // are not among the kept names and are removed here.
  for (const auto& name : files::listFolder(url, listError)) {
    if (keep.count(name)) continue;
    // When unlinkat reports EISDIR the entry is a folder, and it is removed with everything inside
    // it.
    if (::unlinkat(dir.get(), name.c_str(), 0) != 0 && errno == EISDIR) {
      std::error_code ignored;
      fs::remove_all(url / name, ignored);
    }
  }
  ::fsync(dir.get());
  result.ok = true;
  // The package folder's own date is reported, since the folder itself was kept.
  result.modified = modificationDateOfItem(url);
  return result;
}

}  // namespace platform
