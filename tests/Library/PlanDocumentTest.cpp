#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "LibraryTestSupport.h"
#include "Library/PlanDocument.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/KeyedArchive.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/PropertyList.h"
#include "Platform/services/Journal.h"
#include "Serialization/Codec.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using librarytest::isJpeg;
using librarytest::opened;
using librarytest::redOnTop;
using librarytest::save;
using librarytest::twoTone;
using platform::PlistValue;
using platform::SaveOperation;
using testsupport::readFile;
using testsupport::writeFile;

const std::vector<std::string> kEntries{"plan.data", "plan.metadata", "plan.screenshot2D",
                                        "plan.screenshot3D"};

std::vector<std::string> listing(const fs::path& folder) {
  std::error_code ec;
  return platform::files::listFolder(folder, ec);
}

protocol::Plan planIn(const fs::path& package) {
  protocol::Plan plan;
  EXPECT_TRUE(serialization::parse(plan, readFile(package / "plan.data")));
  return plan;
}

// What a shell command prints.
std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The value an object's field refers to in a keyed archive.
const PlistValue* deref(const PlistValue::Array& objects, const PlistValue* ref) {
  if (!ref || !ref->asUid() || ref->asUid()->value >= objects.size()) return nullptr;
  return &objects[ref->asUid()->value];
}

class PlanDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::RunLoop::main().discardAll(); }
  void TearDown() override { platform::RunLoop::main().discardAll(); }

  // A new plan saved for creating, as the library makes one.
  fs::path createPlan(const std::string& name) {
    auto url = PlanDocument::packageURL(dir.path(), name);
    EXPECT_TRUE(url);
    auto doc = std::make_shared<PlanDocument>(*url);
    EXPECT_TRUE(save(*doc, SaveOperation::ForCreating)) << doc->lastError();
    return *url;
  }

  testsupport::TempDir dir{"tessary-plans"};
};

TEST_F(PlanDocumentTest, PreviewsOlderThanThePlanAreToldFromWhatThePackageRecords) {
  // As the projects screen writes a package: an edit's plan at once, its
  // previews, with the plan they show, once the user pauses.
  auto editAndSave = [](PlanDocument& doc, const std::string& description, bool previews) {
    doc.getPlan()->set_description(description);
    if (previews) {
      doc.setPreview2D(twoTone(40, 30));
      doc.setPreview3D(twoTone(40, 30));
      doc.metadata()->setPreviewedPlan(PlanDocument::planDigest(*doc.planBytes()));
    }
    return save(doc, SaveOperation::ForOverwriting);
  };
  const fs::path url = createPlan("Kitchen");
  EXPECT_FALSE(opened(url)->previewsOutdated()) << "a new plan's pictures are its own";

  auto doc = opened(url);
  ASSERT_TRUE(editAndSave(*doc, "sofa", true));
  EXPECT_FALSE(opened(url)->previewsOutdated());
  // The plan written again within the same second, and the run ends.
  ASSERT_TRUE(editAndSave(*doc, "no sofa", false));
  EXPECT_TRUE(opened(url)->previewsOutdated());
  // Whatever wrote the plan: the pictures are not of it.
  ASSERT_TRUE(editAndSave(*doc, "sofa", true));
  protocol::Plan other = planIn(url);
  other.set_description("changed elsewhere");
  writeFile(url / "plan.data", other.SerializeAsString());
  EXPECT_TRUE(opened(url)->previewsOutdated());

  // Packages that record nothing: drawn once by an earlier version, or
  // never drawn since they were made.
  for (std::int64_t version : {0, 2}) {
    auto old = opened(url);
    auto metadata = old->metadata();
    metadata->setPreviewedPlan(std::nullopt);
    metadata->setVersion(version);
    ASSERT_TRUE(save(*old, SaveOperation::ForOverwriting));
    EXPECT_EQ(opened(url)->previewsOutdated(), version != 0) << version;
  }
}

