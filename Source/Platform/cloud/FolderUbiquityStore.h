#pragma once
// The cloud as a folder that a sync tool keeps in step with the user's other
// machines: the folder is the container, its "Documents" folder holds the
// plans. Everything in it is on this machine, so every item is current and
// uploaded, and each item has only its current version.
//
// An account is configured when the folder is given ($TESSARY_CLOUD_DIR,
// else the "CloudFolder" setting) and exists. The identity token derives
// from the folder's identity (its path, device and inode), so another
// folder, or the folder made anew, is another account.
#include <functional>
#include <optional>
#include <string_view>

#include "Platform/cloud/Ubiquity.h"

namespace platform::cloud {

class FolderUbiquityStore : public UbiquityStore {
 public:
  static constexpr std::string_view kFolderEnvironment = "TESSARY_CLOUD_DIR";
  static constexpr std::string_view kFolderSetting = "CloudFolder";
  // Seconds between rescans of a running query.
  static constexpr double kPollInterval = 2.0;

  // Asked at every use, so a changed configuration takes effect at once.
  using FolderSource = std::function<std::optional<Path>()>;

  // Over the configured folder.
  FolderUbiquityStore();
  explicit FolderUbiquityStore(FolderSource source);
  explicit FolderUbiquityStore(Path folder);

  // The environment variable when set and not empty, else the setting; a
  // relative path is taken from the current folder.
  static std::optional<Path> configuredFolder();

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

  // The identifier of every item's only version.
  static constexpr std::string_view kCurrentVersion = "current";

 protected:
  double queryPollInterval() const override { return kPollInterval; }

 private:
  // The folder, absolute and with links resolved, when it is a directory.
  std::optional<Path> folder() const;
  // The item when it lies in the container and exists.
  std::optional<ItemStatus> statusOf(const Path& url, const Path& container) const;

  FolderSource m_source;
};

}  // namespace platform::cloud
