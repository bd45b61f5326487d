/*
 * Reads, checks, packs and unpacks a plan shared as a zip of its package's files. receivablePlan
 * only inspects file metadata and sizes. importablePlan adds a full read through readSharedPlan,
 * which opens each entry, checks it against the rules and limits, and hands its bytes to a sink.
 * zipPackage writes the archive. unzipSharedPlan points the sink at a temporary folder, adds
 * metadata if the archive has none, and moves the folder in only once every entry has passed.
 * removeInterruptedImports clears the temporary folders those imports leave behind.
 */
#include "Library/SharedPlanArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanInventory.h"
#include "Library/PlanMetaData.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/UniqueFd.h"
#include "Serialization/Codec.h"

namespace fs = std::filesystem;

namespace library {

namespace {

constexpr const char* kPlanEntry = "plan.data";
constexpr const char* kMetadataEntry = "plan.metadata";
constexpr const char* kImportPrefix = ".import";
constexpr unsigned kUnixHost = 3;  // "version made by" host of unix zips

// Closes the archive on every return path of readSharedPlan, including the early failures.
struct UnzipCloser {
  unzFile file;
  ~UnzipCloser() {
    if (file) unzClose(file);
  }
};

// Refuses any name that could reach outside the folder it is written into. For example,
// "sub/plan.data", "..", "C:x" and names with control characters all fail; "plan.data" passes.
bool plainEntryName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
  });
}

// Whether `bytes` read as a whole plan.
bool wholePlan(const std::string& bytes) {
  protocol::Plan plan;
  return serialization::parse(plan, bytes);
}

// Errors are swallowed and only reported as false; callers use this purely for cleanup.
bool removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec;
}

}  // namespace

// Needs no reads of file contents: a regular file passes here on its name and type alone, and its
// entries are checked later by readSharedPlan.
bool receivablePlan(const fs::path& path, std::string& error, const ArchiveLimits& limits) {
  if (path.extension() != ".tsy") {
    error = path.string() + " is not named as a plan";
    return false;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = path.string() + " cannot be reached";
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  if (!S_ISDIR(st.st_mode)) {
    error = path.string() + " is neither a file nor a package";
    return false;
  }
  // A package: what zipping it would take, counted before any of it is read.
  std::error_code ec;
  fs::directory_iterator entry(path, ec), end;
  std::size_t count = 0;
  std::uint64_t total = 0;
  bool hasPlan = false;
  for (; !ec && entry != end; entry.increment(ec)) {
    // Every item in the folder counts toward maxEntries, including the links and non-regular items
    // skipped below. With the default 16, the 17th item fails.
    if (++count > limits.maxEntries) {
      error = path.string() + " holds more than " + std::to_string(limits.maxEntries) + " items";
      return false;
    }
    struct stat item {};
    // lstat does not follow links, so a link inside the package is neither sized nor taken as
    // plan.data.
    if (::lstat(entry->path().c_str(), &item) != 0 || !S_ISREG(item.st_mode)) continue;
    const auto size = static_cast<std::uint64_t>(item.st_size);
    total += size;
    // The running total is checked after each file. With the defaults (128 MiB per file, 256 MiB
    // in all), three 100 MiB files fail on the third, at 300 MiB.
    if (size > limits.maxEntryBytes || total > limits.maxTotalBytes) {
      error = path.string() + " is larger than a plan";
      return false;
    }
    hasPlan = hasPlan || entry->path().filename() == kPlanEntry;
  }
  if (ec) {
    error = "cannot list " + path.string() + ": " + ec.message();
    return false;
  }
  if (!hasPlan) {
    error = path.string() + " holds no plan.data";
    return false;
  }
  return true;
}

bool zipPackage(const fs::path& package, const fs::path& archivePath, std::string& error) {
  std::error_code ec;
  std::vector<std::string> names = platform::files::listFolder(package, ec);
  if (ec) {
    error = "cannot list " + package.string() + ": " + ec.message();
    return false;
  }
  // symlink_status makes a dangling link at the target count as existing, so zipOpen64 never
  // writes through it.
  if (fs::exists(fs::symlink_status(archivePath, ec))) {
    error = archivePath.string() + " already exists";
    return false;
  }
  zipFile zip = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    error = "cannot create " + archivePath.string();
    return false;
  }
  bool ok = true;
  for (const std::string& name : names) {
    const fs::path item = package / name;
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto bytes = platform::files::readFile(item, ec);
    if (!bytes) {
      error = "cannot read " + item.string() + ": " + ec.message();
      ok = false;
      break;
    }
    // The file's own time, in the local calendar, and its own permissions.
    zip_fileinfo info{};
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    // Unix zips keep the type and permission bits in the high 16 bits; readSharedPlan reads them
    // back with a shift of 16.
    info.external_fa = static_cast<uLong>(S_IFREG | (st.st_mode & 07777)) << 16;
    // Entries at or past the 32-bit size limit are written with zip64 headers.
    const int large = bytes->size() >= 0xffffffffull ? 1 : 0;
    // The host code sits in the high byte of "version made by", which is where readSharedPlan
    // looks for it.
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                0, (kUnixHost << 8) | 20, 0, large) != ZIP_OK ||
        zipWriteInFileInZip(zip, bytes->data(), static_cast<unsigned>(bytes->size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      error = "cannot add " + name + " to " + archivePath.string();
      ok = false;
      break;
    }
  }
  // zipClose runs even after a failed entry, so the handle is always released. Its own failure is
  // reported only when nothing earlier failed, keeping the first error.
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    error = "cannot finish " + archivePath.string();
    ok = false;
  }
  // A partial archive is deleted on any failure; an error from the removal is ignored.
  if (!ok) fs::remove(archivePath, ec);
  return ok;
}