TEST_F(PlanDocumentTest, NewPlanIsAPackageOfFourEntries) {
  const fs::path package = createPlan("Kitchen");
  EXPECT_EQ(package.filename(), "Kitchen.tsy");
  EXPECT_EQ(listing(package), kEntries);
  for (const auto& entry : kEntries) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(package / entry)));

  const protocol::Plan plan = planIn(package);
  EXPECT_EQ(plan.id(), 1);
  EXPECT_EQ(plan.version(), 2);
  EXPECT_EQ(plan.name(), "Kitchen");
  EXPECT_EQ(plan.description(), "Empty project");
  EXPECT_EQ(plan.hwalls_size() + plan.hrooms_size() + plan.hfurnishings_size(), 0);
  EXPECT_EQ(fs::file_size(package / "plan.screenshot2D"), 0u);
  EXPECT_EQ(fs::file_size(package / "plan.screenshot3D"), 0u);

  // The metadata: a binary property list that the plist tools read.
  const fs::path metadataFile = package / "plan.metadata";
  const std::string bytes = readFile(metadataFile);
  EXPECT_EQ(bytes.substr(0, 8), "bplist00");
  const std::string xml = commandOutput("plistutil -i '" + metadataFile.string() + "' -f xml");
  EXPECT_NE(xml.find("<string>NSKeyedArchiver</string>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<string>PlanMetaData</string>"), std::string::npos) << xml;

  auto archive = platform::fromBinaryPlist(bytes);
  ASSERT_TRUE(archive);
  const auto& objects = *archive->find("$objects")->asArray();
  const PlistValue* record = deref(objects, archive->find("$top")->find("data"));
  ASSERT_TRUE(record && record->asDictionary());
  const PlistValue* cls = deref(objects, record->find("$class"));
  ASSERT_TRUE(cls);
  EXPECT_EQ(*cls->find("$classname")->asString(), "PlanMetaData");
  EXPECT_EQ(*record->find("Version")->asInteger(), 0);
  for (const char* key : {"Thumbnail2D", "Thumbnail3D"}) {
    const PlistValue* jpeg = deref(objects, record->find(key));
    ASSERT_TRUE(jpeg && jpeg->asData()) << key;
    EXPECT_TRUE(isJpeg(jpeg->asData()->bytes)) << key;
  }
  const PlistValue* rooms = deref(objects, record->find("MeasuredArray"));
  ASSERT_TRUE(rooms && rooms->asData());
  auto list = platform::KeyedUnarchiver::unarchivedObject(rooms->asData()->bytes, {"MeasuredPair", "NSArray"});
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->isNil());
  const PlistValue* comment = deref(objects, record->find("Comment"));
  ASSERT_TRUE(comment && comment->asData());
  EXPECT_EQ(comment->asData()->bytes, platform::localizedString("PlanDescription"));
  EXPECT_NE(comment->asData()->bytes, "PlanDescription");  // found in the strings

  // Read back through a document.
  auto doc = opened(package);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->name(), "Kitchen");
  EXPECT_EQ(doc->getPlan()->name(), "Kitchen");
  EXPECT_EQ(doc->screenShot2D(), nullptr);  // empty entries: no screenshot, not the thumbnail
  EXPECT_EQ(doc->screenShot3D(), nullptr);
  EXPECT_EQ(doc->metadata()->version(), 0);
  EXPECT_FALSE(doc->metadata()->measuredArray());
}

