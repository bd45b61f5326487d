#pragma once
// File operations with the platform file manager's semantics: a copy or a
// move never replaces what is already at the destination.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::files {

using std::filesystem::path;

// Entry names of a folder (without "." and ".."), sorted bytewise.
std::vector<std::string> listFolder(const path& folder, std::error_code& ec);

// Copies a file, a symbolic link or a whole tree. Fails with EEXIST when the
// destination exists; a failed tree copy leaves no partial destination.
bool copyItem(const path& from, const path& to, std::error_code& ec);

// Renames without ever replacing an existing destination (EEXIST). Across
// file systems the item is copied, then the source removed.
bool moveItem(const path& from, const path& to, std::error_code& ec);

// Removes a file or a tree. A missing path is an error (ENOENT).
bool removeItem(const path& item, std::error_code& ec);

// Birth time when the file system records one, else the modification time.
std::optional<std::chrono::system_clock::time_point> creationDate(const path& item);
// Returns once an item made from now on is dated after `date`. File times
// come from a clock that moves in ticks of a few milliseconds, so items made
// one after the other can share a date; this waits out the tick. A date
// further ahead (a clock set back, a file dated elsewhere) is not waited
// for, and no wait lasts more than a tenth of a second.
void waitUntilDatedAfter(std::chrono::system_clock::time_point date);

// A new empty folder "<prefix>-XXXXXX" under `parent` (the system temp
// folder when empty). This process holds it in use (a shared lock on the
// folder, which the kernel drops when the process ends) until it is
// removed or released, so that no running copy's
// removeUnusedTemporaryFolders takes it.
std::optional<path> makeTemporaryFolder(std::string_view prefix = "tessary", const path& parent = {});
// The folder, wherever it was moved since it was made, is no longer in use
// here.
void releaseTemporaryFolder(const path& folder);
// Removes the folders "<prefix>-..." directly in `parent` that no running
// process holds: what runs that ended before their time left. Folders
// changed in the last few seconds stay (their maker may not hold them
// yet). Returns how many went.
std::size_t removeUnusedTemporaryFolders(const path& parent, std::string_view prefix);

// Temporary items that saves write beside (or inside) what they replace are
// named "." + the final name + ".tessary-tmp-" + 12 hex digits, so that
// what an interrupted save left can be told from anything of the user's.
std::string temporaryName(std::string_view finalName);
bool isTemporaryName(std::string_view name);
// A new empty folder beside `item`, named temporaryName(item's name).
std::optional<path> makeTemporaryFolderBeside(const path& item);
// Removes the temporary items directly in `folder` last changed well before
// this process started (a running save's are newer): leftovers of saves cut
// short. Returns how many went.
std::size_t removeStaleTemporaries(const path& folder);

// Writes a temp sibling, syncs it, renames it over `file` and syncs the
// folder: readers see the old file or the new one, never a torn one.
bool writeFileAtomically(const path& file, std::string_view bytes, std::error_code& ec,
                         mode_t mode = 0666);

// Whole regular file, refused (EFBIG) when larger than maxBytes. Opened
// without blocking and refused (EINVAL) when it is not a regular file, so a
// pipe or a device in its place can't stall the caller.
std::optional<std::string> readFile(const path& file, std::error_code& ec,
                                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Flushes a folder's entries (after a rename into it). False when it can't.
bool syncFolder(const path& folder);
// A short random text for temporary sibling names.
std::string uniqueSuffix();

namespace detail {
// The move used where renameat2 is not supported: link then unlink for
// files, an exclusive mkdir then rename for folders.
bool moveWithoutRenameat2(const path& from, const path& to, std::error_code& ec);
}  // namespace detail

}  // namespace platform::files
