// Damaged "plan.data" and "plan.metadata" entries, as a mailed plan may bring
// them: the document always gives a usable plan and metadata, never a crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "GeneratedInterface/Plan.pb.h"
#include "LibraryTestSupport.h"
#include "Library/PlanDocument.h"
#include "Platform/foundation/PropertyList.h"
#include "Platform/services/Journal.h"
#include "Serialization/Codec.h"

namespace {

using platform::FileWrapper;
using platform::PlistValue;

// Every field the damage tests check (id, version, name, description) is set here, so any of them
// missing later comes from the damage; each wall's two ends share the id "POINT_i" and the point
// (i, 2).
std::string samplePlan() {
  protocol::Plan plan;
  plan.set_id(1);
  plan.set_version(2);
  plan.set_name("Sample");
  plan.set_description("Two rooms");
  for (int i = 0; i < 4; ++i) {
    auto* wall = plan.add_hwalls();
    wall->set_id(i);
    for (auto* end : {wall->mutable_front_hpoint(), wall->mutable_back_hpoint()}) {
      end->set_id("POINT_" + std::to_string(i));
      end->mutable_point()->set_x(static_cast<float>(i));
      end->mutable_point()->set_y(2.0f);
    }
    wall->set_is_visible(true);
    wall->set_width(0.2f);
    wall->add_hmaterials()->set_id("paint");
  }
  auto* room = plan.add_hrooms();
  room->set_id(0);
  room->set_name("Kitchen");
  room->add_connected_hwalls(0);
  auto* chair = plan.add_hfurnishings();
  chair->set_id(20);
  chair->set_name("Chair");
  for (auto* v : {chair->mutable_position(), chair->mutable_scale()}) {
    v->set_x(1);
    v->set_y(1);
    v->set_z(1);
  }
  chair->set_angle(90);
  chair->set_reversed(false);
  plan.set_default_hwall_height(2.5f);
  return serialization::serialize(plan);
}

std::string sampleMetadata() {
  auto metadata = std::make_shared<PlanMetaData>();
  metadata->setThumbnail2D(librarytest::twoTone(40, 30));
  metadata->setThumbnail3D(librarytest::twoTone(40, 30));
  metadata->setMeasuredArray(MeasuredArray{std::make_shared<MeasuredPair>("Kitchen", 12),
                                           std::make_shared<MeasuredPair>("Hall", 8)});
  metadata->setComment("note");
  return PlanMetaData::archivedData(metadata);
}

// Flips, cuts, inserts or repeats bytes.
std::string mangleBytes(std::string bytes, std::mt19937& random) {
  // Gives a uniform index in [0, n-1], or 0 when n is 0; an insert position is therefore never the
  // very end of the string.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  // Between one and four edits; the loop stops early once a cut has left the string empty.
  const int edits = 1 + static_cast<int>(pick(4));
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    switch (pick(4)) {
      case 0:
        // Flips one of the eight bits of one byte.
        bytes[pick(bytes.size())] ^= static_cast<char>(1u << pick(8));
        break;
      case 1:
        // Cuts to a length below the current one, so at least one byte goes, possibly all of them.
        bytes.resize(pick(bytes.size()));
        break;
      case 2:
        // Inserts a run of one to eight copies of a single random byte value.
        bytes.insert(pick(bytes.size()), std::string(1 + pick(8), static_cast<char>(pick(256))));
        break;
      default: {
        const std::size_t from = pick(bytes.size());
        // Copies up to 16 bytes from one place to another; substr stops at the end, so near the
        // end fewer bytes are copied.
        bytes.insert(pick(bytes.size()), bytes.substr(from, 1 + pick(16)));
      }
    }
  }
  return bytes;
}