TEST_F(PlanDocumentTest, SavingWritesScreenshotsThumbnailsAndRoomsAndKeepsTheFolder) {
  const fs::path package = createPlan("Kitchen");
  struct stat before {};
  ::stat(package.c_str(), &before);
  const auto created = platform::files::creationDate(package);
  ASSERT_TRUE(created);

  auto doc = opened(package);
  ASSERT_TRUE(doc);
  const auto firstCreation = doc->creationDate();
  for (int i = 0; i < 3; ++i) {
    doc->metadata()->setMeasuredArray(
        MeasuredArray{std::make_shared<MeasuredPair>("A", 12.0), std::make_shared<MeasuredPair>("B", 8.0)});
    doc->setPreview2D(twoTone(1000, 800));
    doc->setPreview3D(twoTone(1000, 800));
    doc->getPlan()->set_description("save " + std::to_string(i));
    ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting)) << doc->lastError();
  }
  struct stat after {};
  ::stat(package.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(platform::files::creationDate(package), created);
  EXPECT_EQ(doc->creationDate(), firstCreation);
  EXPECT_EQ(listing(package), kEntries);
  EXPECT_TRUE(isJpeg(readFile(package / "plan.screenshot2D")));
  EXPECT_TRUE(isJpeg(readFile(package / "plan.screenshot3D")));

  auto reread = opened(package);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->getPlan()->description(), "save 2");
  for (const auto& shot : {reread->screenShot2D(), reread->screenShot3D()}) {
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 1000);
    EXPECT_EQ(shot->height, 800);
    EXPECT_TRUE(redOnTop(*shot));
  }
  auto metadata = reread->metadata();
  EXPECT_EQ(metadata->version(), 2);
  ASSERT_TRUE(metadata->thumbnail2D() && metadata->thumbnail3D());
  EXPECT_EQ(metadata->thumbnail2D()->width, 171);
  EXPECT_EQ(metadata->thumbnail2D()->height, 125);
  EXPECT_EQ(metadata->thumbnail3D()->width, 300);
  EXPECT_EQ(metadata->thumbnail3D()->height, 219);
  EXPECT_TRUE(redOnTop(*metadata->thumbnail3D()));
  ASSERT_TRUE(metadata->measuredArray());
  ASSERT_EQ(metadata->measuredArray()->size(), 2u);
  EXPECT_EQ((*metadata->measuredArray())[0]->roomName(), "A");
  EXPECT_DOUBLE_EQ((*metadata->measuredArray())[0]->roomSurface(), 12.0);
  EXPECT_EQ((*metadata->measuredArray())[1]->roomName(), "B");
  EXPECT_DOUBLE_EQ((*metadata->measuredArray())[1]->roomSurface(), 8.0);
}

TEST_F(PlanDocumentTest, AnInterruptedSaveLeavesThePreviousPlanReadable) {
  const fs::path package = createPlan("Kitchen");
  auto doc = opened(package);
  ASSERT_TRUE(doc);
  doc->getPlan()->set_description("previous");
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));

  doc->getPlan()->set_description("next");
  doc->setPreview2D(twoTone(64, 48));
  for (auto stage : {platform::SaveStage::EntryWritten, platform::SaveStage::EntryReplaced}) {
    int entries = 0;
    doc->setSaveFaultHook([&entries, stage](platform::SaveStage s, std::string_view) {
      return s == stage && ++entries == 1;
    });
    EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
    auto reread = opened(package);
    ASSERT_TRUE(reread);
    ASSERT_TRUE(reread->getPlan());
    EXPECT_EQ(reread->getPlan()->description(), "previous");
    EXPECT_TRUE(reread->metadata());
  }
  // The next save goes through and tidies up.
  doc->setSaveFaultHook(nullptr);
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(package), kEntries);
  EXPECT_EQ(opened(package)->getPlan()->description(), "next");
}

TEST_F(PlanDocumentTest, PackagesFromOutsideAreReadSafely) {
  const fs::path good = createPlan("Good");

  // Not a package folder: a plain file, a link to a package.
  writeFile(dir / "Plain.tsy", readFile(good / "plan.data"));
  fs::create_directory_symlink(good, dir / "Link.tsy");
  EXPECT_FALSE(opened(dir / "Plain.tsy"));
  EXPECT_FALSE(opened(dir / "Link.tsy"));

  // Names from outside never leave the folder.
  for (const char* bad : {"", "../Up", "a/b", "/etc/x"}) EXPECT_FALSE(PlanDocument::packageURL(dir.path(), bad)) << bad;
  EXPECT_EQ(*PlanDocument::packageURL(dir.path(), ".."), dir / "...tsy");

  // A plan.data missing required fields is completed with what a new plan has.
  fs::create_directory(dir / "Partial.tsy");
  protocol::Plan partial;
  partial.add_hrooms()->set_name("Hall");  // no id either
  writeFile(dir / "Partial.tsy" / "plan.data", partial.SerializePartialAsString());
  auto& journal = platform::services::Journal::shared();
  journal.clear();
  auto doc = opened(dir / "Partial.tsy");
  ASSERT_TRUE(doc);
  protocol::Plan* plan = doc->getPlan();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->id(), 1);
  EXPECT_EQ(plan->version(), 2);
  EXPECT_EQ(plan->name(), "Partial");
  EXPECT_EQ(plan->description(), "Empty project");
  ASSERT_EQ(plan->hrooms_size(), 1);
  EXPECT_EQ(plan->hrooms(0).name(), "Hall");
  EXPECT_EQ(journal.logLines().size(), 1u);

  // ... and a package without metadata gets fresh metadata, written at save.
  testing::internal::CaptureStderr();
  auto metadata = doc->metadata();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unexpected error: Couldn't find plan.metadata in file wrapper!\n");
  ASSERT_TRUE(metadata);
  metadata->setComment("kept");
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(dir / "Partial.tsy"), kEntries);
  EXPECT_EQ(opened(dir / "Partial.tsy")->metadata()->comment(), "kept");

  // Unreadable metadata: the default, never a failure.
  writeFile(good / "plan.metadata", "bplist00 not really");
  journal.clear();
  auto damaged = opened(good);
  ASSERT_TRUE(damaged);
  ASSERT_TRUE(damaged->metadata());
  EXPECT_EQ(damaged->metadata()->comment(), platform::localizedString("PlanDescription"));
  EXPECT_EQ(journal.logLines().size(), 1u);
}