namespace {

// Reads a shared plan by every rule of the import, handing each entry's
// bytes to `take` as it comes; false with `error` at the first fault.
using EntrySink = std::function<bool(const std::string& name, const std::string& bytes, std::string& error)>;

// Opens the file by descriptor and then checks the archive's directory. Each entry's name, type,
// method, uniqueness and size are checked before inflating, and inflated sizes are checked while
// reading. The sink sees entries in directory order, and plan.data must appear before success.
bool readSharedPlan(const fs::path& archivePath, std::string& error, const ArchiveLimits& limits,
                    const EntrySink& take) {
  // Only a plain file is read: a FIFO would block the reader. The file is
  // opened without blocking first, then read as the file that opened, so
  // nothing put in its place meanwhile is opened instead.
  platform::UniqueFd fd(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = archivePath.string() + " is not a file";
    return false;
  }
  const std::string opened = "/proc/self/fd/" + std::to_string(fd.get());
  UnzipCloser archive{unzOpen64(opened.c_str())};
  if (!archive.file) {
    error = archivePath.string() + " is not a zip archive";
    return false;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive.file, &global) != UNZ_OK) {
    error = "cannot read the directory of " + archivePath.string();
    return false;
  }
  // An empty archive or one over maxEntries (16 by default) is refused before any entry is opened.
  if (global.number_entry == 0 || global.number_entry > limits.maxEntries) {
    error = "the archive has " + std::to_string(global.number_entry) + " entries";
    return false;
  }
  auto fail = [&](std::string why) {
    error = std::move(why);
    return false;
  };

