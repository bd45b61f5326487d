#pragma once
// Our stand-in for the platform's ubiquity (cloud documents) services: the
// signed-in account's identity token, the application's container with its
// "Documents" folder, the state of each item in it, downloads, file versions
// with their conflicts, and metadata queries over the items.
//
// Two stores implement it: FolderUbiquityStore, over any folder a sync tool
// keeps in step with other machines, and ScriptableUbiquityStore, which
// holds items in whatever state a test wants.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloud {

using Path = std::filesystem::path;
using TimePoint = std::chrono::system_clock::time_point;

// Identifies the signed-in account: two tokens are equal only for the same
// account. Kept in the settings as a keyed archive (archiveIdentityToken).
class IdentityToken {
 public:
  explicit IdentityToken(std::string identifier) : m_identifier(std::move(identifier)) {}
  const std::string& identifier() const { return m_identifier; }
  bool operator==(const IdentityToken&) const = default;

 private:
  std::string m_identifier;
};

// A keyed archive whose root object is the token.
std::string archiveIdentityToken(const IdentityToken& token);
// Nullopt when the bytes are not such an archive.
std::optional<IdentityToken> unarchiveIdentityToken(std::string_view bytes);

enum class DownloadingStatus {
  NotDownloaded,  // only in the cloud
  Downloaded,     // a local copy exists, but a newer version is in the cloud
  Current,        // the local copy is the newest version
};

// What a query result tells of one item.
struct ItemStatus {
  Path url;  // absolute
  std::optional<DownloadingStatus> downloadingStatus;  // nullopt: could not be read
  bool isDownloading = false;
  std::optional<bool> isUploaded;  // nullopt: could not be read
  std::optional<TimePoint> contentChangeDate;
  bool operator==(const ItemStatus&) const = default;
};

// One version of an item: the current one, or another kept by the store (a
// conflict version when another machine saved the item at the same time).
struct FileVersion {
  std::string identifier;  // equal identifiers: the same version
  std::optional<TimePoint> modificationDate;
  bool isConflict = false;
  bool isResolved = false;
  bool operator==(const FileVersion& other) const { return identifier == other.identifier; }
};

enum class SearchScope {
  UbiquitousDocuments,  // the container's "Documents" folder
  UbiquitousData,       // the container outside "Documents"
};

class MetadataQuery;

class UbiquityStore : public std::enable_shared_from_this<UbiquityStore> {
 public:
  // Posted on the main queue when the versions of an item change (a
  // conflict appeared or was resolved); object: the store, userInfo "url":
  // the item's Path.
  static constexpr const char* kItemVersionsDidChangeNotification = "CloudItemVersionsDidChange";
  static constexpr const char* kURLKey = "url";

  virtual ~UbiquityStore();

  // Present while a cloud account is signed in.
  virtual std::optional<IdentityToken> identityToken() const = 0;
  // The root of the application's container, absolute, or nullopt when none
  // can be had. May take time: callers use a background queue.
  virtual std::optional<Path> containerURL() const = 0;

  // Every item under the scope's folder, in the store's order. Packages
  // are items; the files inside them are not.
  virtual std::vector<ItemStatus> items(SearchScope scope) const = 0;
  virtual std::optional<ItemStatus> itemStatus(const Path& url) const = 0;
  // Asks for the newest version to be brought to this machine. False (with
  // a reason) when the download cannot be started.
  virtual bool startDownloadingItem(const Path& url, std::string* error) = 0;
  // Moves a local item into the container (true) or out of it (false);
  // never replaces what is at the destination.
  virtual bool setUbiquitous(bool ubiquitous, const Path& item, const Path& destination,
                             std::string* error) = 0;

  virtual std::optional<FileVersion> currentVersionOfItem(const Path& url) const = 0;
  virtual std::vector<FileVersion> otherVersionsOfItem(const Path& url) const = 0;
  virtual std::vector<FileVersion> unresolvedConflictVersionsOfItem(const Path& url) const = 0;
  // The version's contents replace the item's.
  virtual bool replaceItem(const Path& url, const FileVersion& version, std::string* error) = 0;
  virtual bool removeOtherVersionsOfItem(const Path& url, std::string* error) = 0;
  virtual bool setVersionResolved(const Path& url, const FileVersion& version, bool resolved,
                                  std::string* error) = 0;

  // A new query over this store's items. The store must be held by a
  // shared pointer.
  std::shared_ptr<MetadataQuery> makeQuery();

 protected:
  // Tells every live query that items changed. Any thread.
  void notifyQueries();
  // Posts kItemVersionsDidChangeNotification for `url` on the main queue.
  void postVersionsDidChange(const Path& url);
  // Seconds between rescans for stores that cannot tell of changes
  // themselves; 0: the store calls notifyQueries.
  virtual double queryPollInterval() const { return 0; }

 private:
  std::mutex m_queriesMutex;
  std::vector<std::weak_ptr<MetadataQuery>> m_queries;
};

// The store the application uses: set by setDefaultStore, else a
// FolderUbiquityStore over the configured folder, made on first use.
std::shared_ptr<UbiquityStore> defaultStore();
void setDefaultStore(std::shared_ptr<UbiquityStore> store);

}  // namespace platform::cloud