TEST_F(PlanDocumentTest, APackageWithoutPlanIsNeitherLoadedNorOverwritten) {
  const fs::path package = createPlan("NoPlan");
  fs::remove(package / "plan.data");
  const std::string metadataBefore = readFile(package / "plan.metadata");

  auto doc = opened(package);
  ASSERT_TRUE(doc);
  testing::internal::CaptureStderr();
  EXPECT_EQ(doc->getPlan(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unexpected error: Couldn't find plan.data in file wrapper!\n");
  doc->metadata()->setComment("edited");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save(*doc, SaveOperation::ForOverwriting));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(doc->lastError().empty());
  EXPECT_EQ(listing(package), (std::vector<std::string>{"plan.metadata", "plan.screenshot2D", "plan.screenshot3D"}));
  EXPECT_EQ(readFile(package / "plan.metadata"), metadataBefore);
}

TEST_F(PlanDocumentTest, OpeningReadsTheMetadataAndThePlanWhenAskedFor) {
  const fs::path package = createPlan("Lazy");
  {
    auto doc = opened(package);
    doc->getPlan()->set_description("saved");
    doc->setPreview2D(twoTone(400, 300));
    ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  }
  auto doc = opened(package);
  ASSERT_TRUE(doc);
  for (const char* name : {"plan.data", "plan.screenshot2D", "plan.screenshot3D"})
    EXPECT_TRUE(doc->fileWrapper()->entry(name)->isDeferred()) << name;
  EXPECT_FALSE(doc->fileWrapper()->entry("plan.metadata")->isDeferred());
  EXPECT_TRUE(redOnTop(*doc->metadata()->thumbnail2D()));

  // Renamed after the listing: the plan is read from where it is now.
  std::error_code ec;
  const fs::path renamed = dir / "Renamed.tsy";
  ASSERT_TRUE(platform::files::moveItem(package, renamed, ec));
  doc->presentedItemDidMoveToURL(renamed);
  ASSERT_TRUE(doc->getPlan());
  EXPECT_EQ(doc->getPlan()->description(), "saved");
  ASSERT_TRUE(doc->screenShot2D());
  EXPECT_EQ(doc->screenShot2D()->width, 400);

  // Gone since the open: no plan, and nothing saved over the package.
  auto late = opened(renamed);
  ASSERT_TRUE(late);
  const std::string metadataBefore = readFile(renamed / "plan.metadata");
  fs::rename(renamed / "plan.data", dir / "elsewhere");
  testing::internal::CaptureStderr();
  EXPECT_EQ(late->getPlan(), nullptr);
  EXPECT_FALSE(save(*late, SaveOperation::ForOverwriting));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFile(renamed / "plan.metadata"), metadataBefore);
}

