/*
 * Pins down how the Plan and Templates messages behave through the serialization codec: exact byte
 * encodings, round trips that keep unknown fields, defaults for absent optionals, failure on
 * missing required fields or malformed input, the text format and deep copies. The helpers
 * minimalPlan and fillWall build small valid messages that tests then change one field at a time.
 * LogCapture swaps in a protobuf log handler so a test can check what the library reported. The
 * only state tests share is the static log buffer, which each LogCapture clears when it is
 * constructed.
 */
#include <gtest/gtest.h>

#include <google/protobuf/stubs/logging.h>

#include <string>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "GeneratedInterface/Templates.pb.h"
#include "Serialization/Codec.h"

namespace {

// Each int is cast to char, so values above 0x7F become negative chars but keep their bit pattern,
// which is what byte-exact comparison needs.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Collects what the protobuf library logs while it is alive.
class LogCapture {
 public:
  // The buffer is cleared before the handler is installed, so contains() sees only messages logged
  // while this capture is alive; a nested capture shares and clears the same buffer.
  LogCapture() {
    s_lines.clear();
    // The handler it replaces is kept so the destructor can put it back and later tests log as
    // before.
    m_previous = google::protobuf::SetLogHandler(&LogCapture::handle);
  }
  ~LogCapture() { google::protobuf::SetLogHandler(m_previous); }
  const std::vector<std::string>& lines() const { return s_lines; }
  bool contains(const std::string& text) const {
    for (const auto& line : s_lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  // Level, file and line are ignored; only the message text is kept, which is all contains()
  // searches.
  static void handle(google::protobuf::LogLevel, const char*, int, const std::string& message) {
    s_lines.push_back(message);
  }
  // Static because SetLogHandler takes a plain function pointer with no user data, so the handler
  // can only reach shared storage.
  static inline std::vector<std::string> s_lines;
  google::protobuf::LogHandler* m_previous;
};

// Sets id, version, name and description. EncodingExamplesAreExact expects these four fields to
// encode to exactly the ten bytes it lists.
protocol::Plan minimalPlan() {
  protocol::Plan plan;
  plan.set_id(1);
  plan.set_version(2);
  plan.set_name("A");
  plan.set_description("B");
  return plan;
}

// Sets both end points, visibility, width and height. Clearing width afterwards makes parsing
// fail, while clearing height does not, as the tests below rely on.
void fillWall(protocol::HWall* wall, int id) {
  wall->set_id(id);
  auto* front = wall->mutable_front_hpoint();
  front->set_id("POINT_1");
  front->mutable_point()->set_x(0);
  front->mutable_point()->set_y(0);
  auto* back = wall->mutable_back_hpoint();
  back->set_id("POINT_2");
  back->mutable_point()->set_x(3);
  back->mutable_point()->set_y(0);
  wall->set_is_visible(true);
  wall->set_width(0.25f);
  wall->set_height(2.5f);
}

TEST(PlanSchema, EncodingExamplesAreExact) {
  protocol::Plan plan = minimalPlan();
  const std::string encoded = serialization::serialize(plan);
  EXPECT_EQ(encoded, bytes({0x08, 0x01, 0x10, 0x02, 0x1A, 0x01, 0x41, 0x22, 0x01, 0x42}));

  protocol::Plan parsed;
  ASSERT_TRUE(serialization::parse(parsed, encoded));
  EXPECT_EQ(parsed.name(), "A");
  EXPECT_EQ(parsed.description(), "B");
  // Re-serializing the parsed copy must give the same bytes, so parsing loses nothing and adds
  // nothing for these fields.
  EXPECT_EQ(serialization::serialize(parsed), encoded);

  protocol::HOpening opening;
  opening.set_on_wall_id(-1);
  // Partial serialization skips the required-field check, so a message with one field set can
  // still be encoded and compared.
  EXPECT_EQ(opening.SerializePartialAsString(),
            bytes({0x38, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));

  protocol::Plan heightOnly;
  heightOnly.set_default_hwall_height(2.5f);
  EXPECT_EQ(heightOnly.SerializePartialAsString(), bytes({0x55, 0x00, 0x00, 0x20, 0x40}));

  protocol::Templates templates;
  templates.set_id(1);
  templates.set_version(1);
  EXPECT_EQ(serialization::serialize(templates), bytes({0x08, 0x01, 0x10, 0x01}));
  protocol::Templates parsedTemplates;
  ASSERT_TRUE(serialization::parse(parsedTemplates, bytes({0x08, 0x01, 0x10, 0x01})));
  // A message with no templates parses with an empty repeated field rather than failing.
  EXPECT_EQ(parsedTemplates.hfurnishingstemplates_size(), 0);
}

TEST(PlanSchema, AbsentOptionalsReadAsDefaults) {
  protocol::Plan plan = minimalPlan();
  fillWall(plan.add_hwalls(), 1);
  // Only height is cleared, leaving an absent optional inside an otherwise complete wall.
  plan.mutable_hwalls(0)->clear_height();
  protocol::Plan parsed;
  ASSERT_TRUE(serialization::parse(parsed, serialization::serialize(plan)));
  EXPECT_FALSE(parsed.has_default_hwall_height());
  // An absent float reads as 0 even though has_ reports it unset.
  EXPECT_FLOAT_EQ(parsed.default_hwall_height(), 0.0f);
  EXPECT_FALSE(parsed.hwalls(0).has_height());
  EXPECT_EQ(parsed.hwalls(0).connected_hrooms_size(), 0);
}

TEST(PlanSchema, PackedRepeatedIntsAreReadAndWrittenBackUnpacked) {
  // HRoom: id 3, name "R", connected_hwalls packed [0, 1, 2].
  const std::string packed = bytes({0x08, 0x03, 0x12, 0x01, 0x52, 0x1A, 0x03, 0x00, 0x01, 0x02});
  protocol::HRoom room;
  ASSERT_TRUE(serialization::parse(room, packed));
  ASSERT_EQ(room.connected_hwalls_size(), 3);
  EXPECT_EQ(room.connected_hwalls(2), 2);
  // The expected output gives each element its own tag, so the codec accepts packed input but
  // writes it back unpacked.
  EXPECT_EQ(serialization::serialize(room),
            bytes({0x08, 0x03, 0x12, 0x01, 0x52, 0x18, 0x00, 0x18, 0x01, 0x18, 0x02}));
}

TEST(PlanSchema, UnknownFieldsSurviveARoundTrip) {
  std::string encoded = serialization::serialize(minimalPlan());
  // Field 99, varint 7: tag (99 << 3) = 792 = 0x98 0x06.
  const std::string unknown = bytes({0x98, 0x06, 0x07});
  // The unknown field goes after the known ones, and the round trip at 127 must keep it in that
  // place.
  encoded += unknown;
  protocol::Plan parsed;
  ASSERT_TRUE(serialization::parse(parsed, encoded));
  EXPECT_EQ(serialization::serialize(parsed), encoded);
}

TEST(PlanSchema, MissingRequiredFieldIsReportedAndTheRestKept) {
  protocol::Plan plan = minimalPlan();
  fillWall(plan.add_hwalls(), 1);
  fillWall(plan.add_hwalls(), 2);
  // Only the second wall loses its width, so the log must name index 1.
  plan.mutable_hwalls(1)->clear_width();
  plan.set_default_hwall_height(3.0f);

  // The capture is set up before serialize, so anything either serialize or parse logs is
  // recorded.
  LogCapture log;
  const std::string encoded = serialization::serialize(plan);
  // An incomplete message is still encoded rather than yielding an empty string.
  EXPECT_FALSE(encoded.empty());

  protocol::Plan parsed;
  // Parse reports failure yet fills the message: both walls, the second wall's back point and the
  // plan's default height survive, as the checks below show.
  EXPECT_FALSE(serialization::parse(parsed, encoded));
  ASSERT_EQ(parsed.hwalls_size(), 2);
  EXPECT_TRUE(parsed.hwalls(0).has_width());
  EXPECT_FALSE(parsed.hwalls(1).has_width());
  EXPECT_EQ(parsed.hwalls(1).back_hpoint().id(), "POINT_2");
  EXPECT_FLOAT_EQ(parsed.default_hwall_height(), 3.0f);
  EXPECT_TRUE(log.contains("protocol.Plan"));
  // The log names the message type and the failing field path with its index.
  EXPECT_TRUE(log.contains("hwalls[1].width"));
}

TEST(PlanSchema, MalformedBytesFailWithoutCrashing) {
  const std::string good = serialization::serialize(minimalPlan());
  const std::vector<std::string> cases = {
      good.substr(0, 5),                       // truncated inside a string
      bytes({0x1A, 0x7F, 0x41}),               // length beyond the end
      bytes({0x0F}),                           // invalid wire type
      bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
  };
  for (const auto& input : cases) {
    protocol::Plan parsed;
    EXPECT_FALSE(serialization::parse(parsed, input));
  }
  protocol::Plan parsed;
  EXPECT_FALSE(serialization::parse(parsed, nullptr, 0));  // no required fields
}

TEST(PlanSchema, InvalidUtf8IsKeptAndLogged) {
  protocol::Plan plan = minimalPlan();
  auto* room = plan.add_hrooms();
  room->set_id(1);
  // The byte sequence after "Salon " is the invalid part this test is named for.
  const std::string badName = "Salon \xC3\x28";
  room->set_name(badName);

  LogCapture log;
  const std::string encoded = serialization::serialize(plan);
  protocol::Plan parsed;
  // Parse still succeeds; the bytes are kept unchanged and only a log line names the field.
  EXPECT_TRUE(serialization::parse(parsed, encoded));
  EXPECT_EQ(parsed.hrooms(0).name(), badName);
  EXPECT_TRUE(log.contains("protocol.HRoom.name"));
}

TEST(PlanSchema, TextFormatRoundTrips) {
  protocol::Plan plan = minimalPlan();
  fillWall(plan.add_hwalls(), 4);
  auto* material = plan.mutable_hwalls(0)->add_hmaterials();
  material->set_id("wall_left");
  material->set_diffuse_map("brick.png");
  auto* room = plan.add_hrooms();
  room->set_id(1);
  room->set_name("Séjour");
  room->add_connected_hwalls(0);
  // A negative index is included so the text form has to carry a signed value.
  room->add_connected_hwalls(-1);
  auto* opening = plan.add_hopenings();
  opening->set_id(17);
  opening->set_name("Door");
  opening->mutable_position()->set_x(1.5f);
  opening->mutable_position()->set_y(0);
  opening->mutable_position()->set_z(0);
  opening->mutable_scale()->set_x(1);
  opening->mutable_scale()->set_y(1);
  opening->mutable_scale()->set_z(1);
  opening->set_is_reversed(false);
  opening->set_orientation(true);
  opening->set_on_wall_id(0);
  plan.set_default_hwall_height(2.5f);

  const std::string text = serialization::toText(plan);
  EXPECT_NE(text.find("Séjour"), std::string::npos);  // unescaped UTF-8
  protocol::Plan parsed;
  ASSERT_TRUE(serialization::parseText(text, parsed));
  // The binary encodings are compared instead of the messages, so every field, including the ones
  // fillWall set, must survive the text round trip.
  EXPECT_EQ(serialization::serialize(parsed), serialization::serialize(plan));

  protocol::Plan rejected;
  // The capture routes the parse error for the bad version value away from the default handler.
  LogCapture log;
  EXPECT_FALSE(serialization::parseText("id: 1 version: oops", rejected));
}

TEST(TemplatesSchema, OrientationAbsentReadsFalseAndDeletionKeepsOrder) {
  protocol::Templates templates;
  templates.set_id(1);
  templates.set_version(1);
  for (int i = 0; i < 3; ++i) {
    auto* t = templates.add_hfurnishingstemplates();
    t->set_id(i);
    t->set_name("T" + std::to_string(i));
    t->mutable_scale()->set_x(1);
    t->mutable_scale()->set_y(1);
    t->mutable_scale()->set_z(1);
    t->set_reversed(false);
    t->set_dimension("80x60x75");
    t->set_heightfromground(0);
    t->set_parent_id(100 + i);
  }
  // Only the third template sets orientation, so the first shows the absent case.
  templates.mutable_hfurnishingstemplates(2)->set_orientation(true);

  protocol::Templates parsed;
  ASSERT_TRUE(serialization::parse(parsed, serialization::serialize(templates)));
  EXPECT_FALSE(parsed.hfurnishingstemplates(0).has_orientation());
  EXPECT_FALSE(parsed.hfurnishingstemplates(0).orientation());
  EXPECT_TRUE(parsed.hfurnishingstemplates(2).orientation());

  // DeleteSubrange(1, 1) removes the element at index 1; later elements shift down in order, so T2
  // becomes index 1.
  parsed.mutable_hfurnishingstemplates()->DeleteSubrange(1, 1);
  ASSERT_EQ(parsed.hfurnishingstemplates_size(), 2);
  EXPECT_EQ(parsed.hfurnishingstemplates(0).name(), "T0");
  EXPECT_EQ(parsed.hfurnishingstemplates(1).name(), "T2");

  // Field names keep their mixed case in the descriptors.
  const auto* field = protocol::HFurnishingTemplate::descriptor()->FindFieldByNumber(7);
  EXPECT_EQ(field->name(), "heightFromGround");
  // Descriptor file names carry no directory part.
  EXPECT_EQ(protocol::Templates::descriptor()->file()->name(), "Templates.proto");
  EXPECT_EQ(protocol::Plan::descriptor()->file()->name(), "Plan.proto");
}

TEST(PlanSchema, CopiesAreDeep) {
  protocol::Plan plan = minimalPlan();
  fillWall(plan.add_hwalls(), 1);
  protocol::Plan copy(plan);
  protocol::Plan other;
  other.CopyFrom(plan);
  // Changing the original after both copies were made must not reach them, so neither copy shares
  // the wall.
  plan.mutable_hwalls(0)->set_width(1.0f);
  EXPECT_FLOAT_EQ(copy.hwalls(0).width(), 0.25f);
  EXPECT_FLOAT_EQ(other.hwalls(0).width(), 0.25f);
}

}  // namespace
