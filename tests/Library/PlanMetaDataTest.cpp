/*
 * Tests how PlanMetaData is archived and decoded: version, both thumbnails, the room list, the
 * comment and the digest of the plan the previews show. RawMetaData stands in for an archive left
 * by another writer; a test picks its class name, writes only the keys it sets, and adds more keys
 * through a callback. archive() wraps any root under the key "data", and roundTrip() archives a
 * metadata object and decodes it again. The tests cover flipped version-1 thumbnails, defaults for
 * missing keys, thumbnail scaling, single-precision room areas, copies, the preview digest, strict
 * rejection of malformed archives and limits on decoded thumbnail size.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "LibraryTestSupport.h"
#include "Library/PlanMetaData.h"
#include "Platform/foundation/KeyedArchive.h"
#include "Platform/foundation/Localization.h"
#include "support/TempDir.h"

namespace {

using librarytest::redOnTop;
using librarytest::twoTone;
using platform::ArchiveValue;
using platform::KeyedArchiver;

// An archive as another writer may have left it: any class name, any keys.
class RawMetaData : public platform::ArchiveObject {
 public:
  // Tests replace the class name to check that decoding rejects a root or a room-list element of
  // another class.
  std::string className = "PlanMetaData";
  // Starts at 0; reset() leaves the Version key out of the archive altogether.
  std::optional<std::int64_t> version = 0;
  std::optional<std::string> thumbnail;  // written under both keys
  std::optional<std::string> measured;
  std::optional<std::string> comment;
  // Writes further keys.
  std::function<void(platform::KeyedEncoder&)> more;

  std::string archiveClassName() const override { return className; }
  // Only keys whose optional holds a value are written, so any key can be missing from the
  // archive.
  void encodeWithCoder(platform::KeyedEncoder& coder) const override {
    if (version) coder.encodeInt64(*version, "Version");
    if (thumbnail) {
      coder.encodeObject(platform::Data{*thumbnail}, "Thumbnail2D");
      coder.encodeObject(platform::Data{*thumbnail}, "Thumbnail3D");
    }
    if (measured) coder.encodeObject(platform::Data{*measured}, "MeasuredArray");
    if (comment) coder.encodeObject(platform::Data{*comment}, "Comment");
    if (more) more(coder);
  }
};

// Puts the root under the "data" key and returns the finished archive bytes.
std::string archive(const ArchiveValue& root) {
  KeyedArchiver archiver;
  archiver.encodeObject(root, "data");
  return archiver.finishEncoding();
}

// Runs archivedData and fromArchivedData in turn; on failure the decoder's error text is printed
// with the expectation.
std::shared_ptr<PlanMetaData> roundTrip(const std::shared_ptr<const PlanMetaData>& metadata) {
  std::string error;
  auto back = PlanMetaData::fromArchivedData(PlanMetaData::archivedData(metadata), &error);
  EXPECT_TRUE(back) << error;
  return back;
}

TEST(PlanMetaDataTest, VersionOneThumbnailsShowFlippedAndStaySoWhenSavedAgain) {
  const std::string upright = platform::encodeJpeg(*twoTone(171, 125), 1.0f);
  // The same upright JPEG is stored under versions 0, 1 and 2; only version 1 must come out
  // flipped, with red no longer on top.
  for (std::int64_t version : {0, 1, 2}) {
    auto raw = std::make_shared<RawMetaData>();
    raw->version = version;
    raw->thumbnail = upright;
    // The room list holds an archive of a null root.
    raw->measured = KeyedArchiver::archivedData(nullptr);
    std::string error;
    auto metadata = PlanMetaData::fromArchivedData(archive(raw), &error);
    ASSERT_TRUE(metadata) << error;
    EXPECT_EQ(metadata->version(), version);
    const bool flipped = version == 1;
    ASSERT_TRUE(metadata->thumbnail2D());
    EXPECT_EQ(redOnTop(*metadata->thumbnail2D()), !flipped) << version;
    EXPECT_EQ(redOnTop(*metadata->thumbnail3D()), !flipped) << version;

    // Saved again and read again, still the same picture.
    auto again = roundTrip(metadata);
    EXPECT_EQ(again->version(), version);
    EXPECT_EQ(redOnTop(*again->thumbnail2D()), !flipped) << version;
    // A second round trip must give the same picture as the first.
    EXPECT_EQ(redOnTop(*roundTrip(again)->thumbnail3D()), !flipped) << version;
  }
}

TEST(PlanMetaDataTest, MissingKeysGiveDefaults) {
  auto raw = std::make_shared<RawMetaData>();
  // With no Version key the decoded version is 0.
  raw->version.reset();
  std::string error;
  auto metadata = PlanMetaData::fromArchivedData(archive(raw), &error);
  ASSERT_TRUE(metadata) << error;
  EXPECT_EQ(metadata->version(), 0);
  // A missing comment becomes the localized "PlanDescription" text.
  EXPECT_EQ(metadata->comment(), platform::localizedString("PlanDescription"));
  EXPECT_FALSE(metadata->measuredArray());
  // No stored thumbnails: the bundle's pictures.
  ASSERT_TRUE(metadata->thumbnail2D());
  ASSERT_TRUE(metadata->thumbnail3D());
  // The fallback pictures are 256 pixels wide; later tests use that width to tell the fallback
  // apart from a decoded thumbnail.
  EXPECT_EQ(metadata->thumbnail2D()->width, 256);

  raw->comment = "";
  // A stored empty comment stays empty and is not replaced by the localized default.
  EXPECT_EQ(PlanMetaData::fromArchivedData(archive(raw))->comment(), "");
}

TEST(PlanMetaDataTest, SettersScaleThumbnailsAndMarkVersionTwo) {
  auto metadata = std::make_shared<PlanMetaData>();
  EXPECT_EQ(metadata->version(), 0);
  metadata->setThumbnail2D(twoTone(1000, 800));
  // Setting a thumbnail marks the metadata as version 2.
  EXPECT_EQ(metadata->version(), 2);
  EXPECT_EQ(metadata->thumbnail2D()->width, 171);
  EXPECT_EQ(metadata->thumbnail2D()->height, 125);
  metadata->setThumbnail3D(twoTone(171, 125));
  // The 3D thumbnail size is fixed too: a 171 x 125 source comes out 300 x 219.
  EXPECT_EQ(metadata->thumbnail3D()->width, 300);
  EXPECT_EQ(metadata->thumbnail3D()->height, 219);

  // A picture read back from the GPU (bottom row first) keeps its look.
  auto readBack = std::make_shared<platform::Image>(*twoTone(400, 300));
  // Swaps row y with row height - 1 - y over the top half of the rows, each row being width * 4
  // bytes, so the pixel data runs bottom row first like a GPU read-back.
  for (int y = 0; y < readBack->height / 2; ++y) {
    for (int x = 0; x < readBack->width * 4; ++x) {
      std::swap(readBack->pixels[y * readBack->width * 4 + x],
                readBack->pixels[(readBack->height - 1 - y) * readBack->width * 4 + x]);
    }
  }
  // The flipped flag marks that row order; red still on top after a round trip shows the setter
  // honours it.
  readBack->flipped = true;
  metadata->setThumbnail2D(readBack);
  EXPECT_TRUE(redOnTop(*roundTrip(metadata)->thumbnail2D()));

  auto cleared = std::make_shared<PlanMetaData>();
  // Clearing a thumbnail also counts as a change: version 2, and the getter gives the 256-wide
  // fallback.
  cleared->setThumbnail3D(nullptr);
  EXPECT_EQ(cleared->version(), 2);
  ASSERT_TRUE(cleared->thumbnail3D());  // the fallback
  EXPECT_EQ(cleared->thumbnail3D()->width, 256);
}

TEST(PlanMetaDataTest, RoomsRoundTripInOrderAsSinglePrecision) {
  auto metadata = std::make_shared<PlanMetaData>();
  metadata->setMeasuredArray(MeasuredArray{std::make_shared<MeasuredPair>("Séjour", 12.345678901),
                                           std::make_shared<MeasuredPair>(), std::make_shared<MeasuredPair>("B", 8)});
  metadata->setComment("Deux pièces");
  auto back = roundTrip(metadata);
  ASSERT_TRUE(back->measuredArray());
  const auto& rooms = *back->measuredArray();
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms[0]->roomName(), "Séjour");
  // Surfaces are archived as single precision: 12.345678901 returns as the float nearest to it,
  // which differs from the double.
  EXPECT_EQ(rooms[0]->roomSurface(), static_cast<double>(12.345678901f));
  EXPECT_NE(rooms[0]->roomSurface(), 12.345678901);
  EXPECT_EQ(rooms[1]->roomName(), "");
  EXPECT_EQ(rooms[1]->roomSurface(), 0.0);
  EXPECT_EQ(rooms[2]->roomName(), "B");
  EXPECT_EQ(back->comment(), "Deux pièces");

  // An empty list round-trips as a present empty list, not as a missing one.
  metadata->setMeasuredArray(MeasuredArray{});
  ASSERT_TRUE(roundTrip(metadata)->measuredArray());
  EXPECT_TRUE(roundTrip(metadata)->measuredArray()->empty());
}

TEST(PlanMetaDataTest, ACopyHoldsRealThumbnailsAndTheSameRooms) {
  PlanMetaData original;
  auto kitchen = std::make_shared<MeasuredPair>("Kitchen", 9);
  original.setMeasuredArray(MeasuredArray{kitchen});
  original.setComment("mine");
  original.setVersion(2);
  auto copy = PlanMetaData::initWithPlanMetadata(original);
  // The copy's version is 0 even though the original's is 2.
  EXPECT_EQ(copy->version(), 0);
  EXPECT_EQ(copy->comment(), "mine");
  ASSERT_TRUE(copy->measuredArray());
  // The copy holds the same MeasuredPair objects in an array of its own.
  EXPECT_EQ(copy->measuredArray()->front(), kitchen);
  EXPECT_NE(&*copy->measuredArray(), &*original.measuredArray());
  ASSERT_TRUE(copy->thumbnail2D());
  // The copy's 2D thumbnail is the very image object the original returns.
  EXPECT_EQ(copy->thumbnail2D(), original.thumbnail2D());
}

TEST(PlanMetaDataTest, ThePlanTheThumbnailsShowIsKeptUntilAThumbnailChanges) {
  auto metadata = std::make_shared<PlanMetaData>();
  // Never set, the digest is decoded as absent.
  EXPECT_FALSE(roundTrip(metadata)->previewedPlan()) << "not known";
  // The whole range of a digest, top bit included.
  for (std::uint64_t digest : {std::uint64_t{0}, std::uint64_t{0x8000000000000001ull}, ~std::uint64_t{0}}) {
    metadata->setPreviewedPlan(digest);
    EXPECT_EQ(roundTrip(metadata)->previewedPlan(), digest);
    EXPECT_EQ(PlanMetaData::initWithPlanMetadata(*metadata)->previewedPlan(), digest);
  }
  // Setting either thumbnail, even to null, forgets the recorded digest.
  metadata->setThumbnail3D(twoTone(30, 20));
  EXPECT_FALSE(metadata->previewedPlan()) << "a new picture, of a plan nobody said";
  metadata->setPreviewedPlan(7);
  metadata->setThumbnail2D(nullptr);
  EXPECT_FALSE(metadata->previewedPlan());
}

// A hand-made record of the plan the previews show, of another type than
// the integer written: no record, so the previews are drawn again, and the
// rest is read as usual.
TEST(PlanMetaDataTest, APreviewsRecordOfAnotherTypeCountsAsNone) {
  using platform::KeyedEncoder;
  // Holds one entry and serves as the dictionary case below.
  ArchiveValue::Dictionary dictionary;
  dictionary.entries.emplace_back(ArchiveValue("digest"), ArchiveValue(42));
  struct Case {
    const char* what;
    std::function<void(KeyedEncoder&)> write;
  };
  // Each case writes PreviewedPlan as something other than an integer; none of them may stop the
  // rest of the archive from decoding.
  const Case cases[] = {
      {"text", [](KeyedEncoder& c) { c.encodeObject(ArchiveValue("12345"), "PreviewedPlan"); }},
      {"a date", [](KeyedEncoder& c) { c.encodeObject(ArchiveValue(platform::Date{1e8}), "PreviewedPlan"); }},
      {"a dictionary", [&](KeyedEncoder& c) { c.encodeObject(ArchiveValue(dictionary), "PreviewedPlan"); }},
      {"a real too large for 64 bits", [](KeyedEncoder& c) { c.encodeDouble(1e30, "PreviewedPlan"); }},
      {"a real", [](KeyedEncoder& c) { c.encodeDouble(12.5, "PreviewedPlan"); }},
      {"a boolean", [](KeyedEncoder& c) { c.encodeBool(true, "PreviewedPlan"); }},
      {"data", [](KeyedEncoder& c) { c.encodeObject(platform::Data{"\x01\x02"}, "PreviewedPlan"); }},
  };
  testsupport::TempDir dir{"tessary-previewed"};
  auto doc = std::make_shared<PlanDocument>(dir / "Kitchen.tsy");
  ASSERT_TRUE(librarytest::save(*doc, platform::SaveOperation::ForCreating));
  auto raw = std::make_shared<RawMetaData>();
  raw->version = 2;
  raw->thumbnail = platform::encodeJpeg(*twoTone(171, 125), 1.0f);
  // A room list of one room, "Hall", archived separately as the MeasuredArray value.
  raw->measured = KeyedArchiver::archivedData(ArchiveValue::Array{{ArchiveValue(std::make_shared<MeasuredPair>("Hall", 6))}});
  raw->comment = "South facing";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raw->more = c.write;
    std::string error;
    auto metadata = PlanMetaData::fromArchivedData(archive(raw), &error);
    ASSERT_TRUE(metadata) << error;
    EXPECT_FALSE(metadata->previewedPlan());
    EXPECT_EQ(metadata->version(), 2);
    EXPECT_EQ(metadata->comment(), "South facing");
    ASSERT_TRUE(metadata->measuredArray());
    ASSERT_EQ(metadata->measuredArray()->size(), 1u);
    EXPECT_EQ(metadata->measuredArray()->front()->roomName(), "Hall");
    EXPECT_TRUE(redOnTop(*metadata->thumbnail3D()));

    // In a package: its previews are drawn again.
    testsupport::writeFile(doc->fileURL() / "plan.metadata", archive(raw));
    auto package = librarytest::opened(doc->fileURL());
    ASSERT_TRUE(package);
    EXPECT_EQ(package->metadata()->comment(), "South facing");
    EXPECT_TRUE(package->previewsOutdated());
  }
  // The integer it is written as is read.
  raw->more = [](KeyedEncoder& c) { c.encodeInt64(-5, "PreviewedPlan"); };
  auto metadata = PlanMetaData::fromArchivedData(archive(raw));
  ASSERT_TRUE(metadata);
  // The signed integer is read as its 64-bit unsigned form, so -5 gives 2^64 - 5.
  EXPECT_EQ(metadata->previewedPlan(), static_cast<std::uint64_t>(-5));
}

TEST(PlanMetaDataTest, DecodingIsStrict) {
  struct Case {
    const char* what;
    std::shared_ptr<RawMetaData> raw;
  };
  // Builds a fresh RawMetaData and applies one change to it, so every case differs from a valid
  // archive in one way only.
  auto make = [](auto change) {
    auto raw = std::make_shared<RawMetaData>();
    change(*raw);
    return raw;
  };
  // A room list whose root is another class, or that holds strangers.
  ArchiveValue::Dictionary dictionary;
  dictionary.entries.emplace_back(ArchiveValue("k"), ArchiveValue(1));
  ArchiveValue::Array strangers;
  strangers.items.emplace_back(ArchiveValue("not a room"));
  // A room-list element whose class name is not PlanMetaData's.
  auto foreign = std::make_shared<RawMetaData>();
  foreign->className = "ForeignObject";
  ArchiveValue::Array foreignItems;
  foreignItems.items.emplace_back(foreign);
  const Case cases[] = {
      {"another class at the root", make([](RawMetaData& r) { r.className = "NSSomethingElse"; })},
      {"version beyond 32 bits", make([](RawMetaData& r) { r.version = std::int64_t(1) << 40; })},
      {"a room list that isn't an archive", make([](RawMetaData& r) { r.measured = "garbage"; })},
      {"a dictionary as the room list",
       make([&](RawMetaData& r) { r.measured = KeyedArchiver::archivedData(dictionary); })},
      {"text in the room list", make([&](RawMetaData& r) { r.measured = KeyedArchiver::archivedData(strangers); })},
      {"a foreign class in the room list",
       make([&](RawMetaData& r) { r.measured = KeyedArchiver::archivedData(foreignItems); })},
  };
  for (const auto& c : cases) {
    std::string error;
    // Each case must fail and also leave a non-empty error message.
    EXPECT_FALSE(PlanMetaData::fromArchivedData(archive(c.raw), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // A root that is no object at all.
  EXPECT_FALSE(PlanMetaData::fromArchivedData(archive(ArchiveValue("text"))));
  // Neither a root that is plain text nor empty input decodes.
  EXPECT_FALSE(PlanMetaData::fromArchivedData(""));

  // Undecodable thumbnails are just missing ones.
  auto raw = std::make_shared<RawMetaData>();
  // Unlike the room list, a bad thumbnail does not fail decoding; the getter falls back to the
  // 256-wide picture.
  raw->thumbnail = "not a jpeg";
  auto metadata = PlanMetaData::fromArchivedData(archive(raw));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->thumbnail2D()->width, 256);
}

// Thumbnails come from outside with the package: a small file must not
// unpack into a huge picture. A larger JPEG is decoded smaller, a larger PNG
// counts as a missing thumbnail.
TEST(PlanMetaDataTest, ThumbnailsAreDecodedAtAFewTimesTheirShownSizeAtMost) {
  auto flat = [](int width, int height) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 4, 200);
    return image;
  };
  auto raw = std::make_shared<RawMetaData>();
  // A 2400 x 1800 JPEG is decoded at a quarter of each side, 600 x 450.
  raw->thumbnail = platform::encodeJpeg(flat(2400, 1800), 0.5f);
  auto metadata = PlanMetaData::fromArchivedData(archive(raw));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->thumbnail2D()->width, 600);
  EXPECT_EQ(metadata->thumbnail2D()->height, 450);

  raw->thumbnail = platform::encodePng(flat(2048, 2048));
  // The PNG compresses to under 100000 bytes, so it is refused for its 2048 x 2048 size, not its
  // file size, and the getter gives the fallback.
  ASSERT_LT(raw->thumbnail->size(), 100000u);
  metadata = PlanMetaData::fromArchivedData(archive(raw));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->thumbnail2D()->width, 256);  // the fallback
}

}  // namespace
