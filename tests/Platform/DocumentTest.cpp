#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Platform/document/Document.h"
#include "Platform/document/FileWrapper.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/RunLoop.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::Document;
using platform::FileWrapper;
using platform::SaveOperation;
using platform::SaveStage;
using testsupport::readFile;
using testsupport::writeFile;

// A package of named text entries.
class FolderDocument : public Document {
 public:
  using Document::Document;

  FileWrapper::Entries toWrite;
  FileWrapper::Ptr loaded;
  // What the queue made of entry "a", once the main thread took it.
  std::shared_ptr<std::string> prepared;
  mutable std::atomic<bool> preparedOnMain{false};

 protected:
  std::shared_ptr<void> prepareContents(const FileWrapper& contents) const override {
    if (platform::MainQueue::isMainThread()) preparedOnMain = true;
    const FileWrapper* a = contents.entry("a");
    return a ? std::make_shared<std::string>("decoded " + a->regularFileContents()) : nullptr;
  }
  void adoptPreparedContents(std::shared_ptr<void> result) override {
    EXPECT_TRUE(loaded) << "adopted before the contents were loaded";
    prepared = std::static_pointer_cast<std::string>(std::move(result));
  }
  bool loadFromContents(const FileWrapper::Ptr& contents, const std::string&, std::string& error) override {
    if (!contents->isDirectory()) {
      error = "not a folder";
      return false;
    }
    loaded = contents;
    return true;
  }
  FileWrapper::Ptr contentsForType(const std::string&, std::string& error) override {
    if (toWrite.empty()) {
      error = "nothing";
      return nullptr;
    }
    return FileWrapper::directory(toWrite);
  }
};

FileWrapper::Entries entries(std::initializer_list<std::pair<const char*, const char*>> items) {
  FileWrapper::Entries out;
  for (const auto& [name, text] : items) out.emplace_back(name, FileWrapper::regularFile(text));
  return out;
}

std::vector<std::string> listing(const fs::path& folder) {
  std::error_code ec;
  return platform::files::listFolder(folder, ec);
}

ino_t inodeOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_ino;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::RunLoop::main().discardAll(); }
  void TearDown() override { platform::RunLoop::main().discardAll(); }

  // Runs an operation to its completion, which must come on the main queue.
  template <typename Start>
  bool run(Document& document, Start start) {
    std::optional<bool> result;
    start([&](bool ok) {
      EXPECT_TRUE(platform::MainQueue::isMainThread());
      result = ok;
    });
    document.waitForFileAccess();
    EXPECT_FALSE(result.has_value()) << "completion ran before the main queue was pumped";
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(result.has_value());
    return result.value_or(false);
  }
  bool save(FolderDocument& d, SaveOperation op) {
    return run(d, [&](auto done) { d.saveToURL(d.fileURL(), op, done); });
  }
  bool open(FolderDocument& d) {
    return run(d, [&](auto done) { d.openWithCompletionHandler(done); });
  }

  testsupport::TempDir dir{"tessary-document"};
  fs::path package = dir / "Plan.tsy";
};

TEST_F(DocumentTest, CreatingWritesThePackageAndNeverReplacesOne) {
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = entries({{"b", "two"}, {"a", "one"}});
  ASSERT_TRUE(save(*doc, SaveOperation::ForCreating)) << doc->lastError();
  EXPECT_EQ(listing(package), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(readFile(package / "a"), "one");
  EXPECT_EQ(doc->documentState(), platform::DocumentState::Normal);
  EXPECT_EQ(doc->fileModificationDate(), Document::modificationDateOfItem(package));
  EXPECT_EQ(doc->fileType(), "tsy");

  // A second document for the same path must not replace the first.
  auto other = std::make_shared<FolderDocument>(package);
  other->toWrite = entries({{"a", "intruder"}});
  EXPECT_FALSE(save(*other, SaveOperation::ForCreating));
  EXPECT_EQ(readFile(package / "a"), "one");
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"Plan.tsy"}));  // no temp left behind

  // Nothing to save: the completion still comes, with false.
  auto empty = std::make_shared<FolderDocument>(dir / "Empty.tsy");
  EXPECT_FALSE(save(*empty, SaveOperation::ForCreating));
  EXPECT_FALSE(fs::exists(dir / "Empty.tsy"));
}

