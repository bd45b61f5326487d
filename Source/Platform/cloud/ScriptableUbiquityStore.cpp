/*
 * Keeps the whole store state in memory under one mutex: a list of items, each with its status, an
 * optional refused-download message, a current version and a list of other versions. Items are
 * found by exact URL with a linear search. Caller setters and the UbiquityStore overrides all take
 * the lock before touching that list, and version notifications are posted only after it is
 * released. Only setUbiquitous touches the file system.
 */
#include "Platform/cloud/ScriptableUbiquityStore.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Platform/foundation/FileManager.h"

namespace platform::cloud {

namespace {

// Lexical only: both paths are normalised, and the item is inside when the relative path is
// neither empty, "." (the folder itself) nor leads upward. With folder /c, "/c/Documents/a" is
// inside while "/c" and "/d/x" are not.
bool isInside(const Path& item, const Path& folder) {
  const Path relative = item.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

}  // namespace

void ScriptableUbiquityStore::setIdentityToken(std::optional<IdentityToken> token) {
  std::lock_guard lock(m_mutex);
  m_token = std::move(token);
}

void ScriptableUbiquityStore::setContainerURL(std::optional<Path> container) {
  std::lock_guard lock(m_mutex);
  m_container = std::move(container);
}

Path ScriptableUbiquityStore::documentURL(std::string_view name) const {
  std::lock_guard lock(m_mutex);
  // Without a container the path is rooted at "/".
  return m_container.value_or(Path("/")) / "Documents" / name;
}

Path ScriptableUbiquityStore::addItem(std::string_view name, DownloadingStatus status, bool uploaded) {
  ItemStatus item;
  item.url = documentURL(name);
  item.downloadingStatus = status;
  item.isUploaded = uploaded;
  // The lock from documentURL is released by now; putItem takes it again, and a std::mutex must
  // not be locked twice by one thread.
  putItem(item);
  return item.url;
}

void ScriptableUbiquityStore::putItem(const ItemStatus& status) {
  std::lock_guard lock(m_mutex);
  // Only the status is replaced; the item's versions and refused download stay.
  if (Item* existing = find(status.url)) {
    existing->status = status;
    return;
  }
  // A new item starts with a fresh non-conflict current version and no others.
  m_items.push_back(Item{status, std::nullopt, newVersion(false), {}});
}

void ScriptableUbiquityStore::removeItem(const Path& url) {
  std::lock_guard lock(m_mutex);
  // The item's versions go with it.
  std::erase_if(m_items, [&](const Item& item) { return item.status.url == url; });
}

void ScriptableUbiquityStore::setDownloadingStatus(const Path& url, std::optional<DownloadingStatus> status) {
  std::lock_guard lock(m_mutex);
  if (Item* item = find(url)) item->status.downloadingStatus = status;
}

void ScriptableUbiquityStore::setUploaded(const Path& url, std::optional<bool> uploaded) {
  std::lock_guard lock(m_mutex);
  if (Item* item = find(url)) item->status.isUploaded = uploaded;
}

void ScriptableUbiquityStore::refuseDownload(const Path& url, std::string error) {
  std::lock_guard lock(m_mutex);
  if (Item* item = find(url)) item->downloadError = std::move(error);
}

void ScriptableUbiquityStore::finishDownload(const Path& url) {
  std::lock_guard lock(m_mutex);
  if (Item* item = find(url)) {
    item->status.downloadingStatus = DownloadingStatus::Current;
    item->status.isDownloading = false;
    // Clearing the refusal lets a later startDownloadingItem succeed.
    item->downloadError.reset();
  }
}

std::vector<Path> ScriptableUbiquityStore::downloadRequests() const {
  std::lock_guard lock(m_mutex);
  return m_downloadRequests;
}

FileVersion ScriptableUbiquityStore::addConflictVersion(const Path& url) {
  FileVersion version;
  {
    std::lock_guard lock(m_mutex);
    Item* item = find(url);
    // An unknown URL yields a default version and posts nothing.
    if (!item) return {};
    version = newVersion(true);
    item->others.push_back(version);
  }
  // Posted outside the lock.
  postVersionsDidChange(url);
  return version;
}

std::optional<std::string> ScriptableUbiquityStore::currentContents(const Path& url) const {
  std::lock_guard lock(m_mutex);
  const Item* item = find(url);
  if (!item) return std::nullopt;
  // The contents are the current version's identifier, so they follow replaceItem.
  return item->current.identifier;
}

std::optional<IdentityToken> ScriptableUbiquityStore::identityToken() const {
  std::lock_guard lock(m_mutex);
  return m_token;
}

std::optional<Path> ScriptableUbiquityStore::containerURL() const {
  std::lock_guard lock(m_mutex);
  return m_container;
}

std::vector<ItemStatus> ScriptableUbiquityStore::items(SearchScope scope) const {
  std::lock_guard lock(m_mutex);
  std::vector<ItemStatus> found;
  if (!m_container) return found;
  const Path documents = *m_container / "Documents";
  for (const Item& item : m_items) {
    const bool inDocuments = isInside(item.status.url, documents);
    const bool inContainer = isInside(item.status.url, *m_container);
    // Parsed as `scope == UbiquitousDocuments ? inDocuments : (inContainer && !inDocuments)`: any
    // other scope takes container items outside Documents. With container /c, "/c/Documents/a" is
    // a document, "/c/data" belongs to the other scopes, and "/x" to none.
    if (scope == SearchScope::UbiquitousDocuments ? inDocuments : inContainer && !inDocuments) {
      found.push_back(item.status);
    }
  }
  return found;
}

std::optional<ItemStatus> ScriptableUbiquityStore::itemStatus(const Path& url) const {
  std::lock_guard lock(m_mutex);
  const Item* item = find(url);
  if (!item) return std::nullopt;
  return item->status;
}

bool ScriptableUbiquityStore::startDownloadingItem(const Path& url, std::string* error) {
  std::lock_guard lock(m_mutex);
  // Recorded before the lookup, so requests that fail are listed too.
  m_downloadRequests.push_back(url);
  Item* item = find(url);
  if (!item) return fail(error, "no such item: " + url.string());
  if (item->downloadError) return fail(error, *item->downloadError);
  // An item already current is not marked as downloading, yet the start still succeeds.
  if (item->status.downloadingStatus != DownloadingStatus::Current) item->status.isDownloading = true;
  return true;
}

bool ScriptableUbiquityStore::setUbiquitous(bool ubiquitous, const Path& item, const Path& destination,
                                            std::string* error) {
  std::error_code ec;
  // symlink_status makes a dangling link count as present; when nothing is at `item`, only the
  // bookkeeping below changes.
  if (std::filesystem::exists(std::filesystem::symlink_status(item, ec)) &&
      !files::moveItem(item, destination, ec)) {
    return fail(error, ec.message());
  }
  if (ubiquitous) {
    // A new local item: on this machine, not uploaded yet.
    ItemStatus moved;
    moved.url = destination;
    moved.downloadingStatus = DownloadingStatus::Current;
    moved.isUploaded = false;
    // If `destination` is already recorded, its versions are kept and only its status is replaced.
    putItem(moved);
  } else {
    // The record under the old URL is dropped; nothing is recorded at `destination`.
    removeItem(item);
  }
  return true;
}

std::optional<FileVersion> ScriptableUbiquityStore::currentVersionOfItem(const Path& url) const {
  std::lock_guard lock(m_mutex);
  const Item* item = find(url);
  if (!item) return std::nullopt;
  return item->current;
}

std::vector<FileVersion> ScriptableUbiquityStore::otherVersionsOfItem(const Path& url) const {
  std::lock_guard lock(m_mutex);
  const Item* item = find(url);
  return item ? item->others : std::vector<FileVersion>{};
}

std::vector<FileVersion> ScriptableUbiquityStore::unresolvedConflictVersionsOfItem(const Path& url) const {
  std::lock_guard lock(m_mutex);
  std::vector<FileVersion> found;
  if (const Item* item = find(url)) {
    for (const auto& version : item->others) {
      if (version.isConflict && !version.isResolved) found.push_back(version);
    }
  }
  return found;
}

bool ScriptableUbiquityStore::replaceItem(const Path& url, const FileVersion& version, std::string* error) {
  std::lock_guard lock(m_mutex);
  Item* item = find(url);
  if (!item) return fail(error, "no such item: " + url.string());
  // Choosing the current version again changes nothing.
  if (version == item->current) return true;
  const auto other = std::find(item->others.begin(), item->others.end(), version);
  if (other == item->others.end()) return fail(error, "no such version: " + version.identifier);
  // The chosen version stays in `others`; only the copy made current loses its conflict flag.
  item->current = *other;
  item->current.isConflict = false;
  return true;
}

bool ScriptableUbiquityStore::removeOtherVersionsOfItem(const Path& url, std::string* error) {
  bool removed = false;
  {
    std::lock_guard lock(m_mutex);
    Item* item = find(url);
    if (!item) return fail(error, "no such item: " + url.string());
    // The notification is posted only when some version was actually removed.
    removed = !item->others.empty();
    item->others.clear();
  }
  if (removed) postVersionsDidChange(url);
  return true;
}

bool ScriptableUbiquityStore::setVersionResolved(const Path& url, const FileVersion& version, bool resolved,
                                                 std::string* error) {
  std::lock_guard lock(m_mutex);
  Item* item = find(url);
  if (!item) return fail(error, "no such item: " + url.string());
  const auto other = std::find(item->others.begin(), item->others.end(), version);
  // Only versions in `others` can be marked; the current one is never searched.
  if (other == item->others.end()) return fail(error, "no such version: " + version.identifier);
  other->isResolved = resolved;
  return true;
}

ScriptableUbiquityStore::Item* ScriptableUbiquityStore::find(const Path& url) {
  for (Item& item : m_items) {
    if (item.status.url == url) return &item;
  }
  return nullptr;
}

const ScriptableUbiquityStore::Item* ScriptableUbiquityStore::find(const Path& url) const {
  // Shares the search of the non-const overload.
  return const_cast<ScriptableUbiquityStore*>(this)->find(url);
}

FileVersion ScriptableUbiquityStore::newVersion(bool conflict) {
  FileVersion version;
  // One counter for the whole store gives "version-1", "version-2" and so on; every caller holds
  // the mutex, which guards the counter.
  version.identifier = "version-" + std::to_string(m_nextVersion++);
  version.modificationDate = std::chrono::system_clock::now();
  version.isConflict = conflict;
  return version;
}

}  // namespace platform::cloud
