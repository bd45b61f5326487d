/*
 * Reads a file or package folder from disk into a tree of FileWrapper nodes under size, count and
 * depth limits, and builds such trees in memory. read checks the top item without following links,
 * then a Reader walks folders by descriptor: it lists, sorts and stats names before opening any,
 * and keeps the first error. A regular-file node holds its bytes, a function that makes them on
 * first use, or a deferred mark for an entry left unread. A directory node drops null children,
 * unsafe names and repeated names.
 */
#include "Platform/document/FileWrapper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/UniqueFd.h"

namespace platform {
namespace {


std::error_code errorOf(int error) { return std::error_code(error, std::generic_category()); }

struct Reader {
  const FileWrapper::ReadLimits& limits;
  std::size_t totalBytes = 0;
  // announcedBytes adds up stat sizes before any reading, while totalBytes counts the bytes
  // actually read; both are checked against maxTotalBytes.
  std::size_t announcedBytes = 0;  // sizes the folders' entries give
  std::size_t entries = 0;
  std::error_code ec;

  bool wanted(std::string_view name, int depth) const {
    // What a save cut short left is never read nor counted.
    if (files::isTemporaryName(name)) return false;
    // onlyEntries filters the top level only, and an empty list means every entry.
    if (depth > 0 || limits.onlyEntries.empty()) return true;
    return std::find(limits.onlyEntries.begin(), limits.onlyEntries.end(), name) !=
           limits.onlyEntries.end();
  }

  bool fail(int error) {
    // Only the first error is kept; later failures don't replace it.
    if (!ec) ec = errorOf(error);
    return false;
  }

  std::optional<std::string> readRegular(int fd, const struct stat& st) {
    // The comma operator records the error through fail and then returns nullopt.
    if (static_cast<std::uint64_t>(st.st_size) > limits.maxFileBytes) return fail(EFBIG), std::nullopt;
    // Straight into the string, sized as the file is plus one byte, so that
    // the end shows without growing it; a file that grows meanwhile is read
    // on in steps, still within the limits.
    std::string out(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
      // A full buffer means the file grew past its stat size. The buffer then doubles, capped so
      // it never exceeds maxFileBytes plus one: an 11-byte buffer grows to 23.
      if (size == out.size()) out.resize(std::min(out.size() * 2, limits.maxFileBytes) + 1);
      const ssize_t n = ::read(fd, out.data() + size, out.size() - size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno), std::nullopt;
      }
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
      totalBytes += static_cast<std::size_t>(n);
      // Both limits are checked after every read, so a growing file is stopped as soon as it
      // passes either one.
      if (size > limits.maxFileBytes || totalBytes > limits.maxTotalBytes) return fail(EFBIG), std::nullopt;
    }
    out.resize(size);
    return out;
  }