TEST_F(DocumentTest, OverwritingKeepsTheFolderAndReplacesEveryEntry) {
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = entries({{"a", "one"}, {"stale", "x"}});
  ASSERT_TRUE(save(*doc, SaveOperation::ForCreating));
  const ino_t folder = inodeOf(package);
  const auto created = platform::files::creationDate(package);
  writeFile(package / ".a.tmp-leftover", "from a save that died");

  doc->toWrite = entries({{"a", "one, edited"}, {"b", "new"}});
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting)) << doc->lastError();
  EXPECT_EQ(inodeOf(package), folder);
  EXPECT_EQ(platform::files::creationDate(package), created);
  EXPECT_EQ(listing(package), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(readFile(package / "a"), "one, edited");

  // Saving over a path that isn't there, or isn't a folder, fails.
  auto missing = std::make_shared<FolderDocument>(dir / "Gone.tsy");
  missing->toWrite = entries({{"a", "1"}});
  EXPECT_FALSE(save(*missing, SaveOperation::ForOverwriting));
  EXPECT_FALSE(fs::exists(dir / "Gone.tsy"));
  writeFile(dir / "File.tsy", "plain");
  auto file = std::make_shared<FolderDocument>(dir / "File.tsy");
  file->toWrite = entries({{"a", "1"}});
  EXPECT_FALSE(save(*file, SaveOperation::ForOverwriting));
  EXPECT_EQ(readFile(dir / "File.tsy"), "plain");
}

TEST_F(DocumentTest, AnInterruptedOverwriteLeavesWholeEntries) {
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = entries({{"a", "old a"}, {"b", "old b"}, {"c", "old c"}});
  ASSERT_TRUE(save(*doc, SaveOperation::ForCreating));
  doc->toWrite = entries({{"a", "new a"}, {"b", "new b"}, {"c", "new c"}});

  // Stopped once the first entry is written beside the old one: the
  // package is exactly as it was.
  doc->setSaveFaultHook([](SaveStage stage, std::string_view) { return stage == SaveStage::EntryWritten; });
  EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(package), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(readFile(package / "a"), "old a");

  // Stopped once the first entry is in place: every entry is whole, the
  // later ones still the old ones.
  doc->setSaveFaultHook([](SaveStage stage, std::string_view) { return stage == SaveStage::EntryReplaced; });
  EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(package), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(readFile(package / "a"), "new a");
  EXPECT_EQ(readFile(package / "b"), "old b");
  EXPECT_EQ(readFile(package / "c"), "old c");

  doc->setSaveFaultHook(nullptr);
  EXPECT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(readFile(package / "c"), "new c");
}

// A write the system refuses (a full disk, a folder that can't be written
// or searched, a disk that fails) fails the save with the system's error
// and leaves the package as it was, however far the save got.
TEST_F(DocumentTest, AWriteTheSystemRefusesFailsWithItsErrorAndLeavesThePackageAsItWas) {
  struct Case {
    int error;
    const char* entry;  // "" refuses the package itself
  };
  for (const Case& c : {Case{ENOSPC, "b"}, Case{EACCES, ""}, Case{EIO, "a"}, Case{EROFS, "c"}, Case{EDQUOT, "c"}}) {
    SCOPED_TRACE(std::string(std::strerror(c.error)) + " at \"" + c.entry + "\"");
    fs::remove_all(package);
    auto doc = std::make_shared<FolderDocument>(package);
    doc->toWrite = entries({{"a", "old a"}, {"b", "old b"}, {"c", "old c"}});
    ASSERT_TRUE(save(*doc, SaveOperation::ForCreating));
    doc->toWrite = entries({{"a", "new a"}, {"b", "new b"}, {"c", "new c"}});
    doc->setWriteErrorHook([&c](std::string_view entry) { return entry == c.entry ? c.error : 0; });
    EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
    EXPECT_EQ(doc->lastErrorCode(), std::error_code(c.error, std::generic_category()));
    EXPECT_NE(doc->lastError().find(std::strerror(c.error)), std::string::npos) << doc->lastError();
    EXPECT_EQ(listing(package), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(readFile(package / "a"), "old a");
    EXPECT_EQ(readFile(package / "c"), "old c");

    // Creating another package fails the same way and leaves nothing.
    auto copy = std::make_shared<FolderDocument>(dir / "Copy.tsy");
    copy->toWrite = doc->toWrite;
    copy->setWriteErrorHook([&c](std::string_view entry) { return entry == c.entry ? c.error : 0; });
    EXPECT_FALSE(save(*copy, SaveOperation::ForCreating));
    EXPECT_EQ(copy->lastErrorCode(), std::error_code(c.error, std::generic_category()));
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"Plan.tsy"}));

    // Once the disk takes it, the next save writes everything, and says so.
    doc->setWriteErrorHook(nullptr);
    EXPECT_TRUE(save(*doc, SaveOperation::ForOverwriting));
    EXPECT_FALSE(doc->lastErrorCode());
    EXPECT_EQ(readFile(package / "b"), "new b");
  }
  // A package gone is told by its own error.
  fs::remove_all(package);
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = entries({{"a", "1"}});
  EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(doc->lastErrorCode(), std::errc::no_such_file_or_directory);
}

