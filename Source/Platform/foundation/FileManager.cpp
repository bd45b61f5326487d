/*
 * File operations for saves on POSIX: atomic writes through a uniquely named temporary beside the
 * target, moves that never replace, copies, size-bounded reads and item dates. Temporary names are
 * a dot, the final name, a marker and a 12-hex-digit suffix, which isTemporaryName recognises so
 * removeStaleTemporaries can clear those older than the process start. Folders from
 * makeTemporaryFolder stay open under a shared flock in a process-wide list until
 * releaseTemporaryFolder; removeUnusedTemporaryFolders deletes only old folders whose exclusive
 * flock succeeds, so those held by any running process are kept.
 */
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

// Read straight after the failing call, before anything else can change errno.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

bool fail(std::error_code& ec, int error) {
  ec = std::error_code(error, std::generic_category());
  return false;
}

bool pathExists(const path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

constexpr std::string_view kTemporaryMarker = ".tessary-tmp-";
constexpr std::size_t kSuffixLength = 12;

// Taken while static objects are made, before any save of this process.
const auto kProcessStart = std::chrono::system_clock::now();
// File times come from the kernel's coarse clock, a tick or more behind the
// one above: a temporary written just after the start (by this process or by
// another one saving now) can look older than the start. Only what is well
// older is a leftover.
constexpr auto kFileClockSlack = std::chrono::seconds(5);

std::chrono::system_clock::time_point changeTime(const struct stat& st) {
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// The temporary folders this process uses, each open with a shared lock:
// another process's exclusive try fails while they are held.
struct HeldFolder {
  // Carries the shared lock, which is dropped when the descriptor is closed; device and inode let
  // releaseTemporaryFolder find the entry.
  int fd;
  dev_t device;
  ino_t inode;
};

struct HeldFolders {
  std::mutex mutex;
  std::vector<HeldFolder> folders;
};

HeldFolders& heldFolders() {
  // Never destroyed: queues still running at exit may make folders.
  static auto* held = new HeldFolders;
  return *held;
}

// Best effort: if open, fstat or the non-blocking shared lock fails, the folder goes unheld and
// another process may remove it once it is old enough.
void holdFolder(const path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) return;
  HeldFolders& held = heldFolders();
  std::lock_guard lock(held.mutex);
  // Those removed since are let go.
  std::erase_if(held.folders, [](const HeldFolder& h) {
    struct stat now;
    // A link count of zero means the folder was deleted; closing its descriptor drops the lock.
    if (::fstat(h.fd, &now) == 0 && now.st_nlink > 0) return false;
    ::close(h.fd);
    return true;
  });
  held.folders.push_back({fd.release(), st.st_dev, st.st_ino});
}

}  // namespace

// e.g. "doc" gives ".doc", the marker and 12 hex digits; the leading dot hides it from plain
// listings.
std::string temporaryName(std::string_view finalName) {
  std::string name = ".";
  name += finalName;
  name += kTemporaryMarker;
  name += uniqueSuffix();
  return name;
}

