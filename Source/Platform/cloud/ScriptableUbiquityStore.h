#pragma once
// A ubiquity store that does only what it is told: the account, the
// container, every item's state and versions are set by the caller, downloads
// start but finish only on command, and running queries hear of changes only
// when deliverQueryUpdate is called. Items need no file on disk; the
// container, when set, is a real folder the caller provides.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/cloud/Ubiquity.h"

namespace platform::cloud {

class ScriptableUbiquityStore : public UbiquityStore {
 public:
  // Signed out, without a container.
  ScriptableUbiquityStore() = default;

  void setIdentityToken(std::optional<IdentityToken> token);
  // Signs in as `account` (the token's identifier).
  void signIn(std::string account) { setIdentityToken(IdentityToken(std::move(account))); }
  void signOut() { setIdentityToken(std::nullopt); }
  void setContainerURL(std::optional<Path> container);
  // container/Documents/name; the container must be set.
  Path documentURL(std::string_view name) const;

  // An item in the container's Documents folder, last in the result order,
  // with one current version. Replaces an item of the same URL in place.
  Path addItem(std::string_view name, DownloadingStatus status, bool uploaded = true);
  void putItem(const ItemStatus& item);
  void removeItem(const Path& url);
  void setDownloadingStatus(const Path& url, std::optional<DownloadingStatus> status);
  void setUploaded(const Path& url, std::optional<bool> uploaded);
  // startDownloadingItem fails with `error` for this item.
  void refuseDownload(const Path& url, std::string error);
  // The download requested earlier has arrived: the item is current.
  void finishDownload(const Path& url);
  // URLs given to startDownloadingItem, in order, failed starts included.
  std::vector<Path> downloadRequests() const;

  // A new unresolved conflict version of the item; posts the versions
  // change on the main queue.
  FileVersion addConflictVersion(const Path& url);
  // The version whose contents the item holds.
  std::optional<std::string> currentContents(const Path& url) const;

  // Tells the running queries that items changed.
  void deliverQueryUpdate() { notifyQueries(); }

  std::optional<IdentityToken> identityToken() const override;
  std::optional<Path> containerURL() const override;
  std::vector<ItemStatus> items(SearchScope scope) const override;
  std::optional<ItemStatus> itemStatus(const Path& url) const override;
  bool startDownloadingItem(const Path& url, std::string* error) override;
  bool setUbiquitous(bool ubiquitous, const Path& item, const Path& destination, std::string* error) override;
  std::optional<FileVersion> currentVersionOfItem(const Path& url) const override;
  std::vector<FileVersion> otherVersionsOfItem(const Path& url) const override;
  std::vector<FileVersion> unresolvedConflictVersionsOfItem(const Path& url) const override;
  bool replaceItem(const Path& url, const FileVersion& version, std::string* error) override;
  bool removeOtherVersionsOfItem(const Path& url, std::string* error) override;
  bool setVersionResolved(const Path& url, const FileVersion& version, bool resolved,
                          std::string* error) override;

 private:
  struct Item {
    ItemStatus status;
    std::optional<std::string> downloadError;
    FileVersion current;
    std::vector<FileVersion> others;
  };
  Item* find(const Path& url);
  const Item* find(const Path& url) const;
  FileVersion newVersion(bool conflict);

  mutable std::mutex m_mutex;
  std::optional<IdentityToken> m_token;
  std::optional<Path> m_container;
  std::vector<Item> m_items;  // in result order
  std::vector<Path> m_downloadRequests;
  unsigned m_nextVersion = 1;
};

}  // namespace platform::cloud
