/*
 * Checks the platform file helpers against real files in a fresh temporary folder per test. The
 * helpers covered are moves and copies that refuse to overwrite, folder listing, removal, creation
 * dates, atomic writes with size-limited reads, and the clearing of temporary folders left behind.
 * Failures come back as std::error_code values, which the tests check against errno codes such as
 * EEXIST, ENOENT and EFBIG.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/foundation/FileManager.h"
#include "support/LeftFolder.h"
#include "support/TempDir.h"

namespace {

namespace files = platform::files;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(FileManager, MoveNeverReplacesAnExistingPath) {
  TempDir dir;
  using MoveFn = bool (*)(const files::path&, const files::path&, std::error_code&);
  // The same expectations run on the renameat2 path and on the fallback used without it.
  const std::pair<const char*, MoveFn> moves[] = {{"renameat2", &files::moveItem},
                                                  {"fallback", &files::detail::moveWithoutRenameat2}};
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    const auto from = dir / (std::string(name) + "-from");
    const auto to = dir / (std::string(name) + "-to");
    writeFile(from, "new");
    writeFile(to, "old");
    std::error_code ec;
    EXPECT_FALSE(move(from, to, ec));
    // The refusal leaves both files as they were, with EEXIST in ec.
    EXPECT_EQ(ec.value(), EEXIST);
    EXPECT_EQ(readFile(from), "new");
    EXPECT_EQ(readFile(to), "old");

    // Folders too, and onto a free name the move succeeds.
    const auto folder = dir / (std::string(name) + "-folder");
    std::filesystem::create_directory(folder);
    writeFile(folder / "plan.data", "x");
    EXPECT_FALSE(move(folder, to, ec));
    const auto moved = dir / (std::string(name) + "-moved");
    ASSERT_TRUE(move(folder, moved, ec)) << ec.message();
    EXPECT_EQ(readFile(moved / "plan.data"), "x");
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
}

TEST(FileManager, CopyListRemoveAndDates) {
  TempDir dir;
  const auto before = std::chrono::system_clock::now();
  const auto tree = dir / "Plan.tsy";
  std::filesystem::create_directories(tree / "sub");
  writeFile(tree / "plan.data", "data");
  writeFile(tree / "sub" / "b", "b");
  writeFile(tree / "a", "a");

  std::error_code ec;
  // Names come back in name order, not creation order, with subfolders listed among the files.
  EXPECT_EQ(files::listFolder(tree, ec), (std::vector<std::string>{"a", "plan.data", "sub"}));

  ASSERT_TRUE(files::copyItem(tree, dir / "Copy.tsy", ec)) << ec.message();
  EXPECT_EQ(readFile(dir / "Copy.tsy" / "sub" / "b"), "b");
  // Copying onto an existing file fails with EEXIST and leaves the target's contents.
  EXPECT_FALSE(files::copyItem(tree / "a", tree / "plan.data", ec));
  EXPECT_EQ(ec.value(), EEXIST);
  EXPECT_EQ(readFile(tree / "plan.data"), "data");

  const auto created = files::creationDate(tree / "plan.data");
  ASSERT_TRUE(created.has_value());
  // The creation date must fall within the test's run, give or take two seconds.
  EXPECT_GE(*created, before - std::chrono::seconds(2));
  EXPECT_LE(*created, std::chrono::system_clock::now() + std::chrono::seconds(2));
  EXPECT_FALSE(files::creationDate(dir / "missing").has_value());

  ASSERT_TRUE(files::removeItem(tree, ec));
  EXPECT_FALSE(std::filesystem::exists(tree));
  EXPECT_FALSE(files::removeItem(tree, ec));
  EXPECT_EQ(ec.value(), ENOENT);
  // Listing the removed folder sets ec; its return value is not checked.
  files::listFolder(tree, ec);
  EXPECT_TRUE(ec);

  auto temp = files::makeTemporaryFolder("export", dir.path());
  ASSERT_TRUE(temp.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(*temp));
  // The temporary folder is made directly inside the given parent.
  EXPECT_EQ(temp->parent_path(), dir.path());
}

TEST(FileManager, AtomicWriteReplacesWholeFileAndLeavesNoTempBehind) {
  TempDir dir;
  const auto file = dir / "settings.plist";
  std::error_code ec;
  // Writing 100000 bytes and then 5 must leave just the 5, with no tail of the longer write. Only
  // the one file may be in the folder, and it must have the 0600 mode asked for.
  ASSERT_TRUE(files::writeFileAtomically(file, std::string(100000, 'a'), ec));
  ASSERT_TRUE(files::writeFileAtomically(file, "short", ec, 0600));
  EXPECT_EQ(readFile(file), "short");
  EXPECT_EQ(files::listFolder(dir.path(), ec), std::vector<std::string>{"settings.plist"});
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  EXPECT_FALSE(files::writeFileAtomically(dir / "missing" / "x", "x", ec));
  EXPECT_EQ(ec.value(), ENOENT);

  // The last argument is a byte limit: 5 reads the 5-byte file, while 4 fails with EFBIG.
  EXPECT_EQ(files::readFile(file, ec, 5).value_or(""), "short");
  EXPECT_FALSE(files::readFile(file, ec, 4).has_value());
  EXPECT_EQ(ec.value(), EFBIG);
}

TEST(FileManager, OnlyTemporaryFoldersNoRunningProcessHoldsAreRemovedAsLeftovers) {
  TempDir dir;
  testsupport::makeOldFolder(dir / "export-left");
  testsupport::makeOldFolder(dir / "exported");  // not one of them
  testsupport::makeOldFolder(dir / "pdf-left");  // another kind
  writeFile(dir / "export-file", "x");
  std::filesystem::create_directories(dir / "export-new");  // its maker may not hold it yet
  auto other = std::make_unique<testsupport::HeldFolder>(dir / "export-other");  // another process's
  // Made here, then old: this process holds it.
  const auto mine = files::makeTemporaryFolder("export", dir.path());
  ASSERT_TRUE(mine.has_value());
  testsupport::makeOldFolder(*mine);

  // On this first pass only export-left goes. export-file is a file, export-new is not old, and
  // export-other and mine are held. The test also expects exported and pdf-left to be left alone.
  EXPECT_EQ(files::removeUnusedTemporaryFolders(dir.path(), "export"), 1u);
  std::error_code ec;
  const auto left = [&] { return files::listFolder(dir.path(), ec); };
  std::vector<std::string> kept{"export-file", "export-new", "export-other", mine->filename().string(), "exported",
                                "pdf-left"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left(), kept);

  // Let go, wherever they went meanwhile, they are leftovers like any other.
  other.reset();
  const auto moved = dir / "export-moved";
  ASSERT_TRUE(files::moveItem(*mine, moved, ec));
  testsupport::makeOldFolder(moved);
  files::releaseTemporaryFolder(moved);
  // Once released by the other holder and by this process, after a move and renewed aging, both
  // count as leftovers: 2 are removed.
  EXPECT_EQ(files::removeUnusedTemporaryFolders(dir.path(), "export"), 2u);
  EXPECT_EQ(left(), (std::vector<std::string>{"export-file", "export-new", "exported", "pdf-left"}));
}

}  // namespace
