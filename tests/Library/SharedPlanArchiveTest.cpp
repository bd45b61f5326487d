// The shared form of a plan: the zip written for a mail and the confined
// unpacking of a received one, fed damaged and hostile archives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Library/PlanDocument.h"
#include "Library/SharedPlanArchive.h"
#include "LibraryTestSupport.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

struct Entry {
  std::string name;
  std::string bytes;
  unsigned mode = S_IFREG | 0644;
};

// A zip written entry by entry, so that tests can say what is inside.
void writeZip(const fs::path& file, const std::vector<Entry>& entries) {
  zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  ASSERT_TRUE(zip);
  for (const Entry& e : entries) {
    zip_fileinfo info{};
    info.external_fa = static_cast<uLong>(e.mode) << 16;
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::vector<Entry> package(std::vector<Entry> extra = {}) {
  std::vector<Entry> entries = {{"plan.data", "plan"}, {"plan.metadata", "meta"}, {"plan.screenshot2D", ""},
                                {"plan.screenshot3D", ""}};
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

class SharedPlanArchiveTest : public ::testing::Test {
 protected:
  // Nothing but `keep` may be in the folder after a refused import.
  void expectOnly(const std::vector<std::string>& keep) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, keep);
  }
  testsupport::TempDir dir{"tessary-zip"};
  testsupport::TempDir outside{"tessary-outside"};
};

TEST_F(SharedPlanArchiveTest, AZippedPackageHoldsItsFilesAtTheTopAndUnzipsBackIntoAPackage) {
  auto doc = std::make_shared<PlanDocument>(dir / "Kitchen.tsy");
  doc->setPreview2D(librarytest::twoTone(40, 30));
  ASSERT_TRUE(librarytest::save(*doc, platform::SaveOperation::ForCreating));
  std::string error;
  ASSERT_TRUE(library::zipPackage(dir / "Kitchen.tsy", dir / "Kitchen.zip", error)) << error;
  EXPECT_FALSE(library::zipPackage(dir / "Kitchen.tsy", dir / "Kitchen.zip", error)) << "never replaces";

  ASSERT_TRUE(library::unzipSharedPlan(dir / "Kitchen.zip", dir / "Copy.tsy", error)) << error;
  for (const char* entry : {"plan.data", "plan.metadata", "plan.screenshot2D", "plan.screenshot3D"})
    EXPECT_EQ(readFile(dir / "Copy.tsy" / entry), readFile(dir / "Kitchen.tsy" / entry)) << entry;
  EXPECT_TRUE(librarytest::opened(dir / "Copy.tsy"));
  EXPECT_FALSE(library::unzipSharedPlan(dir / "Kitchen.zip", dir / "Copy.tsy", error)) << "never merges";
}

TEST_F(SharedPlanArchiveTest, HostileArchivesWriteNothingAnywhere) {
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
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "too many")
      for (std::size_t i = 4; i < c.entries.size(); ++i) c.entries[i].name = "extra" + std::to_string(i);
    const fs::path zip = outside / ("case" + std::to_string(n++) + ".zip");
    writeZip(zip, c.entries);
    std::string error;
    EXPECT_FALSE(library::unzipSharedPlan(zip, dir / "Plan.tsy", error));
    EXPECT_FALSE(error.empty());
    expectOnly({});
  }
  EXPECT_FALSE(fs::exists(outside / "x"));
  EXPECT_FALSE(fs::exists(outside / "y"));
}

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

TEST_F(SharedPlanArchiveTest, MangledArchivesNeverCrashAndLeaveNothingHalfDone) {
  const fs::path good = outside / "good.zip";
  writeZip(good, package({{"notes", std::string(3000, 'n')}}));
  const std::string bytes = readFile(good);
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string mangled = bytes;
    switch (round % 3) {
      case 0:
        mangled.resize(random() % mangled.size());
        break;
      case 1:
        for (int i = 0; i < 1 + round % 8; ++i) mangled[random() % mangled.size()] = static_cast<char>(random());
        break;
      default:
        mangled.insert(random() % mangled.size(), std::string(1 + random() % 40, static_cast<char>(random())));
    }
    const fs::path zip = outside / "mangled.zip";
    writeFile(zip, mangled);
    const fs::path destination = dir / "Plan.tsy";
    std::string error;
    if (library::unzipSharedPlan(zip, destination, error)) {
      EXPECT_TRUE(fs::is_regular_file(destination / "plan.data"));
      fs::remove_all(destination);
    }
    expectOnly({});
  }
}

}  // namespace
