// The shared form of a plan: the zip written for a mail and the confined
// unpacking of a received one, fed damaged and hostile archives.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unzip.h>
#include <zip.h>

#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "Library/SharedPlanArchive.h"
#include "LibraryTestSupport.h"
#include "TwoRoomPlan.h"
#include "support/ModelTestWorld.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

// One entry of a test zip: its name, its content, the Unix type and permission bits that writeZip
// puts in the high half of the external attributes, and the compression method recorded for it.
struct Entry {
  std::string name;
  std::string bytes;
  // A regular file readable by all and writable by its owner, unless a case sets another type
  // (link, folder, device) or bare permissions with no type at all.
  unsigned mode = S_IFREG | 0644;
  // Other methods than stored (0) and deflated (8) are written stored, then
  // marked with this one, as a writer using them would mark them.
  int method = Z_DEFLATED;
};

// Reads the two bytes at `at` as a little-endian 16-bit number, low byte first, so the bytes 0x09
// 0x00 give 9; the caller must leave at + 1 inside the string.
std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Sets the method of the named entry in its local and central headers.
void markMethod(std::string& zip, const std::string& name, int method) {
  // Where each field of a header lies, counted from the start of its four-byte signature.
  struct Header {
    std::string signature;
    std::size_t nameLengthAt, nameAt, methodAt;
  };
  // The local file header keeps the name length at 26, the name at 30 and the method at 8; the
  // central directory header keeps them at 28, 46 and 10, so both records of an entry are
  // relabeled alike.
  const Header headers[] = {{"PK\x03\x04", 26, 30, 8}, {"PK\x01\x02", 28, 46, 10}};
  for (const Header& h : headers) {
    // Every occurrence of the signature is tried, stepping four bytes past each, since the same
    // four bytes can also turn up inside entry data.
    for (std::size_t at = zip.find(h.signature); at != std::string::npos; at = zip.find(h.signature, at + 4)) {
      // A header is patched only when its name length and name bytes both match, so "plan.data"
      // does not also hit "sub/plan.data", and a stray signature in the data is skipped unless its
      // following bytes happen to line up.
      if (le16(zip, at + h.nameLengthAt) != name.size() || zip.compare(at + h.nameAt, name.size(), name) != 0)
        continue;
      // Writes the method low byte first; for 99 that gives 0x63 then 0x00, for 12 it gives 0x0c
      // then 0x00.
      zip[at + h.methodAt] = static_cast<char>(method & 0xff);
      zip[at + h.methodAt + 1] = static_cast<char>(method >> 8);
    }
  }
}