  // Holds the names seen so far; it is used both to catch duplicates and to confirm plan.data at
  // the end.
  std::set<std::string> read;
  std::uint64_t total = 0;
  std::vector<char> buffer(64 * 1024);
  int status = unzGoToFirstFile(archive.file);
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    char rawName[1024];
    if (unzGetCurrentFileInfo64(archive.file, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) != UNZ_OK)
      return fail("cannot read an entry of " + archivePath.string());
    // When the name fills or exceeds the buffer it was truncated, so the entry is refused rather
    // than checked under a shortened name.
    if (info.size_filename >= sizeof rawName) return fail("an entry name is too long");
    const std::string name(rawName, info.size_filename);
    if (!plainEntryName(name)) return fail("refused entry \"" + name + "\": not a plain file name");
    // Only entries made on a Unix host carry a file mode in external_fa, so the type check is
    // skipped for others.
    if ((info.version >> 8) == kUnixHost) {
      // Some writers keep only the permissions: no type is a plain file.
      const auto mode = static_cast<mode_t>(info.external_fa >> 16);
      if ((mode & S_IFMT) != 0 && !S_ISREG(mode)) return fail("refused entry \"" + name + "\": not a regular file");
    }
    // Anything else would be read as its raw packed bytes, without a check.
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
      return fail("refused entry \"" + name + "\": packed with method " + std::to_string(info.compression_method));
    // Bit 0x10 is the DOS folder attribute, which zips from any host may set.
    if (info.external_fa & 0x10) return fail("refused entry \"" + name + "\": a folder");
    if (!read.insert(name).second) return fail("entry \"" + name + "\" appears twice");
    // The header's size is only a first check; the actual inflated bytes are checked in the loop
    // below whatever the header claims.
    if (info.uncompressed_size > limits.maxEntryBytes) return fail("entry \"" + name + "\" is too large");