TEST_F(PlanDocumentTest, ScreenshotsComeFromEntriesOrThumbnails) {
  const fs::path package = createPlan("Shots");
  {
    auto doc = opened(package);
    doc->metadata()->setThumbnail2D(twoTone(400, 300));
    ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  }
  // Without the entries, the metadata's thumbnails stand in.
  fs::remove(package / "plan.screenshot2D");
  fs::remove(package / "plan.screenshot3D");
  writeFile(package / "junk", "left by someone");
  auto doc = opened(package);
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->screenShot2D());
  EXPECT_EQ(doc->screenShot2D()->width, 171);
  ASSERT_TRUE(doc->screenShot3D());  // the fallback picture
  // Saving writes them as the screenshots, and only the four entries.
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(listing(package), kEntries);
  EXPECT_TRUE(isJpeg(readFile(package / "plan.screenshot2D")));

  // Undecodable entries read as no screenshot.
  writeFile(package / "plan.screenshot2D", "not a picture");
  EXPECT_EQ(opened(package)->screenShot2D(), nullptr);

  // Opening again drops the parsed plan and metadata but keeps screenshots.
  doc->getPlan()->set_description("unsaved");
  doc->metadata()->setComment("unsaved");
  auto shot = doc->screenShot2D();
  ASSERT_TRUE(librarytest::open(*doc));
  EXPECT_EQ(doc->getPlan()->description(), "Empty project");
  EXPECT_NE(doc->metadata()->comment(), "unsaved");
  EXPECT_EQ(doc->screenShot2D(), shot);
}

// Saving a package again writes what did not change as it was: a picture
// decoded and encoded again would lose a little at every save.
TEST_F(PlanDocumentTest, WhatDidNotChangeIsWrittenBackByteForByte) {
  const fs::path package = createPlan("Kitchen");
  {
    auto doc = opened(package);
    doc->setPreview2D(twoTone(400, 300));
    doc->setPreview3D(twoTone(400, 300));
    ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  }
  std::vector<std::string> before;
  for (const auto& name : kEntries) before.push_back(readFile(package / name));

  auto doc = opened(package);
  ASSERT_TRUE(doc);
  // Everything read and shown, nothing changed.
  ASSERT_TRUE(doc->screenShot2D() && doc->screenShot3D() && doc->plan());
  ASSERT_TRUE(doc->metadata()->thumbnail2D() && doc->metadata()->thumbnail3D());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
    for (std::size_t e = 0; e < kEntries.size(); ++e)
      EXPECT_EQ(readFile(package / kEntries[e]), before[e]) << kEntries[e] << " after save " << i;
  }
  // A new picture is encoded once, and that JPEG is what later saves write.
  doc->setPreview2D(twoTone(64, 48));
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  const std::string shot = readFile(package / "plan.screenshot2D");
  EXPECT_NE(shot, before[2]);
  ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  EXPECT_EQ(readFile(package / "plan.screenshot2D"), shot);
}

// The pictures of a save are shrunk and encoded off the main thread: what
// comes of them is what the setters make.
TEST_F(PlanDocumentTest, PreviewsMadeOnAnotherThreadAreThoseTheSettersMake) {
  const auto picture = twoTone(1000, 800);
  PlanDocument::Preview preview2D, preview3D;
  std::thread([&] {
    preview2D = PlanDocument::makePreview2D(picture);
    preview3D = PlanDocument::makePreview3D(picture);
    preview3D.entry->regularFileContents();
  }).join();
  auto made = std::make_shared<PlanDocument>(dir / "Made.tsy");
  made->setPreview(std::move(preview2D), false);
  made->setPreview(std::move(preview3D), true);
  auto set = std::make_shared<PlanDocument>(dir / "Set.tsy");
  set->setPreview2D(picture);
  set->setPreview3D(picture);

  EXPECT_EQ(made->screenShot2D(), picture);
  EXPECT_EQ(made->metadata()->version(), 2);
  for (bool is3D : {false, true}) {
    const ImagePtr a = is3D ? made->metadata()->thumbnail3D() : made->metadata()->thumbnail2D();
    const ImagePtr b = is3D ? set->metadata()->thumbnail3D() : set->metadata()->thumbnail2D();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->height, b->height);
    EXPECT_EQ(a->pixels, b->pixels);
  }
  ASSERT_TRUE(save(*made, SaveOperation::ForCreating));
  ASSERT_TRUE(save(*set, SaveOperation::ForCreating));
  for (const char* name : {"plan.screenshot2D", "plan.screenshot3D"})
    EXPECT_EQ(readFile(dir / "Made.tsy" / name), readFile(dir / "Set.tsy" / name)) << name;
}