// A zip written entry by entry, so that tests can say what is inside.
void writeZip(const fs::path& file, const std::vector<Entry>& entries) {
  // Creates the file anew; a fatal assertion inside this helper returns from writeZip only, so the
  // calling test goes on with whatever was written.
  zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  ASSERT_TRUE(zip);
  for (const Entry& e : entries) {
    zip_fileinfo info{};
    // The mode goes in the upper 16 bits, where Unix zip writers keep file type and permissions; a
    // regular 0644 file is 0x81a4, stored as 0x81a4 << 16.
    info.external_fa = static_cast<uLong>(e.mode) << 16;
    // Only stored (0) and deflated are passed to the library; any other method is written stored
    // and relabeled after closing.
    const int method = e.method == Z_DEFLATED ? Z_DEFLATED : 0;
    // Level 9 with raw deflate (negative window bits); the version made by, (3 << 8) | 20, names
    // Unix as the host so readers look at the mode bits in the external attributes.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, 9, 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
  // The relabeling works on the finished file, after the library has written both headers of every
  // entry, and the patched bytes replace it.
  std::string bytes = readFile(file);
  for (const Entry& e : entries)
    if (e.method != Z_DEFLATED && e.method != 0) markMethod(bytes, e.name, e.method);
  writeFile(file, bytes);
}

// The bytes of a whole plan with nothing in it.
const std::string& planBytes() {
  // Built once on first call and shared by every test, so slices taken in one test match the bytes
  // another writes.
  static const std::string bytes = [] {
    protocol::Plan plan;
    plan.set_id(1);
    plan.set_version(2);
    plan.set_name("Plan");
    plan.set_description("Empty project");
    return plan.SerializeAsString();
  }();
  return bytes;
}

// The four files of a saved package with plan.data first, then any extra entries; tests index
// entries[0] as plan.data and count the first four as the package's own.
std::vector<Entry> package(std::vector<Entry> extra = {}) {
  std::vector<Entry> entries = {{"plan.data", planBytes()}, {"plan.metadata", "meta"}, {"plan.screenshot2D", ""},
                                {"plan.screenshot3D", ""}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

// `dir` receives imports and must end each case empty; `outside` holds the archives handed in and
// the targets a hostile entry would try to reach.
class SharedPlanArchiveTest : public ::testing::Test {
 protected:
  // Nothing but `keep` may be in the folder after a refused import.
  void expectOnly(const std::vector<std::string>& keep) {
    std::vector<std::string> names;
    // Sorted so the comparison does not depend on the order in which directory_iterator yields
    // names.
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, keep);
  }
  // Unpacks the entries; when taken, `file` holds `bytes`. Leaves nothing.
  // A running copy handed the archive says beforehand what the import does.
  void expectUnpacked(const std::vector<Entry>& entries, bool taken, const std::string& file,
                      const std::string& bytes) {
    // The archive lives outside `dir`, so only what the import writes can show up there.
    const fs::path zip = outside / "entries.tsy";
    // Each call starts from a fresh file.
    fs::remove(zip);
    writeZip(zip, entries);
    std::string error;
    // Both functions get the same expectation: the read-through check must predict exactly what
    // the import does.
    EXPECT_EQ(library::importablePlan(zip, error), taken) << error;
    EXPECT_EQ(library::unzipSharedPlan(zip, dir / "Plan.tsy", error), taken) << error;
    // Content is checked only for an accepted import; a refused one must leave no Plan.tsy, which
    // expectOnly below checks.
    if (taken) {
      EXPECT_EQ(readFile(dir / "Plan.tsy" / file), bytes);
    }
    // Removing an accepted import first lets one expectOnly({}) serve both outcomes.
    fs::remove_all(dir / "Plan.tsy");
    expectOnly({});
  }
  testsupport::TempDir dir{"tessary-zip"};
  testsupport::TempDir outside{"tessary-outside"};
};

// Saves a real document, zips it, then unzips the zip into a new package and checks that the four
// files come back byte for byte and that the copy opens.
TEST_F(SharedPlanArchiveTest, AZippedPackageHoldsItsFilesAtTheTopAndUnzipsBackIntoAPackage) {
  auto doc = std::make_shared<PlanDocument>(dir / "Kitchen.tsy");
  doc->setPreview2D(librarytest::twoTone(40, 30));
  ASSERT_TRUE(librarytest::save(*doc, platform::SaveOperation::ForCreating));
  std::string error;
  ASSERT_TRUE(library::zipPackage(dir / "Kitchen.tsy", dir / "Kitchen.zip", error)) << error;
  // A second zip to the same target must fail rather than overwrite the first.
  EXPECT_FALSE(library::zipPackage(dir / "Kitchen.tsy", dir / "Kitchen.zip", error)) << "never replaces";

  ASSERT_TRUE(library::unzipSharedPlan(dir / "Kitchen.zip", dir / "Copy.tsy", error)) << error;
  for (const char* entry : {"plan.data", "plan.metadata", "plan.screenshot2D", "plan.screenshot3D"})
    EXPECT_EQ(readFile(dir / "Copy.tsy" / entry), readFile(dir / "Kitchen.tsy" / entry)) << entry;
  EXPECT_TRUE(librarytest::opened(dir / "Copy.tsy"));
  // Unzipping again onto an existing package must fail instead of adding to it.
  EXPECT_FALSE(library::unzipSharedPlan(dir / "Kitchen.zip", dir / "Copy.tsy", error)) << "never merges";
}

// Crosses two ways of handing a plan in, a bare zip and a zipped package folder, with and without
// plan.metadata; without one the rooms are measured from the plan, and one brought along is kept
// as is.
TEST_F(SharedPlanArchiveTest, APlanHandedInAloneIsListedWithItsRoomsAndMetadataBroughtAlongIsKept) {
  // The editor's world: measuring the plan must show nothing in it.
  testsupport::ModelTestWorld world;
  const protocol::Plan plan = librarytest::twoRoomPlan();
  ASSERT_EQ(plan.hrooms_size(), 2);
  ASSERT_EQ((std::set<std::string>{plan.hrooms(0).name(), plan.hrooms(1).name()}),
            (std::set<std::string>{"Kitchen", "Pantry"}));
  const std::string planData = plan.SerializeAsString();
  // Metadata whose single room, "Attic" at 12.5, and comment differ from what measuring the plan
  // would give, so the test can tell which was used.
  auto own = std::make_shared<PlanMetaData>(nullptr, nullptr, MeasuredArray{std::make_shared<MeasuredPair>("Attic", 12.5)},
                                            "Ours");
  const std::string ownData = PlanMetaData::archivedData(own);

  struct Case {
    const char* name;
    bool asPackage;  // a package folder, zipped as a hand-over zips it
    bool withMetadata;
  };
  const Case cases[] = {{"zip", false, false}, {"package", true, false},
                        {"zip with metadata", false, true}, {"package with metadata", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only plan.data and possibly plan.metadata, with no screenshots.
    std::vector<Entry> entries = {{"plan.data", planData}};
    if (c.withMetadata) entries.push_back({"plan.metadata", ownData});
    const fs::path zip = outside / "Handed.tsy";
    fs::remove(zip);
    if (c.asPackage) {
      // The package folder is named differently from the zip it is packed into.
      const fs::path package = outside / "Two rooms.tsy";
      fs::remove_all(package);
      fs::create_directories(package);
      for (const Entry& e : entries) writeFile(package / e.name, e.bytes);
      std::string error;
      ASSERT_TRUE(library::zipPackage(package, zip, error)) << error;
    } else {
      writeZip(zip, entries);
    }
    // Node counts before the import; the import measures the plan and must not add walls or rooms
    // to the scene.
    const int nodes = world.factory.walls_made + world.factory.rooms_made;
    std::string error;
    ASSERT_TRUE(library::unzipSharedPlan(zip, dir / "Plan.tsy", error)) << error;
    EXPECT_EQ(world.factory.walls_made + world.factory.rooms_made, nodes) << "no scene node for the measuring";
    EXPECT_TRUE(world.main_root.children.empty());
    EXPECT_TRUE(world.space().points().empty() && world.space().segments().empty()) << "no magnet either";

    auto doc = librarytest::opened(dir / "Plan.tsy");
    ASSERT_TRUE(doc);
    // Metadata with a room list exists in both cases, either brought along or built from the plan.
    ASSERT_TRUE(doc->metadata()->measuredArray());
    const MeasuredArray& rooms = *doc->metadata()->measuredArray();
    std::vector<std::string> names;
    for (const auto& pair : rooms) names.push_back(pair->roomName());
    if (c.withMetadata) {
      // Metadata brought along is copied byte for byte, and its room list and comment are what the
      // document shows.
      EXPECT_EQ(readFile(dir / "Plan.tsy" / "plan.metadata"), ownData);
      EXPECT_EQ(doc->metadata()->comment(), "Ours");
      EXPECT_EQ(names, std::vector<std::string>{"Attic"});
    } else {
      // In the plan's order, as a save lists them.
      EXPECT_EQ(names, (std::vector<std::string>{plan.hrooms(0).name(), plan.hrooms(1).name()}));
      // The areas follow TwoRoomPlan: 2 × 4 m gives 8 for Pantry and 2.75 × 4 m gives 11 for
      // Kitchen, within 1e-4 for float rounding.
      for (const auto& pair : rooms)
        EXPECT_NEAR(pair->roomSurface(), pair->roomName() == "Pantry" ? 8.0 : 11.0, 1e-4) << pair->roomName();
      // Measured metadata carries the default comment.
      EXPECT_EQ(doc->metadata()->comment(), PlanMetaData().comment());
    }
    EXPECT_EQ(readFile(dir / "Plan.tsy" / "plan.data"), planData);
    // Cleared so the next case's import does not meet an existing package and fail.
    fs::remove_all(dir / "Plan.tsy");
  }
}

// Checks that zipPackage writes each file's modification time and permissions into its entry.
TEST_F(SharedPlanArchiveTest, EntriesCarryTheirFilesOwnTimeAndPermissions) {
  const fs::path package = dir / "Kitchen.tsy";
  fs::create_directories(package);
  struct File {
    const char* name;
    mode_t mode;
    std::tm when;  // local time, even seconds (a DOS date keeps no odd ones)
  };
  // Fills a std::tm from calendar values, with years counted from 1900 and months from 0, so
  // 2021-04-05 becomes tm_year 121 and tm_mon 3.
  const auto date = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
  };
  // Two different permissions and two dates far apart, both with even seconds.
  const File files[] = {{"plan.data", 0600, date(2021, 4, 5, 6, 7, 8)},
                        {"plan.metadata", 0644, date(1999, 12, 31, 23, 59, 58)}};
  for (const File& f : files) {
    writeFile(package / f.name, f.name);
    std::tm local = f.when;
    // Lets mktime decide whether daylight saving applies, so the local time read back matches the
    // one set.
    local.tm_isdst = -1;
    // Access and modification times are both set to the same moment.
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (package / f.name).c_str(), times, 0), 0);
    // Applied after the file is written, so the mode is exactly the one chosen.
    ASSERT_EQ(chmod((package / f.name).c_str(), f.mode), 0);
  }
  std::string error;
  ASSERT_TRUE(library::zipPackage(package, dir / "Kitchen.zip", error)) << error;

  unzFile zip = unzOpen64((dir / "Kitchen.zip").c_str());
  ASSERT_TRUE(zip);
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    // The last argument 1 makes the lookup case-sensitive.
    ASSERT_EQ(unzLocateFile(zip, f.name, 1), UNZ_OK);
    unz_file_info64 info{};
    ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    // The upper 16 bits must hold the regular file type with the chosen permissions, for instance
    // S_IFREG | 0600.
    EXPECT_EQ(info.external_fa >> 16, static_cast<uLong>(S_IFREG | f.mode));
    const tm_unz& d = info.tmu_date;
    // tm_unz holds the full year and, like std::tm, a month counted from 0, so the expected year
    // adds 1900 back and the month is compared unchanged.
    EXPECT_EQ((std::vector<unsigned>{d.tm_year, d.tm_mon, d.tm_mday, d.tm_hour, d.tm_min, d.tm_sec}),
              (std::vector<unsigned>{static_cast<unsigned>(f.when.tm_year + 1900), static_cast<unsigned>(f.when.tm_mon),
                                     static_cast<unsigned>(f.when.tm_mday), static_cast<unsigned>(f.when.tm_hour),
                                     static_cast<unsigned>(f.when.tm_min), static_cast<unsigned>(f.when.tm_sec)}));
  }
  unzClose(zip);
}

