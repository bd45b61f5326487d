/*
 * Round-trips an object graph through the keyed archiver and unarchiver, checks the archive layout
 * it writes, and feeds the unarchiver and the binary property-list reader damaged, hostile, deep
 * and randomly mangled input, which must be refused with an exact error message. Two archivable
 * test types, Pair and Meta, each encode themselves by key. Each registers a static decode
 * function with the unarchiver by class name. Registration happens once per suite in
 * SetUpTestSuite, before any test decodes. Decoding also needs the class to be in an allow-list;
 * kAllowed is the one most tests use.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/foundation/KeyedArchive.h"
#include "Platform/foundation/PropertyList.h"
#include "support/BinaryPlist.h"

namespace {

using platform::ArchiveValue;
using platform::KeyedArchiver;
using platform::KeyedDecoder;
using platform::KeyedEncoder;
using platform::KeyedUnarchiver;
using platform::PlistValue;
using platform::Uid;

// A room of a plan's metadata: name and area.
class Pair : public platform::ArchiveObject {
 public:
  // Surface is kept as a double here but is written as a 32-bit float, so a round trip loses
  // precision.
  Pair(std::string name, double surface) : name(std::move(name)), surface(surface) {}
  std::string archiveClassName() const override { return "MeasuredPair"; }
  void encodeWithCoder(KeyedEncoder& coder) const override {
    coder.encodeInt32(1, "Version");
    coder.encodeObject(name, "RoomName");
    coder.encodeFloat(static_cast<float>(surface), "RoomSurface");
  }
  // Returning nullptr refuses the object. A nil name is accepted and becomes an empty string, but
  // a name of any other non-string type is refused.
  static std::shared_ptr<const Pair> decode(KeyedDecoder& coder) {
    // The version is read so the key is consumed, but its value is ignored.
    coder.decodeInt32("Version");
    const ArchiveValue name = coder.decodeObject("RoomName");
    if (!name.isNil() && !name.asString()) return nullptr;
    return std::make_shared<Pair>(name.asString() ? *name.asString() : "", coder.decodeFloat("RoomSurface"));
  }
  std::string name;
  double surface;
};

// A metadata-like object: integers, data, a date, a nested list and a dictionary.
class Meta : public platform::ArchiveObject {
 public:
  std::string archiveClassName() const override { return "PlanMetaData"; }
  void encodeWithCoder(KeyedEncoder& coder) const override {
    coder.encodeInt64(version, "Version");
    coder.encodeObject(platform::Data{comment}, "Comment");
    coder.encodeObject(created, "Created");
    coder.encodeObject(rooms, "Rooms");
    coder.encodeObject(previews, "Previews");
    // The key begins with "$", so the archiver must escape it. The layout test finds it stored as
    // "$$flag".
    coder.encodeBool(true, "$flag");
  }
  // Each missing or wrongly typed field keeps its default rather than failing the decode. Only
  // Version and the flag are taken as they come.
  static std::shared_ptr<const Meta> decode(KeyedDecoder& coder) {
    auto meta = std::make_shared<Meta>();
    meta->version = coder.decodeInt32("Version");
    // A missing or non-data comment becomes an empty string.
    meta->comment = coder.decodeBytes("Comment").value_or("");
    const ArchiveValue created = coder.decodeObject("Created");
    if (created.asDate()) meta->created = *created.asDate();
    const ArchiveValue rooms = coder.decodeObject("Rooms");
    if (rooms.asArray()) meta->rooms = *rooms.asArray();
    const ArchiveValue previews = coder.decodeObject("Previews");
    if (previews.asDictionary()) meta->previews = *previews.asDictionary();
    meta->flag = coder.decodeBool("$flag");
    return meta;
  }
  std::int64_t version = 2;
  std::string comment;
  platform::Date created;
  ArchiveValue::Array rooms;
  ArchiveValue::Dictionary previews;
  bool flag = false;
};

// The allow-list the unarchiver checks every decoded class against: the platform's own classes
// plus both test types.
const std::set<std::string> kAllowed = platform::withFoundationClasses({"MeasuredPair", "PlanMetaData"});

class KeyedArchiveTest : public ::testing::Test {
 protected:
  // Decoders are found by class name at decode time, so they must be registered before any
  // unarchiver runs in this suite.
  static void SetUpTestSuite() {
    KeyedUnarchiver::registerClass("MeasuredPair", &Pair::decode);
    KeyedUnarchiver::registerClass("PlanMetaData", &Meta::decode);
  }

  static std::string sampleArchive() {
    auto meta = std::make_shared<Meta>();
    meta->comment = "Empty project";
    meta->created = platform::Date{700000000.5};
    auto kitchen = std::make_shared<Pair>("Kitchen", 12.345678901);
    // The same kitchen pointer appears twice, so the archive should hold one object that both
    // entries refer to.
    meta->rooms.items = {kitchen, std::make_shared<Pair>("Room 2", 20.0), kitchen};
    // The dictionary is keyed by an integer, not a string, and holds raw data.
    meta->previews.entries = {{ArchiveValue(0), ArchiveValue(platform::Data{"jpeg"})}};
    KeyedArchiver archiver;
    archiver.encodeObject(meta, "data");
    return archiver.finishEncoding();
  }

  // A hand-made archive whose "$objects" and "$top" are given.
  static std::string handMade(PlistValue::Array objects, PlistValue::Dictionary top = {{"root", Uid{1}}},
                              const char* archiver = "NSKeyedArchiver") {
    // The outer dictionary of a keyed archive. Tests vary "$objects", "$top" and "$archiver" to
    // reach each refusal path.
    PlistValue::Dictionary root{{"$archiver", archiver},
                                {"$version", 100000},
                                {"$top", std::move(top)},
                                {"$objects", std::move(objects)}};
    return platform::toBinaryPlist(PlistValue(std::move(root)));
  }

  // A class record for NSArray that hand-made objects point to through "$class".
  static PlistValue arrayClass() {
    return PlistValue::Dictionary{{"$classname", "NSArray"}, {"$classes", PlistValue::Array{"NSArray", "NSObject"}}};
  }
};

TEST_F(KeyedArchiveTest, ObjectGraphRoundTrips) {
  const std::string bytes = sampleArchive();
  ASSERT_FALSE(bytes.empty());
  KeyedUnarchiver unarchiver(bytes, kAllowed);
  auto meta = unarchiver.decodeObjectOfClass<Meta>("data");
  ASSERT_TRUE(unarchiver.ok()) << unarchiver.error();
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->version, 2);
  EXPECT_EQ(meta->comment, "Empty project");
  EXPECT_EQ(meta->created.sinceReferenceDate, 700000000.5);
  EXPECT_TRUE(meta->flag);
  ASSERT_EQ(meta->rooms.items.size(), 3u);
  auto kitchen = meta->rooms.items[0].as<Pair>();
  ASSERT_TRUE(kitchen);
  EXPECT_EQ(kitchen->name, "Kitchen");
  // 12.345678901 is stored as float, so the expectation is the float value widened back to double,
  // not the original.
  EXPECT_EQ(kitchen->surface, static_cast<double>(12.345678901f));  // stored as a 32-bit float
  // Pointer equality shows the shared object was decoded only once and handed out twice.
  EXPECT_EQ(meta->rooms.items[2].as<Pair>(), kitchen);               // shared, decoded once
  ASSERT_NE(meta->previews.find(0), nullptr);
  EXPECT_EQ(meta->previews.find(0)->asData()->bytes, "jpeg");

  // A nil root, as the metadata writes for a plan without rooms.
  auto nil = KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(nullptr), kAllowed);
  ASSERT_TRUE(nil.has_value());
  EXPECT_TRUE(nil->isNil());
}

TEST_F(KeyedArchiveTest, LayoutIsTheKeyedArchiveForm) {
  auto plist = platform::fromBinaryPlist(sampleArchive());
  ASSERT_TRUE(plist);
  EXPECT_EQ(*plist->find("$archiver")->asString(), "NSKeyedArchiver");
  EXPECT_EQ(*plist->find("$version")->asInteger(), 100000);
  const auto* top = plist->find("$top");
  ASSERT_TRUE(top && top->find("data") && top->find("data")->asUid());
  const auto& objects = *plist->find("$objects")->asArray();
  EXPECT_EQ(*objects[0].asString(), "$null");

  // "$top" holds UIDs that are indices into "$objects". Index 0 is always the "$null" placeholder.
  const auto& meta = objects.at(top->find("data")->asUid()->value);
  const auto& metaClass = objects.at(meta.find("$class")->asUid()->value);
  EXPECT_EQ(*metaClass.find("$classname")->asString(), "PlanMetaData");
  EXPECT_EQ(*metaClass.find("$classes")->asArray(), (PlistValue::Array{"PlanMetaData", "NSObject"}));
  EXPECT_EQ(*meta.find("Version")->asInteger(), 2);
  EXPECT_TRUE(meta.find("$$flag"));  // keys starting with "$" are escaped

  const auto& rooms = objects.at(meta.find("Rooms")->asUid()->value);
  const auto& roomsClass = objects.at(rooms.find("$class")->asUid()->value);
  // The archiver writes the rooms list as NSMutableArray even though the decoder only asks for an
  // array.
  EXPECT_EQ(*roomsClass.find("$classname")->asString(), "NSMutableArray");
  const auto& refs = *rooms.find("NS.objects")->asArray();
  ASSERT_EQ(refs.size(), 3u);
  // Both references to the shared kitchen are the same UID, so the archive stores that object
  // once.
  EXPECT_EQ(refs[0], refs[2]);
  const auto& pair = objects.at(refs[0].asUid()->value);
  EXPECT_EQ(*pair.find("Version")->asInteger(), 1);
  EXPECT_EQ(*objects.at(pair.find("RoomName")->asUid()->value).asString(), "Kitchen");
}

TEST_F(KeyedArchiveTest, RefusesWhatItCannotDecode) {
  const std::string good = sampleArchive();
  PlistValue::Dictionary badTop{{"root", Uid{1}}};
  struct Case {
    const char* what;
    std::string bytes;
    std::set<std::string> allowed;
    const char* key;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"bad UID", handMade({"$null", PlistValue::Dictionary{{"NS.objects", PlistValue::Array{Uid{9}}},
                                                            {"$class", Uid{2}}},
                            arrayClass()}),
       kAllowed, "root", "object reference out of range"},
      {"cycle", handMade({"$null", PlistValue::Dictionary{{"NS.objects", PlistValue::Array{Uid{1}}},
                                                          {"$class", Uid{2}}},
                          arrayClass()}),
       kAllowed, "root", "reference cycle"},
      {"class outside the allow-list", good, platform::withFoundationClasses({"PlanMetaData"}), "data", "class not allowed: MeasuredPair"},
      {"class without a decoder",
       handMade({"$null", PlistValue::Dictionary{{"$class", Uid{2}}},
                 PlistValue::Dictionary{{"$classname", "Unknown"}, {"$classes", PlistValue::Array{"Unknown"}}}}),
       {"Unknown"}, "root", "no decoder for class Unknown"},
      {"class reference to a non-record", handMade({"$null", PlistValue::Dictionary{{"$class", Uid{0}}}}), kAllowed,
       "root", "bad class reference"},
      {"truncated", good.substr(0, good.size() - 1), kAllowed, "data", "bad trailer"},
      {"truncated to half", good.substr(0, good.size() / 2), kAllowed, "data", "bad trailer"},
      {"empty", "", kAllowed, "data", "too short"},
      {"other archiver", handMade({"$null", "x"}, badTop, "Other"), kAllowed, "root", "not a keyed archive"},
      {"no $null first", handMade({"x", "y"}), kAllowed, "root", "$objects does not start with $null"},
      {"top reference is not a UID", handMade({"$null"}, {{"root", 1}}), kAllowed, "root", "expected an object reference"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Every refusal leaves the result empty and reports the reason after a "cannot decode: "
    // prefix.
    auto value = KeyedUnarchiver::unarchivedObject(c.bytes, c.allowed, c.key, &error);
    EXPECT_FALSE(value.has_value()) << c.what;
    EXPECT_EQ(error, std::string("cannot decode: ") + c.reason) << c.what;
  }

  // Deep nesting: refused by the depth cap, and far deeper input never
  // reaches the property-list reader's recursion.
  PlistValue::Array objects{"$null", arrayClass()};
  // Uid{objects.size() + 1} is evaluated before the push, so the object placed at index 2 refers
  // to index 3, and so on. The result is a chain of 101 arrays ending in the empty one at index
  // 102, with the root at index 2.
  for (std::uint64_t i = 0; i < 100; ++i) {
    objects.push_back(PlistValue::Dictionary{{"NS.objects", PlistValue::Array{Uid{objects.size() + 1}}},
                                             {"$class", Uid{1}}});
  }
  objects.push_back(PlistValue::Dictionary{{"NS.objects", PlistValue::Array{}}, {"$class", Uid{1}}});
  std::string error;
  EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(handMade(objects, {{"root", Uid{2}}}), kAllowed, "root", &error));
  EXPECT_EQ(error, "cannot decode: nested too deeply");
}

TEST(PropertyList, RefusesHostileStructureBeforeDecoding) {
  // 100000 arrays nested in each other, each holding the next.
  std::string deep = "bplist00";
  const std::uint32_t count = 100000;
  std::vector<std::uint32_t> offsets;
  auto be32 = [](std::string& out, std::uint32_t v) {
    // Writes v as four big-endian bytes.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    offsets.push_back(static_cast<std::uint32_t>(deep.size()));
    if (i + 1 < count) {
      // Each object but the last is a one-element array whose 4-byte reference is the next
      // object's index, so object i holds object i + 1.
      deep.push_back(static_cast<char>(0xA1));
      be32(deep, i + 1);
    } else {
      // The last object is an empty array, which ends the chain.
      deep.push_back(static_cast<char>(0xA0));
    }
  }
  const auto table = static_cast<std::uint32_t>(deep.size());
  // The offset table follows the objects, one 4-byte offset per object in order.
  for (auto o : offsets) be32(deep, o);
  std::string trailer(6, '\0');
  trailer += "\x04\x04";
  // The trailer's three 64-bit big-endian fields are the object count, top object 0, and the
  // position of the offset table.
  for (std::uint64_t v : {std::uint64_t{count}, std::uint64_t{0}, std::uint64_t{table}}) {
    for (int shift = 56; shift >= 0; shift -= 8) trailer.push_back(static_cast<char>((v >> shift) & 0xff));
  }
  deep += trailer;
  std::string error;
  // The reader must refuse on depth instead of recursing 100000 times.
  EXPECT_FALSE(platform::fromBinaryPlist(deep, &error));
  EXPECT_EQ(error, "nested too deeply");

  // A small list that refers to one shared list many times over expands
  // past the node limit.
  platform::PlistLimits small;
  small.maxNodes = 1000;
  // With maxNodes at 1000, the 2000 entries exceed the limit. The same data would pass under the
  // default limits.
  PlistValue::Array wide(2000, PlistValue(1));
  EXPECT_FALSE(platform::fromBinaryPlist(platform::toBinaryPlist(PlistValue(wide)), &error, small));
  EXPECT_EQ(error, "too many values");
}

// Objects libplist would trip over (an assertion on a key holding U+0000
// ended the whole program) are refused before it sees them.
TEST(PropertyList, RefusesHostileObjectsBeforeDecoding) {
  using namespace testsupport;
  // Shared value object. In each two-entry dictionary case, object 1 is the key and object 2 is
  // the value.
  const std::string value = asciiObject("v");
  const struct {
    const char* name;
    std::vector<std::string> objects;
  } cases[] = {
      {"UTF-16 key holding U+0000", {dictObject({1}, {2}), utf16Object(std::u16string(u"a\0b", 3)), value}},
      {"ASCII key holding NUL", {dictObject({1}, {2}), asciiObject(std::string("a\0b", 3)), value}},
      {"value holding U+0000", {dictObject({1}, {2}), asciiObject("k"), utf16Object(std::u16string(1, 0))}},
      {"key that is a number", {dictObject({1}, {2}), "\x10\x05", value}},
      {"unpaired surrogate", {dictObject({1}, {2}), utf16Object(u"\xD800x"), value}},
      {"text running into the offsets", {dictObject({1}, {2}), "\x5E" "ab", value}},
      {"integer of 32 bytes", {"\x15" + std::string(32, '\0')}},
      {"set", {"\xC0"}},
      {"null", {std::string(1, '\0')}},
  };
  for (const auto& c : cases) {
    std::string error;
    // Every case gets the same generic message, whichever check caught it.
    EXPECT_FALSE(platform::fromBinaryPlist(binaryPlist(c.objects), &error)) << c.name;
    EXPECT_EQ(error, "damaged object") << c.name;
  }
  // A well-formed UTF-16 key must come back as UTF-8, with é as the bytes C3 A9.
  auto sound = platform::fromBinaryPlist(binaryPlist({dictObject({1}, {2}), utf16Object(u"cl\u00e9"), value}));
  ASSERT_TRUE(sound);
  ASSERT_TRUE(sound->find("cl\xc3\xa9"));
  EXPECT_EQ(*sound->find("cl\xc3\xa9")->asString(), "v");
}

// libplist writes text as it is given, even bytes its own reader refuses,
// and what was read must be writable again.
TEST(PropertyList, WhatIsWrittenReadsBack) {
  // The key holds a stray 0xFF byte. The value holds a lone 0xC3 lead byte and an embedded NUL,
  // seven bytes in all.
  PlistValue::Dictionary dictionary{{"ke\xffy", PlistValue(std::string("ro\xc3om\0x", 7))}};
  const std::string bytes = platform::toBinaryPlist(PlistValue(dictionary));
  ASSERT_FALSE(bytes.empty());
  auto back = platform::fromBinaryPlist(bytes);
  ASSERT_TRUE(back);
  // On reading, each invalid byte and the NUL come back as U+FFFD (EF BF BD), so the key and value
  // are still found.
  ASSERT_TRUE(back->find("ke\xef\xbf\xbdy"));
  EXPECT_EQ(*back->find("ke\xef\xbf\xbdy")->asString(), "ro\xef\xbf\xbdom\xef\xbf\xbdx");

  // A date far before the reference date must survive reading and still be writable.
  auto date = platform::fromBinaryPlist(testsupport::binaryPlist({testsupport::dateObject(-2147483648.5)}));
  ASSERT_TRUE(date && date->asDate());
  EXPECT_FALSE(platform::toBinaryPlist(*date).empty());
}

TEST_F(KeyedArchiveTest, MangledArchivesNeverCrash) {
  const std::string good = sampleArchive();
  // A fixed seed makes each run damage the same bytes, so any failure can be repeated.
  std::mt19937 random(12345);
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    // Each round overwrites between one and four random bytes.
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) {
      bytes[random() % bytes.size()] = static_cast<char>(random() & 0xff);
    }
    // Every seventh round also cuts the data to a random shorter length, possibly to nothing.
    if (round % 7 == 0) bytes.resize(random() % bytes.size());
    KeyedUnarchiver unarchiver(bytes, kAllowed);
    // The test only needs the calls to return without crashing. Success counts only when both the
    // object and the unarchiver's state are good.
    if (unarchiver.decodeObjectOfClass<Meta>("data") && unarchiver.ok()) ++decoded;
  }
  // A positive count shows that not every byte is checked. Damage to unread bytes still decodes.
  EXPECT_GT(decoded, 0);  // some damage lands in bytes nobody reads
}

TEST_F(KeyedArchiveTest, ArchiverRefusesAnObjectCycle) {
  struct Node : platform::ArchiveObject {
    std::string archiveClassName() const override { return "Node"; }
    void encodeWithCoder(KeyedEncoder& coder) const override { coder.encodeObject(next, "next"); }
    ArchiveValue next;
  };
  auto a = std::make_shared<Node>();
  auto b = std::make_shared<Node>();
  a->next = ArchiveValue(b);
  b->next = ArchiveValue(a);
  std::string error;
  // The archiver reports the cycle and returns no bytes instead of recursing forever.
  EXPECT_TRUE(KeyedArchiver::archivedData(a, &error).empty());
  EXPECT_EQ(error, "reference cycle through Node");
  // Breaks the a↔b cycle so both shared pointers can be freed when the test ends.
  b->next = nullptr;  // let them go
}

}  // namespace