// What saves cut short leave: entries beside the ones they were to replace,
// folders beside the packages they were to create.
TEST_F(DocumentTest, LeftoversOfCutSavesAreSkippedAndTidied) {
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = entries({{"a", "old a"}, {"b", "old b"}});
  ASSERT_TRUE(save(*doc, SaveOperation::ForCreating));
  doc->toWrite = entries({{"a", "new a"}, {"b", "new b"}});
  int cuts = 0;
  doc->setSaveCutHook([&cuts](SaveStage stage, std::string_view entry) {
    return stage == SaveStage::EntryWritten && entry == "b" && ++cuts > 0;
  });
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(package).size(), 8u);  // a, b and three cut saves' two entries each
  // Left over by an earlier run, and as large as a package may be.
  const std::string big = ".a.tessary-tmp-0123456789ab";
  writeFile(package / big, "");
  fs::resize_file(package / big, std::uintmax_t{2} << 30);

  // Beside the packages: the stale leftover of a creation goes when the
  // first document of the folder is opened; one a running save may own, and
  // anything not named as ours, stay.
  const fs::path stale = dir / ".Old.tsy.tessary-tmp-0123456789ab";
  const fs::path running = dir / ".New.tsy.tessary-tmp-00000000abcd";
  const fs::path users = dir / ".Plan.tsy-backup";
  for (const fs::path& folder : {stale, running, users}) {
    fs::create_directory(folder);
    writeFile(folder / "plan.data", "partial");
  }
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(stale, hourAgo);
  fs::last_write_time(users, hourAgo);
  auto reader = std::make_shared<FolderDocument>(package);
  ASSERT_TRUE(open(*reader)) << reader->lastError();
  ASSERT_EQ(reader->loaded->fileWrappers().size(), 2u);
  EXPECT_EQ(reader->loaded->entry("a")->regularFileContents(), "old a");

  doc->setSaveCutHook(nullptr);
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(package), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(readFile(package / "b"), "new b");

  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(users));
}

TEST_F(DocumentTest, OpeningRefusesLinksAndMissingFiles) {
  fs::create_directory(package);
  writeFile(package / "a", "one");
  writeFile(dir / "outside", "secret");
  fs::create_symlink(dir / "outside", package / "link");
  fs::create_directory(package / "sub");
  writeFile(package / "sub" / "x", "nested");

  auto doc = std::make_shared<FolderDocument>(package);
  ASSERT_TRUE(open(*doc));
  ASSERT_TRUE(doc->loaded);
  EXPECT_EQ(doc->loaded->entry("a")->regularFileContents(), "one");
  // Decoding done on the queue reaches the document with its contents.
  ASSERT_TRUE(doc->prepared);
  EXPECT_EQ(*doc->prepared, "decoded one");
  EXPECT_FALSE(doc->preparedOnMain);
  EXPECT_EQ(doc->loaded->entry("link"), nullptr);  // links inside are not followed
  ASSERT_NE(doc->loaded->entry("sub"), nullptr);
  EXPECT_EQ(doc->loaded->entry("sub")->entry("x")->regularFileContents(), "nested");
  EXPECT_EQ(doc->fileModificationDate(), Document::modificationDateOfItem(package));

  fs::create_directory_symlink(package, dir / "Alias.tsy");
  auto alias = std::make_shared<FolderDocument>(dir / "Alias.tsy");
  EXPECT_FALSE(open(*alias));
  EXPECT_FALSE(alias->loaded);
  EXPECT_FALSE(alias->prepared);
  EXPECT_FALSE(alias->lastError().empty());

  auto missing = std::make_shared<FolderDocument>(dir / "Missing.tsy");
  EXPECT_FALSE(open(*missing));

  EXPECT_TRUE(run(*doc, [&](auto done) { doc->closeWithCompletionHandler(done); }));
  EXPECT_EQ(doc->documentState(), platform::DocumentState::Closed);
  EXPECT_TRUE(doc->loaded);  // closing keeps what was read
}