bool isTemporaryName(std::string_view name) {
  if (name.size() < 2 + kTemporaryMarker.size() + kSuffixLength || name.front() != '.') return false;
  const std::string_view suffix = name.substr(name.size() - kSuffixLength);
  if (!std::all_of(suffix.begin(), suffix.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
    return false;
  return name.substr(name.size() - kSuffixLength - kTemporaryMarker.size(), kTemporaryMarker.size()) ==
         kTemporaryMarker;
}

std::optional<path> makeTemporaryFolderBeside(const path& item) {
  const path folder = item.parent_path();
  // Up to 16 fresh names are tried on collision; any error other than EEXIST ends at once, and
  // mode 0700 keeps the folder to its owner.
  for (int attempt = 0; attempt < 16; ++attempt) {
    path candidate = folder / temporaryName(item.filename().string());
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::size_t removeStaleTemporaries(const path& folder) {
  std::error_code ec;
  std::size_t removed = 0;
  for (const std::string& name : listFolder(folder, ec)) {
    if (!isTemporaryName(name)) continue;
    const path item = folder / name;
    struct stat st;
    if (::lstat(item.c_str(), &st) != 0) continue;
    // Items changed since shortly before this process started may belong to a save in progress,
    // here or in another process, and are kept.
    if (changeTime(st) >= kProcessStart - kFileClockSlack) continue;
    std::error_code ignored;
    if (fs::remove_all(item, ignored) > 0) ++removed;
  }
  return removed;
}

bool syncFolder(const path& folder) {
  // An empty folder (a bare file name) means the current directory; syncing the folder makes
  // renames in it durable.
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// 8 hex digits from a per-thread random engine, then the low 16 bits of a shared counter as 4 hex
// digits, 12 characters in every case; e.g. counter 26 ends the name in "001a".
std::string uniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 engine{std::random_device{}()};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%08llx%04x",
                static_cast<unsigned long long>(engine() & 0xffffffffULL), counter++ & 0xffffu);
  return buffer;
}

std::vector<std::string> listFolder(const path& folder, std::error_code& ec) {
  ec.clear();
  std::vector<std::string> names;
  // An error on opening or advancing ends the loop, and any error discards the partial list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return {};
  std::sort(names.begin(), names.end());
  return names;
}

// Never overwrites: an existing destination, even a dangling link, fails with EEXIST; links are
// copied as links, at the top and inside folders.
bool copyItem(const path& from, const path& to, std::error_code& ec) {
  ec.clear();
  if (!pathExists(from)) return fail(ec, ENOENT);
  if (pathExists(to)) return fail(ec, EEXIST);
  const auto status = fs::symlink_status(from, ec);
  if (ec) return false;
  if (fs::is_symlink(status)) {
    fs::copy_symlink(from, to, ec);
    return !ec;
  }
  if (fs::is_directory(status)) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(to, ignored);
      return false;
    }
    return true;
  }
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    return false;
  }
  return true;
}

namespace detail {

// Refuses to replace an existing target: mkdir and link fail with EEXIST when it exists, and
// renaming a folder onto the empty one just made is allowed. EXDEV stays in ec for moveItem's copy
// fallback.
bool moveWithoutRenameat2(const path& from, const path& to, std::error_code& ec) {
  ec.clear();
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return (ec = lastError(), false);
  if (S_ISDIR(st.st_mode)) {
    // Reserve the name, then rename over the empty folder we own.
    if (::mkdir(to.c_str(), 0700) != 0) return (ec = lastError(), false);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      ec = lastError();
      ::rmdir(to.c_str());
      return false;
    }
    return true;
  }
  if (::link(from.c_str(), to.c_str()) != 0) return (ec = lastError(), false);
  if (::unlink(from.c_str()) != 0) {
    ec = lastError();
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

}  // namespace detail

bool moveItem(const path& from, const path& to, std::error_code& ec) {
  ec.clear();
  // Atomic, and fails with EEXIST instead of replacing an existing to.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  const int error = errno;
  // These mean the flag or call is unsupported here; the fallback still refuses to replace, and
  // EXDEV from it falls through to copying.
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
    if (detail::moveWithoutRenameat2(from, to, ec)) return true;
    if (ec.value() != EXDEV) return false;
  } else if (error != EXDEV) {
    return fail(ec, error);
  }
  // Another file system: copy, then remove the source.
  if (!copyItem(from, to, ec)) return false;
  std::error_code removeError;
  fs::remove_all(from, removeError);
  return true;
}

bool removeItem(const path& item, std::error_code& ec) {
  ec.clear();
  if (!pathExists(item)) return fail(ec, ENOENT);
  fs::remove_all(item, ec);
  return !ec;
}

// Birth time when statx and the file system give it, else modification time; only ENOSYS falls
// back to stat, and other statx failures give nullopt.
std::optional<std::chrono::system_clock::time_point> creationDate(const path& item) {
  using namespace std::chrono;
  auto toTime = [](std::int64_t sec, std::uint32_t nsec) {
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(sec) +
                                                                          nanoseconds(nsec)));
  };
  struct statx sx {};
  if (::statx(AT_FDCWD, item.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &sx) == 0) {
    if (sx.stx_mask & STATX_BTIME) return toTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    if (sx.stx_mask & STATX_MTIME) return toTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  } else if (errno != ENOSYS) {
    return std::nullopt;
  }
  struct stat st;
  if (::stat(item.c_str(), &st) != 0) return std::nullopt;
  return toTime(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
}