// Replaces one field of one archived object by a value of another kind:
// references out of range or to the wrong object, numbers for data...
std::string mangleArchive(const std::string& archive, std::mt19937& random) {
  // Nothing here is checked: the input must parse and have a non-empty "$objects" array, which
  // holds for the output of sampleMetadata.
  auto root = platform::fromBinaryPlist(archive);
  auto* objects = root->asDictionary()->at("$objects").asArray();
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto& target = (*objects)[pick(objects->size())];
  // A Uid up to size + 2 may point past the array's end; the integer lies in [-2^19, 2^19); 1e300
  // is too large for any integer field.
  const PlistValue replacements[] = {
      PlistValue(platform::Uid{pick(objects->size() + 3)}), PlistValue(platform::Uid{0}),
      PlistValue(static_cast<long long>(pick(1u << 20)) - (1 << 19)), PlistValue(1e300),
      PlistValue("text"), PlistValue(platform::Data{"\x01\x02"}), PlistValue(PlistValue::Array{}),
      PlistValue(PlistValue::Dictionary{}), PlistValue(true)};
  const PlistValue& replacement = replacements[pick(std::size(replacements))];
  // A non-empty dictionary keeps its shape and loses one field's value; any other object, such as
  // a string, a number or an empty dictionary, is replaced whole.
  if (auto* fields = target.asDictionary(); fields && !fields->empty()) {
    auto it = fields->begin();
    std::advance(it, static_cast<std::ptrdiff_t>(pick(fields->size())));
    it->second = replacement;
  } else {
    target = replacement;
  }
  return platform::toBinaryPlist(*root);
}

class MangledPackageTest : public ::testing::Test {
 protected:
  // The document's error messages for damaged entries go to stderr; capturing it keeps them out of
  // the test output, and TearDown drops them and clears the journal so the next test starts empty.
  void SetUp() override { testing::internal::CaptureStderr(); }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    platform::services::Journal::shared().clear();
  }

  // A document over a package with those two entries, as opened.
  static std::shared_ptr<PlanDocument> documentWith(std::string planData, std::string metadata) {
    // The path is never opened: the entries come from the wrapper set below, and an empty
    // "plan.screenshot2D" stands in for a plan without screenshots.
    auto doc = std::make_shared<PlanDocument>("/nowhere/Mailed.tsy");
    doc->setFileWrapper(FileWrapper::directory(
        {{"plan.data", FileWrapper::regularFile(std::move(planData))},
         {"plan.metadata", FileWrapper::regularFile(std::move(metadata))},
         {"plan.screenshot2D", FileWrapper::regularFile("")}}));
    return doc;
  }

  // A fixed seed makes every run apply the same damage, so a failing round number points to the
  // same bytes again.
  std::mt19937 random{20240611};
};

TEST_F(MangledPackageTest, DamagedPlanDataStillGivesASavablePlan) {
  const std::string good = samplePlan();
  const std::string metadata = sampleMetadata();
  for (int i = 0; i < 600; ++i) {
    auto doc = documentWith(mangleBytes(good, random), metadata);
    protocol::Plan* plan = doc->getPlan();
    ASSERT_TRUE(plan) << i;
    EXPECT_TRUE(plan->has_id() && plan->has_version() && plan->has_name() && plan->has_description()) << i;
    // Writing it back never fails for lack of the plan's own fields.
    protocol::Plan back;
    // The parse result is not checked: only the four fields must survive a write and a read.
    serialization::parse(back, serialization::serialize(*plan));
    EXPECT_TRUE(back.has_id() && back.has_version() && back.has_name() && back.has_description()) << i;
  }
}

TEST_F(MangledPackageTest, DamagedMetadataGivesDefaultsOrWhatWasReadWhole) {
  const std::string good = sampleMetadata();
  const std::string plan = samplePlan();
  int readWhole = 0;
  for (int i = 0; i < 800; ++i) {
    // Odd rounds damage raw bytes, which mostly break the property list; even rounds keep it
    // readable and break one archived object.
    const std::string damaged = i % 2 ? mangleBytes(good, random) : mangleArchive(good, random);
    auto doc = documentWith(plan, damaged);
    auto metadata = doc->metadata();
    ASSERT_TRUE(metadata) << i;
    // Counts rounds in which the comment survived, i.e. the damage hit a part the reader could do
    // without.
    if (metadata->comment() == "note") ++readWhole;
    if (metadata->measuredArray()) {
      for (const auto& pair : *metadata->measuredArray()) ASSERT_TRUE(pair) << i;
    }
    ASSERT_TRUE(metadata->thumbnail2D()) << i;
    EXPECT_TRUE(metadata->thumbnail2D()->valid()) << i;
    // And it can be written again.
    EXPECT_TRUE(PlanMetaData::fromArchivedData(PlanMetaData::archivedData(metadata))) << i;
  }
  // Damage in parts that don't matter leaves the rest readable.
  EXPECT_GT(readWhole, 0);
}

}  // namespace