TEST_F(DocumentTest, AMovedDocumentFollowsItsFile) {
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = entries({{"a", "one"}});
  ASSERT_TRUE(save(*doc, SaveOperation::ForCreating));
  std::error_code ec;
  ASSERT_TRUE(platform::files::moveItem(package, dir / "Renamed.tsy", ec));
  doc->presentedItemDidMoveToURL(dir / "Renamed.tsy");
  doc->toWrite = entries({{"a", "two"}});
  EXPECT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(readFile(dir / "Renamed.tsy" / "a"), "two");
  EXPECT_FALSE(fs::exists(package));
}

// A move made once the write is done, its completion still queued (a
// rename waits for the file access, not for the main queue): the save's end
// leaves the document where the move took it.
TEST_F(DocumentTest, ASaveEndingAfterAMoveLeavesTheDocumentWhereTheMoveTookIt) {
  for (const SaveOperation operation : {SaveOperation::ForCreating, SaveOperation::ForOverwriting}) {
    SCOPED_TRACE(operation == SaveOperation::ForCreating ? "creating" : "overwriting");
    fs::remove_all(package);
    fs::remove_all(dir / "Renamed.tsy");
    auto doc = std::make_shared<FolderDocument>(package);
    doc->toWrite = entries({{"a", "one"}});
    if (operation == SaveOperation::ForOverwriting) {
      ASSERT_TRUE(save(*doc, SaveOperation::ForCreating));
    }
    doc->toWrite = entries({{"a", "two"}});
    std::optional<bool> saved;
    doc->saveToURL(doc->fileURL(), operation, [&](bool ok) { saved = ok; });
    doc->waitForFileAccess();
    std::error_code ec;
    ASSERT_TRUE(platform::files::moveItem(package, dir / "Renamed.tsy", ec));
    doc->presentedItemDidMoveToURL(dir / "Renamed.tsy");
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(saved, true);
    EXPECT_EQ(doc->fileURL(), dir / "Renamed.tsy");

    doc->toWrite = entries({{"a", "three"}});
    EXPECT_TRUE(save(*doc, SaveOperation::ForOverwriting)) << doc->lastError();
    EXPECT_EQ(readFile(dir / "Renamed.tsy" / "a"), "three");
    EXPECT_FALSE(fs::exists(package));
  }
}

TEST_F(DocumentTest, EntriesNotReadAtOnceAreListedButNeverWritten) {
  fs::create_directory(package);
  writeFile(package / "small", "s");
  writeFile(package / "large", std::string(5000, 'x'));
  fs::create_directory(package / "sub");
  writeFile(package / "sub" / "inner", "i");
  FileWrapper::ReadLimits limits;
  limits.readAtOnce = std::vector<std::string>{"small"};
  limits.maxFileBytes = 1000;  // a deferred entry is not held to it until read
  std::error_code ec;
  auto folder = FileWrapper::read(package, ec, limits);
  ASSERT_TRUE(folder) << ec.message();
  EXPECT_EQ(folder->entry("small")->regularFileContents(), "s");
  ASSERT_TRUE(folder->entry("large"));
  EXPECT_TRUE(folder->entry("large")->isDeferred());
  EXPECT_EQ(folder->entry("large")->regularFileContents(), "");
  EXPECT_EQ(folder->entry("sub")->entry("inner")->regularFileContents(), "i");

  // Saving what was never read would write it empty: refused, nothing touched.
  auto doc = std::make_shared<FolderDocument>(package);
  for (const auto& [name, child] : folder->fileWrappers())
    if (name == "large") doc->toWrite.emplace_back(name, child);
  EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_FALSE(doc->lastError().empty());
  EXPECT_EQ(readFile(package / "large").size(), 5000u);
}

TEST_F(DocumentTest, AnEntryMadeWhenWrittenIsMadeOnceOnTheQueueAndKept) {
  // A save takes its contents on the main thread; what takes long to make
  // (a picture's JPEG) is made by the writer, and not again by the next save.
  auto made = std::make_shared<std::atomic<int>>(0);
  auto onMain = std::make_shared<std::atomic<bool>>(false);
  const FileWrapper::Ptr lazy = FileWrapper::regularFile([made, onMain] {
    ++*made;
    if (platform::MainQueue::isMainThread()) *onMain = true;
    return std::string("made");
  });
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = {{"a", lazy}};
  ASSERT_TRUE(save(*doc, SaveOperation::ForCreating));
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(readFile(package / "a"), "made");
  EXPECT_EQ(*made, 1);
  EXPECT_FALSE(*onMain);
}