// A loaded plan lives in the model: the document keeps its bytes, not a
// second copy of the plan, and reads them again when asked.
TEST_F(PlanDocumentTest, APlanReleasedOrPreparedIsReadFromItsBytes) {
  const fs::path package = createPlan("Kitchen");
  {
    auto doc = opened(package);
    doc->getPlan()->set_description("kept");
    ASSERT_TRUE(save(*doc, SaveOperation::ForOverwriting));
  }
  auto released = opened(package);
  auto prepared = opened(package);
  ASSERT_TRUE(released->plan());
  released->releasePlan();
  bool ready = false;
  prepared->preparePlan([&] { ready = true; });
  prepared->waitForFileAccess();
  platform::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(ready);
  // Neither reads the package again.
  fs::remove(package / "plan.data");
  for (const auto& doc : {released, prepared}) {
    ASSERT_TRUE(doc->plan());
    EXPECT_EQ(doc->plan()->description(), "kept");
  }
  // A plan handed out to be changed is never dropped for older bytes.
  released->getPlan()->set_description("changed");
  released->releasePlan();
  EXPECT_EQ(released->plan()->description(), "changed");
  ASSERT_TRUE(save(*released, SaveOperation::ForOverwriting));
  EXPECT_EQ(planIn(package).description(), "changed");
}

// The metadata of a save is archived while the package is written, off the
// main thread: what is written is the metadata as it was when the save was
// asked for, whatever the screens change meanwhile.
TEST_F(PlanDocumentTest, ASaveWritesTheMetadataAsItWasWhenAskedFor) {
  const fs::path package = createPlan("Kitchen");
  auto doc = opened(package);
  ASSERT_TRUE(doc);
  doc->metadata()->setComment("asked");
  doc->metadata()->setMeasuredArray(MeasuredArray{std::make_shared<MeasuredPair>("Kitchen", 12.0)});
  // The writer is held up until the metadata changed again.
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  doc->performOnQueue(
      [gate]() -> std::shared_ptr<void> {
        gate.wait();
        return nullptr;
      },
      nullptr);
  const bool saved = librarytest::complete(*doc, [&](auto done) {
    doc->saveToURL(doc->fileURL(), SaveOperation::ForOverwriting, done);
    doc->metadata()->setComment("later");
    doc->metadata()->setMeasuredArray(MeasuredArray{});
    go.set_value();
  });
  ASSERT_TRUE(saved);
  auto written = PlanMetaData::fromArchivedData(readFile(package / "plan.metadata"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->comment(), "asked");
  ASSERT_TRUE(written->measuredArray());
  ASSERT_EQ(written->measuredArray()->size(), 1u);
  EXPECT_EQ(written->measuredArray()->front()->roomName(), "Kitchen");
}

TEST_F(PlanDocumentTest, ANewDocumentHasAFreshPlanAndMetadata) {
  auto url = PlanDocument::packageURL(dir.path(), "Fresh");
  PlanDocument doc(*url);
  EXPECT_EQ(doc.fileType(), "tsy");
  EXPECT_FALSE(doc.creationDate());  // not written yet
  ASSERT_TRUE(doc.getPlan());
  EXPECT_EQ(doc.getPlan()->name(), "Fresh");
  EXPECT_EQ(doc.screenShot2D(), nullptr);
  EXPECT_EQ(doc.metadata()->version(), 0);

  auto copy = std::make_unique<protocol::Plan>(*doc.getPlan());
  copy->set_description("copied");
  doc.setPlan(std::move(copy));
  EXPECT_EQ(doc.getPlan()->description(), "copied");
  doc.initPlan();
  EXPECT_EQ(doc.getPlan()->description(), "Empty project");

  // A document not held by a shared pointer can't run file work, and says so.
  testing::internal::CaptureStderr();
  std::optional<bool> result;
  doc.openWithCompletionHandler([&](bool ok) { result = ok; });
  platform::RunLoop::main().runUntilIdle();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("shared pointer"), std::string::npos);
  EXPECT_EQ(result, false);
}

}  // namespace