TEST_F(SharedPlanArchiveTest, OnlyStoredAndDeflatedEntriesAreUnpacked) {
  struct Case {
    int method;
    bool taken;
  };
  // bzip2, deflate64, LZMA and an unknown one would be read as raw bytes or not at all.
  const Case cases[] = {{0, true}, {Z_DEFLATED, true}, {12, false}, {9, false}, {14, false}, {99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Only plan.data's method varies; plan.metadata stays deflated, so the plan entry alone
    // decides.
    expectUnpacked({{"plan.data", planBytes(), S_IFREG | 0644, c.method}, {"plan.metadata", "meta"}}, c.taken,
                   "plan.data", planBytes());
  }
}

// The plan.data entry is swapped for bytes that parse whole, not at all, only in part, or stop
// before the plan's name.
TEST_F(SharedPlanArchiveTest, OnlyAPlanThatCanBeReadWholeIsTaken) {
  struct Case {
    const char* what;
    std::string bytes;
    bool taken;
  };
  const std::string whole = planBytes();
  // "without its name" backs up two bytes from the first "Plan" text, over the tag and length that
  // precede the name string in the serialized plan, so the bytes end just before the name field.
  const Case cases[] = {
      {"whole", whole, true},
      {"empty", "", false},
      {"not a plan", "plan", false},
      {"cut short", whole.substr(0, whole.size() - 3), false},
      {"without its name", whole.substr(0, whole.find("Plan") - 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Entry> entries = package();
    // entries[0] is plan.data, in package()'s order.
    entries[0].bytes = c.bytes;
    expectUnpacked(entries, c.taken, "plan.data", c.bytes);
  }
}

TEST_F(SharedPlanArchiveTest, UnixEntriesWithoutAFileTypeAreRegularFiles) {
  struct Case {
    unsigned mode;
    bool taken;
  };
  // Some writers keep only the permissions; links, folders and devices stay refused.
  const Case cases[] = {{0600, true},          {0644, true},          {0, true},
                        {S_IFREG | 0600, true}, {S_IFLNK | 0777, false}, {S_IFDIR | 0755, false},
                        {S_IFIFO | 0644, false}, {S_IFBLK | 0600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The varied mode goes on an extra "notes" entry beside a good package, so only that entry
    // decides.
    expectUnpacked(package({{"notes", "n", c.mode}}), c.taken, "notes", "n");
  }
}

// Each case is an archive that must be refused with a message, leaving `dir` empty and nothing
// written in `outside`.
TEST_F(SharedPlanArchiveTest, HostileArchivesWriteNothingAnywhere) {
  // An entry name that climbs with ".." and names the outside folder, aiming at outside/x, whose
  // absence is checked at the end.
  const std::string escape = "../" + outside.path().filename().string() + "/x";
  struct Case {
    const char* what;
    std::vector<Entry> entries;
  };
  const std::vector<Case> cases = {
      {"climbing out", package({{escape, "x"}})},
      {"absolute", package({{(outside.path() / "y").string(), "x"}})},
      {"symbolic link", package({{"link", outside.path().string(), S_IFLNK | 0777}})},
      {"device", package({{"dev", "", S_IFCHR | 0644}})},
      {"nested", package({{"sub/plan.data", "x"}})},
      {"folder entry", package({{"sub/", ""}})},
      {"no plan", {{"plan.metadata", "meta"}}},
      {"twice", package({{"plan.data", "again"}})},
      {"too many", package(std::vector<Entry>(20, Entry{"", "x"}))},
      {"empty", {}},
  };
  int n = 0;
  // Taken by copy so the "too many" case can rename entries without touching the const list.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "too many")
      for (std::size_t i = 4; i < c.entries.size(); ++i) c.entries[i].name = "extra" + std::to_string(i);
    // A fresh file per case: case0.zip, case1.zip and so on.
    const fs::path zip = outside / ("case" + std::to_string(n++) + ".zip");
    writeZip(zip, c.entries);
    std::string error;
    EXPECT_FALSE(library::unzipSharedPlan(zip, dir / "Plan.tsy", error));
    // A refusal must say why.
    EXPECT_FALSE(error.empty());
    expectOnly({});
  }
  // Neither the climbing nor the absolute entry reached its target.
  EXPECT_FALSE(fs::exists(outside / "x"));
  EXPECT_FALSE(fs::exists(outside / "y"));
}

// Four mebibytes of zeros deflate to under 64 KiB yet inflate past a total limit of 1 MiB, so the
// import must stop on what it would write, not on the archive's size.
TEST_F(SharedPlanArchiveTest, AnArchiveInflatingPastItsLimitIsRefused) {
  const fs::path zip = outside / "bomb.zip";
  writeZip(zip, package({{"filler", std::string(4 << 20, '\0')}}));
  ASSERT_LT(fs::file_size(zip), 64u << 10);
  library::ArchiveLimits limits;
  limits.maxTotalBytes = 1 << 20;
  std::string error;
  EXPECT_FALSE(library::unzipSharedPlan(zip, dir / "Plan.tsy", error, limits));
  expectOnly({});
}

// Damages a good archive 300 times with a fixed seed, so any failure repeats.
TEST_F(SharedPlanArchiveTest, MangledArchivesNeverCrashAndLeaveNothingHalfDone) {
  const fs::path good = outside / "good.zip";
  // A 3000-byte notes entry gives the archive room for damage inside compressed data.
  writeZip(good, package({{"notes", std::string(3000, 'n')}}));
  const std::string bytes = readFile(good);
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string mangled = bytes;
    // Rounds cycle through three damages: truncating, overwriting bytes, inserting a run of one
    // byte.
    switch (round % 3) {
      case 0:
        // A length from 0 up to one less than the whole; 0 leaves an empty file.
        mangled.resize(random() % mangled.size());
        break;
      case 1:
        // 1 + round % 8 bytes are overwritten; round 1 changes 2, round 4 changes 5.
        for (int i = 0; i < 1 + round % 8; ++i) mangled[random() % mangled.size()] = static_cast<char>(random());
        break;
      default:
        // Inserts 1 to 40 copies of one random byte at a random place.
        mangled.insert(random() % mangled.size(), std::string(1 + random() % 40, static_cast<char>(random())));
    }
    const fs::path zip = outside / "mangled.tsy";
    writeFile(zip, mangled);
    const fs::path destination = dir / "Plan.tsy";
    std::string error;
    const bool importable = library::importablePlan(zip, error);
    // Whatever the damage, the check and the import must agree; the same error string collects
    // either message.
    EXPECT_EQ(importable, library::unzipSharedPlan(zip, destination, error)) << round << ": " << error;
    if (importable) {
      // An accepted import must at least have produced plan.data as a regular file.
      EXPECT_TRUE(fs::is_regular_file(destination / "plan.data"));
      fs::remove_all(destination);
    }
    expectOnly({});
  }
}

// Checks receivablePlan on files, packages, links, FIFOs and devices against small limits, judging
// by type, name and sizes.
TEST_F(SharedPlanArchiveTest, OnlyAPlanFileOrAPlanPackageWithinTheLimitsIsReceivedAndNothingIsOpenedToTell) {
  // Small limits stand for the real ones.
  const library::ArchiveLimits limits{4, 1000, 1500};
  // Makes a folder in `outside` with files of the given sizes, filled with 'x'.
  auto package = [&](const std::string& name, const std::vector<std::pair<std::string, std::size_t>>& files) {
    const fs::path folder = outside / name;
    fs::create_directories(folder);
    for (const auto& [file, size] : files) writeFile(folder / file, std::string(size, 'x'));
    return folder;
  };
  // Not a zip at all, yet expected to be received, since its content is never read to decide.
  writeFile(outside / "Kitchen.tsy", "a zip");
  const fs::path loft = package("Loft.tsy", {{"plan.data", 10}, {"plan.metadata", 10}});
  // Links to a plan file and to a package are expected to be followed to their targets.
  fs::create_symlink(outside / "Kitchen.tsy", outside / "Link.tsy");
  fs::create_symlink(loft, outside / "PackageLink.tsy");
  ASSERT_EQ(::mkfifo((outside / "Fifo.tsy").c_str(), 0600), 0);
  fs::create_symlink(outside / "Fifo.tsy", outside / "FifoLink.tsy");
  fs::create_symlink("/dev/null", outside / "Null.tsy");
  package("Videos", {{"plan.data", 10}});
  package("Empty.tsy", {{"plan.metadata", 10}});
  package("Huge.tsy", {{"plan.data", 10}, {"film", 1001}});
  package("Heavy.tsy", {{"plan.data", 900}, {"plan.metadata", 900}});
  package("Crowded.tsy", {{"plan.data", 1}, {"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}});
  // Here plan.data is a folder, not a file.
  fs::create_directories(outside / "Deep.tsy" / "plan.data");

  struct Case {
    fs::path path;
    bool taken;
  };
  const Case cases[] = {
      {outside / "Kitchen.tsy", true},      // a shared plan
      {loft, true},                         // a package
      {outside / "Link.tsy", true},         // a link to a plan file
      {outside / "PackageLink.tsy", true},  // a link to a package
      {outside / "Fifo.tsy", false},        // a FIFO, never opened
      {outside / "FifoLink.tsy", false},    // a link to one
      {outside / "Null.tsy", false},        // a device
      {"/dev/null", false},
      {outside / "Missing.tsy", false},
      {outside / "Videos", false},          // a folder not named as a plan
      {outside / "Empty.tsy", false},       // a package without its plan
      {outside / "Deep.tsy", false},        // its plan a folder
      {outside / "Huge.tsy", false},        // a file larger than one entry may be
      {outside / "Heavy.tsy", false},       // larger than a plan may be
      {outside / "Crowded.tsy", false},     // more files than a plan has
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(library::receivablePlan(c.path, error, limits), c.taken) << c.path << ": " << error;
    // An error message is set exactly when the path is refused.
    EXPECT_EQ(error.empty(), c.taken) << c.path;
  }
  // A FIFO handed to the import is refused, not opened to wait for a writer.
  std::string error;
  EXPECT_FALSE(library::unzipSharedPlan(outside / "Fifo.tsy", dir / "Plan.tsy", error));
  expectOnly({});
}

// What a running copy is handed is read through as the import reads it, so
// the start that handed it hears whether it will arrive; nothing is written
// and nothing that could block is opened.
TEST_F(SharedPlanArchiveTest, AHandedPlanIsImportableOnlyWhenItsImportWouldTakeIt) {
  // A valid shared plan; its bytes are reused for the cut copy.
  writeZip(outside / "Kitchen.tsy", package());
  const std::string zip = readFile(outside / "Kitchen.tsy");
  writeFile(outside / "Text.tsy", "text\n");
  writeFile(outside / "Empty.tsy", "");
  std::mt19937 random(11);
  // 4096 random bytes from a fixed seed.
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  writeFile(outside / "Noise.tsy", noise);
  // Only the first half of the good zip, losing its end where the central directory is kept.
  writeFile(outside / "Cut.tsy", zip.substr(0, zip.size() / 2));
  writeZip(outside / "Unplanned.tsy", {{"plan.metadata", "meta"}});
  // A zip whose plan.data is three bytes short of the whole plan.
  writeZip(outside / "Torn.tsy", {{"plan.data", planBytes().substr(0, planBytes().size() - 3)}});
  ASSERT_EQ(::mkfifo((outside / "Fifo.tsy").c_str(), 0600), 0);
  // A package folder with the given plan.data and a placeholder plan.metadata.
  auto packageOf = [&](const std::string& name, const std::string& plan) {
    fs::create_directories(outside / name);
    writeFile(outside / name / "plan.data", plan);
    writeFile(outside / name / "plan.metadata", "meta");
    return outside / name;
  };
  struct Case {
    fs::path path;
    bool taken;
  };
  const Case cases[] = {
      {outside / "Kitchen.tsy", true},                 // a shared plan
      {packageOf("Loft.tsy", planBytes()), true},      // a package
      {outside / "Text.tsy", false},                   // a line of text
      {outside / "Empty.tsy", false},                  // nothing
      {outside / "Noise.tsy", false},                  // random bytes
      {outside / "Cut.tsy", false},                    // a zip cut short
      {outside / "Unplanned.tsy", false},              // a zip without a plan
      {outside / "Torn.tsy", false},                   // a zip of a plan cut short
      {packageOf("Torn package.tsy", "plan"), false},  // a package whose plan is no plan
      {outside / "Fifo.tsy", false},                   // a FIFO, never opened
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(library::importablePlan(c.path, error), c.taken) << c.path << ": " << error;
    EXPECT_EQ(error.empty(), c.taken) << c.path;
  }
  // The check wrote nothing into `dir`.
  expectOnly({});
}

}  // namespace