TEST_F(DocumentTest, WorkOnTheQueueComesAfterTheFileAccessBeforeItAndEndsOnTheMainThread) {
  auto doc = std::make_shared<FolderDocument>(package);
  doc->toWrite = entries({{"a", "written"}});
  std::string seen;
  bool done = false;
  doc->saveToURL(package, SaveOperation::ForCreating, nullptr);
  doc->performOnQueue([this] { return std::make_shared<std::string>(readFile(package / "a")); },
                      [&](std::shared_ptr<void> result) {
                        EXPECT_TRUE(platform::MainQueue::isMainThread());
                        seen = *std::static_pointer_cast<std::string>(result);
                        done = true;
                      });
  doc->waitForFileAccess();
  EXPECT_FALSE(done);
  platform::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_EQ(seen, "written");
}

TEST(FileWrapperTest, NamesStayInsideTheirFolder) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/abs"}) {
    EXPECT_FALSE(platform::isSafeFileName(bad)) << bad;
    EXPECT_FALSE(platform::childPath("/docs", bad)) << bad;
  }
  EXPECT_FALSE(platform::isSafeFileName(std::string_view("a\0b", 3)));
  EXPECT_EQ(platform::childPath("/docs", "Kitchen.tsy"), fs::path("/docs/Kitchen.tsy"));
  EXPECT_TRUE(platform::isSafeFileName("..tsy"));

  auto folder = FileWrapper::directory(entries({{"../escape", "x"}, {"ok", "1"}, {"ok", "2"}}));
  ASSERT_EQ(folder->fileWrappers().size(), 1u);
  EXPECT_EQ(folder->entry("ok")->regularFileContents(), "1");
}

// Entries too large together are refused from their sizes, before a byte
// of them is read (this process's read count barely moves).
TEST(FileWrapperTest, SizesAddUpBeforeAnythingIsRead) {
  testsupport::TempDir dir{"tessary-wrapper"};
  fs::create_directory(dir / "p");
  for (const char* name : {"plan.data", "plan.metadata", "plan.screenshot2D", "plan.screenshot3D",
                           "z"}) {
    writeFile(dir / "p" / name, "");
    fs::resize_file(dir / "p" / name, std::uintmax_t{230} << 20);  // under the cap of one entry
  }
  auto bytesRead = [] {
    const std::string io = readFile("/proc/self/io");
    const auto at = io.find("rchar: ");
    return at == std::string::npos ? 0ull : std::stoull(io.substr(at + 7));
  };
  const auto before = bytesRead();
  std::error_code ec;
  EXPECT_FALSE(FileWrapper::read(dir / "p", ec));
  EXPECT_EQ(ec.value(), EFBIG);
  EXPECT_LT(bytesRead() - before, 1ull << 20);

  // Only the entries asked for count, and are read.
  FileWrapper::ReadLimits limits;
  limits.onlyEntries = {"plan.data", "plan.metadata"};
  fs::resize_file(dir / "p" / "plan.data", 10);
  fs::resize_file(dir / "p" / "plan.metadata", 10);
  auto read = FileWrapper::read(dir / "p", ec, limits);
  ASSERT_TRUE(read) << ec.message();
  EXPECT_EQ(read->fileWrappers().size(), 2u);
}

TEST(FileWrapperTest, ReadingIsBounded) {
  testsupport::TempDir dir{"tessary-wrapper"};
  fs::create_directory(dir / "p");
  writeFile(dir / "p" / "big", std::string(2000, 'x'));
  FileWrapper::ReadLimits limits;
  limits.maxFileBytes = 1000;
  std::error_code ec;
  EXPECT_FALSE(FileWrapper::read(dir / "p", ec, limits));
  EXPECT_EQ(ec.value(), EFBIG);

  fs::path deep = dir / "d";
  for (int i = 0; i < 5; ++i) deep /= "n";
  fs::create_directories(deep);
  limits = {};
  limits.maxDepth = 3;
  EXPECT_FALSE(FileWrapper::read(dir / "d", ec, limits));
  EXPECT_TRUE(FileWrapper::read(dir / "d", ec));
}

}  // namespace
