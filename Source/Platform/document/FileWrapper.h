#pragma once
// A file or a folder of files held in memory: what a document reads from and
// writes to disk. Entries of a folder keep the order they were added in; a
// save puts them in place in that order.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

// A single path component that stays inside its folder: not empty, not "."
// or "..", no "/" and no NUL.
bool isSafeFileName(std::string_view name);
// folder / name when the name is safe, else nullopt.
std::optional<std::filesystem::path> childPath(const std::filesystem::path& folder,
                                               std::string_view name);

class FileWrapper {
 public:
  using Ptr = std::shared_ptr<const FileWrapper>;
  using Entries = std::vector<std::pair<std::string, Ptr>>;

  // Bounds for reading a folder that came from outside.
  struct ReadLimits {
    std::size_t maxFileBytes = 256u << 20;
    std::size_t maxTotalBytes = 1024u << 20;
    std::size_t maxEntries = 4096;
    int maxDepth = 8;
    // The names read at the top of a folder; empty reads every entry. Others
    // are neither read nor counted against the bounds.
    std::vector<std::string> onlyEntries;
    // When set, only these regular files of the folder read are read now;
    // the others are listed as deferred entries.
    std::optional<std::vector<std::string>> readAtOnce;
  };

  static Ptr regularFile(std::string contents);
  // A regular file whose contents are made the first time they are read,
  // on that thread (a save's writer reads them on the document's queue), and
  // kept: `make` must use only what it holds, never what another thread
  // may change.
  static Ptr regularFile(std::function<std::string()> make);
  // A regular file listed but not read: whoever wants its contents reads
  // them from where the folder is then. Never written.
  static Ptr deferred();
  // Entries with an unsafe or repeated name are left out.
  static Ptr directory(Entries entries);

  // Reads a folder, or a regular file. Symbolic links are never followed:
  // a link at `item` fails (ELOOP) and links inside a folder are skipped, as
  // are sockets, devices, pipes and the temporary items of saves
  // (files::isTemporaryName).
  static Ptr read(const std::filesystem::path& item, std::error_code& ec,
                  const ReadLimits& limits);
  static Ptr read(const std::filesystem::path& item, std::error_code& ec) {
    return read(item, ec, ReadLimits{});
  }

  bool isDirectory() const { return m_directory; }
  bool isRegularFile() const { return !m_directory; }
  bool isDeferred() const { return m_deferred; }
  // Empty for a folder or a deferred file.
  const std::string& regularFileContents() const;
  // Empty for a file.
  const Entries& fileWrappers() const { return m_entries; }
  // The entry of a folder with that name, or null.
  const FileWrapper* entry(std::string_view name) const;
  // The same, shared.
  Ptr child(std::string_view name) const;

 private:
  FileWrapper() = default;

  bool m_directory = false;
  bool m_deferred = false;
  mutable std::string m_contents;
  mutable std::function<std::string()> m_make;
  mutable std::once_flag m_made;
  Entries m_entries;
};

}  // namespace platform
