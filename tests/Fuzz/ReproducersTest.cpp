// Every input that once broke a promise under the fuzzers, kept as a file
// under reproducers/<entry>/ and run again through the same entry: an abort
// or a sanitizer report fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/Entries.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/SourceDir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kReproducers = testsupport::sourceDir() / "tests" / "Fuzz" / "reproducers";

std::vector<std::string> entryNames() {
  std::vector<std::string> names;
  for (const fuzzing::Target& target : fuzzing::targets()) names.emplace_back(target.name);
  return names;
}

class Reproducers : public ::testing::TestWithParam<std::string> {
 protected:
  // Entries that go through the standard settings get a folder of their own.
  testsupport::TempSettings settings;
};

TEST_P(Reproducers, KeepTheirPromises) {
  const fuzzing::Entry entry = fuzzing::find(GetParam());
  ASSERT_NE(entry, nullptr);
  const fs::path folder = kReproducers / GetParam();
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder, ec)) {
    SCOPED_TRACE(item.path().filename().string());
    entry(testsupport::readFile(item.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, Reproducers, ::testing::ValuesIn(entryNames()),
                         [](const auto& info) { return info.param; });

// No folder of reproducers without an entry to run them.
TEST(ReproducerFolders, EachNamesAnEntry) {
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(kReproducers, ec))
    EXPECT_NE(fuzzing::find(item.path().filename().string()), nullptr) << item.path();
}

}  // namespace
