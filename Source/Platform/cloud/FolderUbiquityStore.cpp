/*
 * Presents a plain local folder as a cloud document store. The folder's location comes from a
 * source function, which by default reads an environment variable and then a user setting. It is
 * resolved to a canonical directory on every call, so each query sees the current configuration.
 * Every item is reported as current, uploaded and not downloading. Only one version exists, named
 * kCurrentVersion, so version operations succeed just for that version of an existing item, and
 * version lists are empty. items walks the tree and treats directories with an extension as
 * document packages. setUbiquitous moves an item in or out and then notifies queries.
 */
#include "Platform/cloud/FolderUbiquityStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Fnv1a.h"
#include "Platform/settings/UserDefaultManager.h"

namespace platform::cloud {

namespace fs = std::filesystem;

namespace {

// Packages nested deeper than this are not looked for.
constexpr int kMaxDepth = 32;

std::optional<TimePoint> modificationTime(const Path& item) {
  struct stat st {};
  // lstat reads the time of a link itself, not of its target; a failed call gives no time.
  if (::lstat(item.c_str(), &st) != 0) return std::nullopt;
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                   std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// A package changes when an entry is written into it, which the folder's own
// time does not always show.
std::optional<TimePoint> contentChangeDate(const Path& item) {
  auto latest = modificationTime(item);
  std::error_code ec;
  // A folder whose own time can't be read gives nothing, even if its entries could be read. A link
  // to a directory is not looked into.
  if (!latest || !fs::is_directory(fs::symlink_status(item, ec))) return latest;
  // Only direct entries are checked. For example, with the folder at 10:00 and an entry written at
  // 10:05, the result is 10:05. An iteration error ends the loop and keeps the newest time found
  // so far.
  for (fs::directory_iterator it(item, ec), end; !ec && it != end; it.increment(ec)) {
    auto t = modificationTime(it->path());
    if (t && *t > *latest) latest = t;
  }
  return latest;
}

ItemStatus currentItem(const Path& url) {
  ItemStatus item;
  item.url = url;
  item.downloadingStatus = DownloadingStatus::Current;
  item.isDownloading = false;
  item.isUploaded = true;
  item.contentChangeDate = contentChangeDate(url);
  return item;
}

bool isInside(const Path& item, const Path& folder) {
  // The check is purely lexical: no links are resolved. The item is normalised first, so "a/../b"
  // counts as "b".
  const Path relative = item.lexically_normal().lexically_relative(folder);
  // An empty result means the paths can't be related, and "." means the item is the folder itself;
  // neither counts as inside.
  if (relative.empty() || relative == ".") return false;
  return *relative.begin() != "..";
}

// Always returns false, so callers can return it directly; the message is stored only when a
// destination is given.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

// Passing the function rather than its result means the location is read again on every folder()
// call.
FolderUbiquityStore::FolderUbiquityStore() : FolderUbiquityStore(FolderSource(&configuredFolder)) {}

FolderUbiquityStore::FolderUbiquityStore(FolderSource source) : m_source(std::move(source)) {}

FolderUbiquityStore::FolderUbiquityStore(Path folder)
    : m_source([folder = std::move(folder)]() -> std::optional<Path> { return folder; }) {}

std::optional<Path> FolderUbiquityStore::configuredFolder() {
  // A non-empty environment variable wins over the setting; an empty one is treated as unset.
  if (const char* env = std::getenv(std::string(kFolderEnvironment).c_str()); env && *env) return Path(env);
  auto setting = UserDefaultManager::sharedInstance().stringForKey(kFolderSetting);
  if (setting && !setting->empty()) return Path(*setting);
  return std::nullopt;
}

std::optional<Path> FolderUbiquityStore::folder() const {
  if (!m_source) return std::nullopt;
  const auto given = m_source();
  if (!given || given->empty()) return std::nullopt;
  std::error_code ec;
  // canonical resolves links and ".." and needs the path to exist. Any error, or a result that is
  // not a directory, gives no folder.
  const Path resolved = fs::canonical(fs::absolute(*given, ec), ec);
  if (ec || !fs::is_directory(resolved, ec)) return std::nullopt;
  return resolved;
}

std::optional<IdentityToken> FolderUbiquityStore::identityToken() const {
  const auto root = folder();
  if (!root) return std::nullopt;
  struct stat st {};
  if (::stat(root->c_str(), &st) != 0) return std::nullopt;
  std::string identity = root->string();
  // The NUL separates the path from the numbers so the two can't run together. The device and
  // inode make the token change when a different folder appears at the same path.
  identity.push_back('\0');
  identity += std::to_string(static_cast<std::uintmax_t>(st.st_dev)) + ":" +
              std::to_string(static_cast<std::uintmax_t>(st.st_ino));
  char hex[17];
  // Sixteen zero-padded hex digits for the 64-bit hash; hex has room for them and the terminator.
  std::snprintf(hex, sizeof hex, "%016" PRIx64, platform::fnv1a(identity));
  return IdentityToken(std::string("folder-") + hex);
}

std::optional<Path> FolderUbiquityStore::containerURL() const { return folder(); }

std::vector<ItemStatus> FolderUbiquityStore::items(SearchScope scope) const {
  std::vector<ItemStatus> found;
  const auto container = folder();
  if (!container) return found;
  // In the data scope the top-level Documents folder is skipped below, so the two scopes never
  // list the same item.
  const Path root = scope == SearchScope::UbiquitousDocuments ? *container / "Documents" : *container;
  std::error_code ec;
  // symlink_status means a root that is itself a link yields no items.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return found;

  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const Path& entry = it->path();
    const std::string name = entry.filename().string();
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) break;
    const bool directory = fs::is_directory(status);
    // Hidden entries are the sync tool's own; links could lead anywhere.
    const bool skip = name.empty() || name.front() == '.' || fs::is_symlink(status) ||
                      (scope == SearchScope::UbiquitousData && it.depth() == 0 && name == "Documents");
    if (skip) {
      if (directory) it.disable_recursion_pending();
      continue;
    }
    if (directory) {
      // A folder with an extension is a document package.
      if (entry.has_extension()) {
        found.push_back(currentItem(entry));
        it.disable_recursion_pending();
      } else if (it.depth() >= kMaxDepth) {
        it.disable_recursion_pending();
      }
    } else if (fs::is_regular_file(status)) {
      found.push_back(currentItem(entry));
    }
  }
  // Sorting by path gives a fixed order, whatever order the directory iteration produced.
  std::sort(found.begin(), found.end(), [](const ItemStatus& a, const ItemStatus& b) { return a.url < b.url; });
  return found;
}

std::optional<ItemStatus> FolderUbiquityStore::statusOf(const Path& url, const Path& container) const {
  if (!url.is_absolute() || !isInside(url, container)) return std::nullopt;
  std::error_code ec;
  // symlink_status makes a link count as existing even when its target is gone.
  if (!fs::exists(fs::symlink_status(url, ec))) return std::nullopt;
  return currentItem(url.lexically_normal());
}

std::optional<ItemStatus> FolderUbiquityStore::itemStatus(const Path& url) const {
  const auto container = folder();
  if (!container) return std::nullopt;
  return statusOf(url, *container);
}

bool FolderUbiquityStore::startDownloadingItem(const Path& url, std::string* error) {
  // Everything is on this machine already.
  if (itemStatus(url)) return true;
  return fail(error, "no such item in the cloud folder: " + url.string());
}

bool FolderUbiquityStore::setUbiquitous(bool ubiquitous, const Path& item, const Path& destination,
                                        std::string* error) {
  const auto container = folder();
  if (!container) return fail(error, "no cloud folder");
  // Only the side that must lie in the folder is checked: the destination when moving in, the item
  // when moving out.
  const Path& inside = ubiquitous ? destination : item;
  if (!inside.is_absolute() || !isInside(inside, *container)) {
    return fail(error, "not in the cloud folder: " + inside.string());
  }
  std::error_code ec;
  if (!files::moveItem(item, destination, ec)) return fail(error, ec.message());
  // Queries are notified only after a successful move.
  notifyQueries();
  return true;
}

std::optional<FileVersion> FolderUbiquityStore::currentVersionOfItem(const Path& url) const {
  const auto status = itemStatus(url);
  if (!status) return std::nullopt;
  return FileVersion{std::string(kCurrentVersion), status->contentChangeDate, false, false};
}

std::vector<FileVersion> FolderUbiquityStore::otherVersionsOfItem(const Path&) const { return {}; }

std::vector<FileVersion> FolderUbiquityStore::unresolvedConflictVersionsOfItem(const Path&) const { return {}; }

bool FolderUbiquityStore::replaceItem(const Path& url, const FileVersion& version, std::string* error) {
  // Succeeds only for the current version of an existing item, and changes nothing.
  if (version.identifier == kCurrentVersion && itemStatus(url)) return true;
  return fail(error, "no such version of " + url.string());
}

bool FolderUbiquityStore::removeOtherVersionsOfItem(const Path& url, std::string* error) {
  if (itemStatus(url)) return true;
  return fail(error, "no such item in the cloud folder: " + url.string());
}

bool FolderUbiquityStore::setVersionResolved(const Path& url, const FileVersion& version, bool,
                                             std::string* error) {
  // Nothing is ever unresolved here, so the call only checks that the version and the item exist.
  if (version.identifier == kCurrentVersion && itemStatus(url)) return true;
  return fail(error, "no such version of " + url.string());
}

}  // namespace platform::cloud