    if (unzOpenCurrentFile(archive.file) != UNZ_OK) return fail("cannot open entry \"" + name + "\"");
    std::string bytes;
    int n = 0;
    while ((n = unzReadCurrentFile(archive.file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
      // Counted as inflated, whatever the header says.
      total += static_cast<std::uint64_t>(n);
      // Both caps apply as the bytes arrive. An entry whose header says 1 KiB but inflates to more
      // than 128 MiB stops at the chunk that crosses the limit.
      if (bytes.size() + static_cast<std::size_t>(n) > limits.maxEntryBytes || total > limits.maxTotalBytes) {
        // The current entry is closed before returning, and UnzipCloser then closes the archive.
        unzCloseCurrentFile(archive.file);
        return fail("the archive inflates past its size limit");
      }
      bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    const int closed = unzCloseCurrentFile(archive.file);
    // n below zero is a read error. With minizip, a checksum mismatch on a fully read entry shows
    // up in the close result.
    if (n < 0 || closed != UNZ_OK) return fail("entry \"" + name + "\" is damaged");
    // Listed, a plan that can't be read would only open as a damaged one.
    if (name == kPlanEntry && !wholePlan(bytes)) return fail("plan.data is not a whole plan");
    // The sink sets `error` itself when it stops the read.
    if (!take(name, bytes, error)) return false;
    status = unzGoToNextFile(archive.file);
  }
  // Any status other than end of list means the directory walk broke partway through.
  if (status != UNZ_END_OF_LIST_OF_FILE) return fail("the archive's directory is damaged");
  if (!read.count(kPlanEntry)) return fail("the archive holds no plan.data");
  return true;
}

}  // namespace

bool importablePlan(const fs::path& path, std::string& error, const ArchiveLimits& limits) {
  if (!receivablePlan(path, error, limits)) return false;
  std::error_code ec;
  // For a file, every entry is inflated and checked by the same rules as the import, but the sink
  // keeps nothing.
  if (!fs::is_directory(path, ec))
    return readSharedPlan(path, error, limits, [](const std::string&, const std::string&, std::string&) {
      return true;
    });
  // A package is zipped as it is: its plan is what the import will read.
  const auto bytes = platform::files::readFile(path / kPlanEntry, ec, limits.maxEntryBytes);
  if (!bytes) {
    error = "cannot read " + (path / kPlanEntry).string() + ": " + ec.message();
    return false;
  }
  if (!wholePlan(*bytes)) {
    error = (path / kPlanEntry).string() + " is not a whole plan";
    return false;
  }
  return true;
}

namespace {

// Metadata made from the package's plan, as a save of it would write it.
bool writeMetadataOf(const fs::path& package, std::string& error, std::error_code& diskError) {
  // Reads back the plan.data already written into the package, so the metadata matches what was
  // actually saved.
  std::error_code ec;
  const auto bytes = platform::files::readFile(package / kPlanEntry, ec);
  protocol::Plan plan;
  if (!bytes || !serialization::parse(plan, *bytes)) {
    // A parse failure leaves `ec` empty, so only a read failure adds a system message.
    error = "cannot read back " + std::string(kPlanEntry) + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  auto metadata = std::make_shared<PlanMetaData>();
  metadata->setMeasuredArray(PlanInventory::measuredRooms(plan));
  if (platform::files::writeFileAtomically(package / kMetadataEntry, PlanMetaData::archivedData(metadata), ec, 0644))
    return true;
  error = "cannot write " + std::string(kMetadataEntry) + ": " + ec.message();
  // Only the write failure is a disk error; an unreadable plan is not one.
  diskError = ec;
  return false;
}

}  // namespace

// `refused` collects the system error from any disk step and stays empty when the archive itself
// broke a rule, so `diskError` tells the two cases apart.
bool unzipSharedPlan(const fs::path& archivePath, const fs::path& destination, std::string& error,
                     const ArchiveLimits& limits, std::error_code* diskError) {
  std::error_code refused;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(destination, ec))) {
    error = destination.string() + " already exists";
    return false;
  }
  // Made once the first entry was read whole: an archive refused before
  // leaves nothing to clear.
  std::optional<fs::path> temporary;
  bool hasMetadata = false;
  bool read = readSharedPlan(
      archivePath, error, limits, [&](const std::string& name, const std::string& bytes, std::string& why) {
        // The temporary folder is made lazily in the destination's parent, so an archive refused
        // at its directory leaves nothing on disk.
        if (!temporary) temporary = platform::files::makeTemporaryFolder(kImportPrefix, destination.parent_path());
        if (!temporary) {
          // errno is read straight after the failed call, before anything else can change it.
          refused = std::error_code(errno, std::generic_category());
          why = "cannot make a temporary folder beside " + destination.string() + ": " + refused.message();
          return false;
        }
        hasMetadata = hasMetadata || name == kMetadataEntry;
        std::error_code writeError;
        // Entries are written with mode 0644 regardless of the permissions stored in the archive.
        if (platform::files::writeFileAtomically(*temporary / name, bytes, writeError, 0644)) return true;
        why = "cannot write " + name + ": " + writeError.message();
        refused = writeError;
        return false;
      });
  // A plan handed in alone gets the metadata a save would give it, so the
  // library lists its rooms before it is ever edited; metadata it brought
  // is its own and stays.
  if (read && !hasMetadata) read = writeMetadataOf(*temporary, error, refused);
  if (read) {
    std::error_code moveError;
    if (platform::files::moveItem(*temporary, destination, moveError)) {
      // The folder is released under its new path, since the temporary path no longer exists after
      // the move.
      platform::files::releaseTemporaryFolder(destination);
      return true;
    }
    error = "cannot move the plan to " + destination.string() + ": " + moveError.message();
    refused = moveError;
  }
  // Set on every failure, and empty when the archive was refused by a rule.
  if (diskError) *diskError = refused;
  // A folder made for a failed import is released and then deleted with all its contents.
  if (temporary) {
    platform::files::releaseTemporaryFolder(*temporary);
    removeTree(*temporary);
  }
  return false;
}

// Only folders with the ".import" prefix used by unzipSharedPlan are considered.
std::size_t removeInterruptedImports(const fs::path& folder) {
  return platform::files::removeUnusedTemporaryFolders(folder, kImportPrefix);
}

}  // namespace library