// Waits until the coarse clock passes date so an item made afterwards is dated later, polling each
// millisecond for at most 100 ms; e.g. a date 300 ms ahead returns at once.
void waitUntilDatedAfter(std::chrono::system_clock::time_point date) {
  using namespace std::chrono;
  // The kernel dates a new inode no earlier than its coarse clock, which is
  // what is read here; the finer clock may already be past a tick it has
  // not reached.
  constexpr auto longest = milliseconds(100);
  const auto coarseNow = [] {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
  };
  if (date - coarseNow() >= longest) return;
  const auto deadline = steady_clock::now() + longest;
  while (coarseNow() <= date && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
}

std::optional<path> makeTemporaryFolder(std::string_view prefix, const path& parent) {
  std::error_code ec;
  const path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
  if (ec) return std::nullopt;
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp fills the six X's in place with unique characters and creates the folder with mode
  // 0700.
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  holdFolder(pattern);
  return path(pattern);
}

void releaseTemporaryFolder(const path& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return;
  HeldFolders& held = heldFolders();
  std::lock_guard lock(held.mutex);
  std::erase_if(held.folders, [&](const HeldFolder& h) {
    if (h.device != st.st_dev || h.inode != st.st_ino) return false;
    ::close(h.fd);
    return true;
  });
}

std::size_t removeUnusedTemporaryFolders(const path& parent, std::string_view prefix) {
  std::error_code ec;
  std::size_t removed = 0;
  // Only folders changed more than the slack ago qualify, so one just made and not yet locked is
  // skipped.
  const auto settled = std::chrono::system_clock::now() - kFileClockSlack;
  for (const std::string& name : listFolder(parent, ec)) {
    // Accepts only the prefix followed by '-' and at least one more character; e.g. prefix "tmp"
    // accepts "tmp-abc" but not "tmp-" or "tmpx".
    if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '-')
      continue;
    const path item = parent / name;
    UniqueFd fd(::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || changeTime(st) >= settled) continue;
    // Held by a running process (this one included): in use.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    if (fs::remove_all(item, ignored) > 0) ++removed;
  }
  return removed;
}

// Readers see the old content or the whole new one: the bytes go to a new temporary in the same
// folder, which is fsynced, closed and renamed over file before the folder is synced. Any failure
// removes the temporary and sets ec.
bool writeFileAtomically(const path& file, std::string_view bytes, std::error_code& ec, mode_t mode) {
  ec.clear();
  const path folder = file.parent_path();
  path temp;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temp = folder / temporaryName(file.filename().string());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (raw < 0 && errno != EEXIST) return (ec = lastError(), false);
  }
  if (raw < 0) return fail(ec, EEXIST);
  UniqueFd fd(raw);
  auto abandon = [&](int error) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return fail(ec, error);
  };
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // Flushed before the rename so the new name points at data already on disk.
  if (::fsync(fd.get()) != 0) return abandon(errno);
  if (::close(fd.release()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(ec, error);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return fail(ec, error);
  }
  syncFolder(folder);
  return true;
}

// Fails with EISDIR for a folder, EINVAL for any other non-regular type and EFBIG past maxBytes;
// O_NONBLOCK keeps open from hanging on a FIFO so the type check can refuse it.
std::optional<std::string> readFile(const path& file, std::error_code& ec, std::size_t maxBytes) {
  ec.clear();
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return (ec = lastError(), std::nullopt);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return (ec = lastError(), std::nullopt);
  if (S_ISDIR(st.st_mode)) return (ec = std::error_code(EISDIR, std::generic_category()), std::nullopt);
  if (!S_ISREG(st.st_mode)) return (ec = std::error_code(EINVAL, std::generic_category()), std::nullopt);
  // A quick reject by stated size; a size of 0 skips it, and the loop still enforces the limit on
  // what is actually read.
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ec = std::error_code(EFBIG, std::generic_category());
    return std::nullopt;
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = lastError();
      return std::nullopt;
    }
    if (n == 0) break;
    // e.g. maxBytes 100000 after one 65536-byte chunk: a second full chunk would make 131072 and
    // fails here.
    if (out.size() + static_cast<std::size_t>(n) > maxBytes) {
      ec = std::error_code(EFBIG, std::generic_category());
      return std::nullopt;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace platform::files