  // Takes ownership of `fd`, an open folder.
  FileWrapper::Ptr readFolder(int fd, int depth) {
    // Depth 0 is the item being read; each subfolder adds one, so maxDepth bounds how deep the
    // nesting can go.
    if (depth > limits.maxDepth) {
      ::close(fd);
      return fail(ELOOP), nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      const int error = errno;
      ::close(fd);
      return fail(error), nullptr;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
      const std::string_view name(item->d_name);
      if (name == "." || name == ".." || !wanted(name, depth)) continue;
      // The count covers the whole tree, not just this folder.
      if (++entries > limits.maxEntries) {
        ::closedir(dir);
        return fail(E2BIG), nullptr;
      }
      names.emplace_back(name);
    }
    // readdir returns null both at the end and on an error; errno was zeroed before the loop so
    // the two can be told apart.
    const int readError = errno;
    if (readError != 0) {
      ::closedir(dir);
      return fail(readError), nullptr;
    }
    // Entries come out in name order, whatever order the disk listed them in.
    std::sort(names.begin(), names.end());
    // Look before opening, so devices and pipes are never opened, and add up
    // the sizes first, so entries too large together are refused unread.
    std::vector<std::pair<std::string, bool>> kept;  // name, left for later
    for (const auto& name : names) {
      if (!isSafeFileName(name)) continue;
      struct stat seen;
      if (::fstatat(::dirfd(dir), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
          !(S_ISREG(seen.st_mode) || S_ISDIR(seen.st_mode))) {
        continue;
      }
      // Entries left for later are held to the bounds when they are read.
      const bool deferred = depth == 0 && S_ISREG(seen.st_mode) && limits.readAtOnce &&
                            std::find(limits.readAtOnce->begin(), limits.readAtOnce->end(), name) ==
                                limits.readAtOnce->end();
      if (S_ISREG(seen.st_mode) && !deferred) {
        const auto size = static_cast<std::uint64_t>(seen.st_size);
        // The announced sum is clamped before subtracting so the unsigned difference can't wrap;
        // for example, with a total limit of 100 and 90 already announced, a file larger than 10
        // bytes is refused.
        if (size > limits.maxFileBytes || size > limits.maxTotalBytes - std::min(announcedBytes, limits.maxTotalBytes)) {
          ::closedir(dir);
          return fail(EFBIG), nullptr;
        }
        announcedBytes += static_cast<std::size_t>(size);
      }
      // Deferred entries are only top-level regular files, and only when readAtOnce is given and
      // doesn't name them.
      kept.emplace_back(name, deferred);
    }
    FileWrapper::Entries children;
    for (const auto& [name, deferred] : kept) {
      if (deferred) {
        children.emplace_back(name, FileWrapper::deferred());
        continue;
      }
      // O_NONBLOCK keeps an entry swapped for a pipe since the fstatat check from blocking the
      // open; fstat then checks what was really opened.
      UniqueFd child(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
      if (child.get() < 0) {
        // A link, or an entry that vanished or can't be opened: not ours.
        if (errno == ELOOP || errno == ENOENT || errno == ENXIO) continue;
        fail(errno);
        ::closedir(dir);
        return nullptr;
      }
      struct stat st;
      if (::fstat(child.get(), &st) != 0) {
        fail(errno);
        ::closedir(dir);
        return nullptr;
      }
      FileWrapper::Ptr wrapper;
      if (S_ISREG(st.st_mode)) {
        auto contents = readRegular(child.get(), st);
        if (!contents) {
          ::closedir(dir);
          return nullptr;
        }
        wrapper = FileWrapper::regularFile(std::move(*contents));
      } else if (S_ISDIR(st.st_mode)) {
        // release hands the descriptor to the recursive call, which closes it on every path.
        wrapper = readFolder(child.release(), depth + 1);
        if (!wrapper) {
          ::closedir(dir);
          return nullptr;
        }
      } else {
        // The entry changed kind between the look and the open, so it is skipped.
        continue;
      }
      children.emplace_back(name, std::move(wrapper));
    }
    ::closedir(dir);
    return FileWrapper::directory(std::move(children));
  }
};

}  // namespace

bool isSafeFileName(std::string_view name) {
  // Rejects names that would escape the folder or cut the path short: empty, ".", "..", and any
  // name containing '/' or NUL.
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> childPath(const std::filesystem::path& folder,
                                               std::string_view name) {
  if (!isSafeFileName(name)) return std::nullopt;
  return folder / std::string(name);
}

FileWrapper::Ptr FileWrapper::regularFile(std::string contents) {
  auto wrapper = std::shared_ptr<FileWrapper>(new FileWrapper());
  wrapper->m_contents = std::move(contents);
  return wrapper;
}

FileWrapper::Ptr FileWrapper::regularFile(std::function<std::string()> make) {
  auto wrapper = std::shared_ptr<FileWrapper>(new FileWrapper());
  wrapper->m_make = std::move(make);
  return wrapper;
}

const std::string& FileWrapper::regularFileContents() const {
  // call_once runs the maker at most once, even with concurrent readers; a wrapper built from
  // bytes has no maker and simply returns them.
  std::call_once(m_made, [this] {
    if (!m_make) return;
    m_contents = m_make();
    // What it held (a picture, a plan's pieces) goes with it.
    m_make = nullptr;
  });
  return m_contents;
}

FileWrapper::Ptr FileWrapper::deferred() {
  auto wrapper = std::shared_ptr<FileWrapper>(new FileWrapper());
  wrapper->m_deferred = true;
  return wrapper;
}

FileWrapper::Ptr FileWrapper::directory(Entries entries) {
  auto wrapper = std::shared_ptr<FileWrapper>(new FileWrapper());
  wrapper->m_directory = true;
  std::set<std::string> seen;
  for (auto& [name, child] : entries) {
    // Among repeated names the first one wins, and later ones are dropped silently.
    if (!child || !isSafeFileName(name) || !seen.insert(name).second) continue;
    wrapper->m_entries.emplace_back(std::move(name), std::move(child));
  }
  return wrapper;
}

FileWrapper::Ptr FileWrapper::read(const std::filesystem::path& item, std::error_code& ec,
                                   const ReadLimits& limits) {
  ec.clear();
  Reader reader{limits, 0, 0, 0, {}};
  struct stat seen;
  if (::lstat(item.c_str(), &seen) != 0) {
    ec = errorOf(errno);
    return nullptr;
  }
  // The item itself must not be a link; its entries are checked the same way as they are read.
  if (S_ISLNK(seen.st_mode)) {
    ec = errorOf(ELOOP);
    return nullptr;
  }
  if (!S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
    ec = errorOf(EINVAL);
    return nullptr;
  }
  UniqueFd fd(::open(item.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    ec = errorOf(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    ec = errorOf(errno);
    return nullptr;
  }
  Ptr result;
  if (S_ISDIR(st.st_mode)) {
    result = reader.readFolder(fd.release(), 0);
  } else if (S_ISREG(st.st_mode)) {
    if (auto contents = reader.readRegular(fd.get(), st)) result = regularFile(std::move(*contents));
  } else {
    reader.fail(EINVAL);
  }
  // EIO stands in only when no step recorded an error of its own.
  if (!result) ec = reader.ec ? reader.ec : errorOf(EIO);
  return result;
}

const FileWrapper* FileWrapper::entry(std::string_view name) const { return child(name).get(); }

FileWrapper::Ptr FileWrapper::child(std::string_view name) const {
  for (const auto& [entryName, child] : m_entries) {
    // A linear search that returns the first matching name, or null when there is none.
    if (entryName == name) return child;
  }
  return nullptr;
}

}  // namespace platform
