#pragma once
// The shared form of a plan: a zip of the package's files at its top level,
// without the package folder's own name. Received archives come from
// outside, so unpacking is confined: only plain top-level files, stored or
// deflated, capped in number and size, a whole plan in "plan.data"
// required, and nothing lands at the destination unless the whole archive
// was read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace library {

struct ArchiveLimits {
  std::size_t maxEntries = 16;
  std::uint64_t maxEntryBytes = 128ull << 20;
  std::uint64_t maxTotalBytes = 256ull << 20;
};

// Whether `path` (links followed) may be taken as a received plan: a regular
// file named ".tsy", or a package folder named ".tsy" whose regular files,
// "plan.data" among them, keep within the limits. Only looked at, never
// opened, so a FIFO or a device can't block and a large folder is refused
// before anything is copied. False with `error` otherwise.
bool receivablePlan(const std::filesystem::path& path, std::string& error, const ArchiveLimits& limits = {});

// Whether the import would take `path`: receivablePlan's look, then the
// plan read through with nothing written: a file by every rule of
// unzipSharedPlan, a package's plan.data as a whole plan. Nothing is opened
// that could block. False with `error` otherwise.
bool importablePlan(const std::filesystem::path& path, std::string& error, const ArchiveLimits& limits = {});

// Zips the package's regular files (deflated, sorted by name, each with its
// own modification time and permissions) into `zipFile`, which must not
// exist yet. False with `error` on failure, and no file left behind.
bool zipPackage(const std::filesystem::path& package, const std::filesystem::path& zipFile, std::string& error);

// Unpacks a shared plan into the package folder `destination`, which must
// not exist: into a temporary sibling ".import-XXXXXX" first, then moved in
// without replacing anything. An archive without "plan.metadata" gets one
// made from its plan: the rooms' names and areas as a save writes them
// (measured apart from the editing model; main thread). False with
// `error`, and nothing left behind, when the archive is unreadable or
// breaks a rule.
// `diskError`, when given, is the system's error when the plan was read but
// the library's folder refused it (a full disk, a folder that can't be
// written); none when the archive itself was refused.
bool unzipSharedPlan(const std::filesystem::path& zipFile, const std::filesystem::path& destination,
                     std::string& error, const ArchiveLimits& limits = {}, std::error_code* diskError = nullptr);

// Removes the temporary siblings in `folder` that imports cut short (a kill,
// a crash) left, and no running copy of the program is still filling.
std::size_t removeInterruptedImports(const std::filesystem::path& folder);

}  // namespace library
