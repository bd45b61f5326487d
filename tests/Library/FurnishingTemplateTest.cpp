/*
 * Tests the store of furnishing templates. A template is a favourite made from a placed furnishing
 * or opening, saved as a serialized Templates message plus a keyed archive of preview pictures in
 * user defaults, and listed as a template record at the front of its catalogue category. The
 * fixture builds a catalogue of a chair, a table and a door, and a plan to place them in.
 * storedTemplates and storedPreviews read back exactly what was saved. The cases cover the first
 * save, dimension rounding, renumbering on reload with previews kept paired, applying, damaged
 * settings, and calls made before loading.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GeneratedInterface/Templates.pb.h"
#include "LibraryTestSupport.h"
#include "Library/FurnishingTemplate.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/LandSurveyor.h"
#include "Platform/document/ArchivedImage.h"
#include "Platform/foundation/KeyedArchive.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Serialization/Codec.h"
#include "support/ModelTestWorld.h"
#include "support/TempSettings.h"

namespace {

using testsupport::make_record;
using vault::HFurnishing;
using vault::HOpening;

// A picture told apart by its size.
ImagePtr picture(int size) { return librarytest::twoTone(size, size); }

// Fails the test when the key is missing or its bytes don't parse, and then returns an empty
// message.
protocol::Templates storedTemplates() {
  protocol::Templates templates;
  auto data = UserDefaultManager::sharedInstance().dataForKey(settings::kFurnishingTemplates);
  EXPECT_TRUE(data);
  if (data) {
    EXPECT_TRUE(serialization::parse(templates, data->bytes));
  }
  return templates;
}

// Template id to picture width, as stored.
std::map<std::int64_t, int> storedPreviews() {
  std::map<std::int64_t, int> out;
  auto data = UserDefaultManager::sharedInstance().dataForKey(settings::kFurnishingTemplatesPreview);
  if (!data) return out;
  // The image class is registered before unarchiving so that preview entries read back as
  // ArchivedImage values. An entry without a picture maps to width 0.
  platform::ArchivedImage::registerClass();
  auto root = platform::KeyedUnarchiver::unarchivedObject(data->bytes, platform::withFoundationClasses({"UIImage"}));
  EXPECT_TRUE(root && root->asDictionary());
  if (!root || !root->asDictionary()) return out;
  for (const auto& [key, value] : root->asDictionary()->entries) {
    auto image = value.as<platform::ArchivedImage>();
    out[*key.asInteger()] = image && image->image() ? image->image()->width : 0;
  }
  return out;
}

class FurnishingTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Chair: 120 wide, 75 high, 60 deep (centimetres); table; door.
    auto chair = std::make_unique<Object3DMetaData>(make_record(20, "Chair", "120x75x60"));
    // Only the chair has an object file, which the template record later shows as
    // "Data/Objects/chair.obj".
    chair->object_file = "chair.obj";
    catalogue.add_record(std::move(chair));
    catalogue.add_record(std::make_unique<Object3DMetaData>(make_record(21, "Table", "100x75x100")));
    catalogue.add_record(std::make_unique<Object3DMetaData>(make_record(10, "Door", "90x200x10", true)));
  }

  const Object3DMetaData* record(std::uint64_t id) { return catalogue.find_by_id(id); }
  HFurnishing* place(std::uint64_t id, glm::vec3 position = {1, 2, 0}) {
    return plan.create_furnishing(record(id), position, 0, "");
  }
  HOpening* door() {
    // Each door gets its own four-long wall, 10 apart in y (0, 10, 20), so that no two walls share
    // points.
    const float y = 10.0f * static_cast<float>(m_walls++);
    auto [p, q] = plan.find_or_create_points({0, y}, {4, y});
    vault::HWall* wall = plan.append_wall(std::make_unique<vault::HWall>(p, q, plan));
    return plan.create_opening(record(10), {2, y}, wall, "", {1, 1, 1});
  }
  // The templates listed at the front of a category, newest first.
  std::vector<const Object3DMetaData*> listed(std::uint64_t category) {
    std::vector<const Object3DMetaData*> out;
    for (const auto& r : catalogue.category_items(category)) {
      if (r->is_template) out.push_back(r.get());
    }
    return out;
  }

  testsupport::TempSettings settings;
  testsupport::ModelTestWorld world;
  Object3DCollector catalogue;
  vault::LandSurveyor plan;
  int m_walls = 0;
};

TEST_F(FurnishingTemplateTest, AFirstFavouriteIsStoredWithItsLook) {
  FurnishingTemplate store;
  store.load_templates(catalogue);
  ASSERT_TRUE(store.is_loaded());
  // A store loaded from empty settings starts at id 1 and version 1 before anything is saved.
  EXPECT_EQ(store.templates()->id(), 1);
  EXPECT_EQ(store.templates()->version(), 1);

  HFurnishing* chair = place(20, {1, 2, 0.3f});
  chair->set_reversed(true);
  chair->set_material({{"seat", "red.pvr"}, {"legs", ""}});
  ASSERT_TRUE(store.add_template(*chair, catalogue, picture(16)));

  const protocol::Templates stored = storedTemplates();
  EXPECT_EQ(stored.id(), 1);
  EXPECT_EQ(stored.version(), 1);
  ASSERT_EQ(stored.hfurnishingstemplates_size(), 1);
  const auto& item = stored.hfurnishingstemplates(0);
  EXPECT_EQ(item.id(), 0);
  EXPECT_EQ(item.name(), "Chair");
  // The record's "120x75x60" (width, height, depth) is stored as width x depth x height:
  // "120x60x75".
  EXPECT_EQ(item.dimension(), "120x60x75");
  EXPECT_FLOAT_EQ(item.heightfromground(), 0.3f);
  EXPECT_TRUE(item.reversed());
  // Only openings carry an orientation, as the door template shows.
  EXPECT_FALSE(item.has_orientation());
  EXPECT_EQ(item.parent_id(), 20);
  ASSERT_EQ(item.hmaterials_size(), 2);
  EXPECT_EQ(item.hmaterials(0).id(), "seat");
  EXPECT_EQ(item.hmaterials(0).diffuse_map(), "red.pvr");
  // A material with an empty map still stores the field as present.
  EXPECT_TRUE(item.hmaterials(1).has_diffuse_map());
  EXPECT_EQ(storedPreviews(), (std::map<std::int64_t, int>{{0, 16}}));

  // Its record leads the category, built on the chair's.
  ASSERT_EQ(catalogue.category_items(0).front()->is_template, true);
  const Object3DMetaData& entry = *catalogue.category_items(0).front();
  // The record keeps the chair's catalogue id and carries the template id (0) in parent_id. The
  // stored message is the other way round: parent_id 20.
  EXPECT_EQ(entry.id, 20u);
  EXPECT_EQ(entry.parent_id, 0u);
  EXPECT_EQ(entry.name, "Chair");
  EXPECT_EQ(entry.size_text, "120x60x75");
  EXPECT_EQ(entry.object_file, "Data/Objects/chair.obj");
  EXPECT_FLOAT_EQ(entry.height_from_ground, 0.3f);
  EXPECT_EQ(store.template_preview(0)->width, 16);
  EXPECT_EQ(store.template_preview(5), nullptr);
}

// The table's 100 wide, 75 high, 100 deep is stored as "100x100x75", with scale x on the width and
// z on the height. For example, 0.125 x 100 = 12.5 becomes 13, and 0.5 x 75 = 37.5 becomes 38.
TEST_F(FurnishingTemplateTest, DimensionsAreWholeCentimetresRoundedAwayFromZero) {
  FurnishingTemplate store;
  store.load_templates(catalogue);
  struct Case {
    glm::vec3 scale;
    const char* dimension;
  } cases[] = {
      {{1, 1, 1}, "100x100x75"},
      {{2, 1, 1}, "200x100x75"},
      {{0.125f, 1, 1}, "13x100x75"},   // 12.5
      {{0.805f, 1, 1}, "81x100x75"},   // 80.5 in single precision
      {{1, 1, 0.5f}, "100x100x38"},    // 37.5
  };
  int index = 0;
  for (const auto& c : cases) {
    HFurnishing* table = place(21);
    ASSERT_TRUE(table->set_scale(c.scale));
    ASSERT_TRUE(store.add_template(*table, catalogue, nullptr));
    EXPECT_EQ(store.templates()->hfurnishingstemplates(index++).dimension(), c.dimension);
  }
}

// Three templates get ids 0, 1 and 2. Removing id 1 leaves a gap and keeps previews 0 and 2 under
// their old ids until the next load renumbers them.
TEST_F(FurnishingTemplateTest, RemovingRenumbersAtTheNextStartWithPreviewsPaired) {
  {
    FurnishingTemplate store;
    store.load_templates(catalogue);
    ASSERT_TRUE(store.add_template(*place(20), catalogue, picture(10)));
    ASSERT_TRUE(store.add_template(*place(21), catalogue, picture(20)));
    ASSERT_TRUE(store.add_template(*place(20), catalogue, picture(30)));
    ASSERT_EQ(listed(0).size(), 3u);
    // Newest first.
    EXPECT_EQ(listed(0)[0]->parent_id, 2u);
    EXPECT_EQ(listed(0)[2]->parent_id, 0u);
    const Object3DMetaData* middle = listed(0)[1];
    ASSERT_EQ(middle->parent_id, 1u);
    // The middle entry's parent_id is the template id 1, which is how the record finds its
    // template.
    store.remove_template(catalogue, *middle);
    EXPECT_EQ(listed(0).size(), 2u);
    EXPECT_EQ(store.template_preview(1), nullptr);
    EXPECT_EQ(storedPreviews(), (std::map<std::int64_t, int>{{0, 10}, {2, 30}}));
  }

  Object3DCollector restarted;
  // A fresh catalogue holding only the two plain records stands for the next start, so the
  // templates are listed again from storage.
  restarted.add_record(std::make_unique<Object3DMetaData>(*catalogue.find_by_id(20)));
  restarted.add_record(std::make_unique<Object3DMetaData>(*catalogue.find_by_id(21)));
  FurnishingTemplate store;
  store.load_templates(restarted);
  ASSERT_EQ(store.templates()->hfurnishingstemplates_size(), 2);
  EXPECT_EQ(store.templates()->hfurnishingstemplates(0).id(), 0);
  EXPECT_EQ(store.templates()->hfurnishingstemplates(1).id(), 1);
  ASSERT_TRUE(store.template_preview(0));
  EXPECT_EQ(store.template_preview(0)->width, 10);
  ASSERT_TRUE(store.template_preview(1));
  EXPECT_EQ(store.template_preview(1)->width, 30);
  EXPECT_EQ(store.template_preview(2), nullptr);
  // After renumbering, the next id equals the count of kept templates.
  EXPECT_EQ(store.next_id(), 2u);

  ASSERT_TRUE(store.add_template(*place(21), restarted, picture(40)));
  EXPECT_EQ(store.templates()->hfurnishingstemplates(2).id(), 2);
  EXPECT_EQ(storedPreviews(), (std::map<std::int64_t, int>{{0, 10}, {1, 30}, {2, 40}}));
}

TEST_F(FurnishingTemplateTest, PreviewsFollowTheirTemplatesWhateverTheStoredIds) {
  // Stored out of order, with a preview of no template: each preview still
  // goes with its own template.
  protocol::Templates templates;
  templates.set_id(1);
  templates.set_version(1);
  // Stored in the order 5, 2, 0. Each preview is 10 + id wide, and the preview for id 1 has no
  // template.
  for (int id : {5, 2, 0}) {
    auto* t = templates.add_hfurnishingstemplates();
    t->set_id(id);
    t->set_name("Chair " + std::to_string(id));
    t->mutable_scale()->set_x(1);
    t->mutable_scale()->set_y(1);
    t->mutable_scale()->set_z(1);
    t->set_reversed(false);
    t->set_dimension("120x60x75");
    t->set_heightfromground(0);
    t->set_parent_id(20);
  }
  platform::ArchiveValue::Dictionary previews;
  for (int id : {0, 1, 2, 5}) {
    previews.entries.emplace_back(platform::ArchiveValue(id),
                                  platform::ArchiveValue(std::make_shared<platform::ArchivedImage>(picture(10 + id))));
  }
  auto& defaults = UserDefaultManager::sharedInstance();
  defaults.setObject(platform::Data{serialization::serialize(templates)}, settings::kFurnishingTemplates);
  defaults.setObject(platform::Data{platform::KeyedArchiver::archivedData(previews)},
                     settings::kFurnishingTemplatesPreview);

  FurnishingTemplate store;
  store.load_templates(catalogue);
  ASSERT_EQ(store.templates()->hfurnishingstemplates_size(), 3);
  const int expected[] = {15, 12, 10};  // old ids 5, 2, 0 now 0, 1, 2
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(store.template_preview(i)) << i;
    EXPECT_EQ(store.template_preview(i)->width, expected[i]) << i;
  }
  EXPECT_EQ(store.template_preview(5), nullptr);
  store.save_templates();
  // Saving writes the renumbered ids and drops the preview that had no template.
  EXPECT_EQ(storedPreviews(), (std::map<std::int64_t, int>{{0, 15}, {1, 12}, {2, 10}}));
}

TEST_F(FurnishingTemplateTest, ApplyingGivesTheTemplatesLookAndTheParentsRecord) {
  FurnishingTemplate store;
  store.load_templates(catalogue);
  HFurnishing* chair = place(20);
  chair->set_scale({1.5f, 1, 1});
  chair->set_reversed(true);
  chair->set_material({{"seat", "red.pvr"}});
  ASSERT_TRUE(store.add_template(*chair, catalogue, nullptr));
  HOpening* model = door();
  ASSERT_TRUE(model);
  model->set_orientation(true);
  ASSERT_TRUE(store.add_template(*model, catalogue, nullptr));
  EXPECT_TRUE(store.templates()->hfurnishingstemplates(1).orientation());
  // The door's template is listed under category 4, away from the chair's in category 0.
  EXPECT_EQ(listed(4).size(), 1u);

  // Dropped from the template entry: the record is the template's, then the
  // parent's once applied.
  HFurnishing* dropped = plan.create_furnishing(listed(0).front(), {3, 3, 0}, 0, "");
  // Dropped with the template record, the furnishing takes the stored scale, reversal and
  // materials. Its record is then swapped back to the chair, id 20.
  store.apply_template(*dropped, 0, catalogue);
  EXPECT_EQ(dropped->scale(), glm::vec3(1.5f, 1, 1));
  EXPECT_TRUE(dropped->is_reversed());
  EXPECT_EQ(dropped->materials(), (MaterialList{{"seat", "red.pvr"}}));
  EXPECT_EQ(dropped->record(), record(20));
  EXPECT_EQ(dropped->name(), "Chair");
  EXPECT_EQ(store.template_scale(0), glm::vec3(1.5f, 1, 1));
  // An unknown id gives the unit scale.
  EXPECT_EQ(store.template_scale(9), glm::vec3(1, 1, 1));

  HOpening* other = door();
  ASSERT_TRUE(other);
  store.apply_template(*other, 1, catalogue);
  EXPECT_TRUE(other->orientation());

  // An id no template has changes nothing.
  HFurnishing* table = place(21);
  // Template 7 doesn't exist, so the table keeps its record and unit scale.
  store.apply_template(*table, 7, catalogue);
  EXPECT_EQ(table->record(), record(21));
  EXPECT_EQ(table->scale(), glm::vec3(1));
}

TEST_F(FurnishingTemplateTest, DamagedSettingsLoseOnlyWhatIsDamaged) {
  // A template of a catalogue object that is gone, one whole one, one
  // without its required fields; previews that can't be read.
  protocol::Templates templates;
  templates.set_id(1);
  templates.set_version(1);
  auto add = [&](int id, int parent, const char* name) {
    auto* t = templates.add_hfurnishingstemplates();
    t->set_id(id);
    t->set_name(name);
    t->mutable_scale()->set_x(1);
    t->mutable_scale()->set_y(1);
    t->mutable_scale()->set_z(1);
    t->set_reversed(false);
    t->set_dimension("1x1x1");
    t->set_heightfromground(0);
    t->set_parent_id(parent);
  };
  add(4, 999, "Gone");
  add(7, 20, "Chair");
  // This entry lacks required fields, so the partial serializer is used to write it anyway.
  templates.add_hfurnishingstemplates()->set_name("Broken");
  auto& defaults = UserDefaultManager::sharedInstance();
  defaults.setObject(platform::Data{templates.SerializePartialAsString()}, settings::kFurnishingTemplates);
  defaults.setObject(platform::Data{"not an archive"}, settings::kFurnishingTemplatesPreview);

  FurnishingTemplate store;
  testing::internal::CaptureStderr();
  store.load_templates(catalogue);
  const std::string log = testing::internal::GetCapturedStderr();
  // Both faults are logged, and neither stops the rest of the load.
  EXPECT_NE(log.find("FurnishingTemplatesPreview unreadable"), std::string::npos) << log;
  EXPECT_NE(log.find("FurnishingTemplates damaged"), std::string::npos) << log;
  ASSERT_EQ(store.templates()->hfurnishingstemplates_size(), 2);
  EXPECT_EQ(store.templates()->hfurnishingstemplates(0).name(), "Gone");  // kept...
  ASSERT_EQ(listed(0).size(), 1u);                                        // ...not listed
  EXPECT_EQ(listed(0)[0]->name, "Chair");
  // "Gone" keeps id 0, so Chair, stored as 7, is renumbered to 1.
  EXPECT_EQ(listed(0)[0]->parent_id, 1u);
  EXPECT_EQ(store.template_preview(0), nullptr);

  // Its look can't be applied without the parent record.
  HFurnishing* table = place(21);
  testing::internal::CaptureStderr();
  // Template 0 is "Gone", whose parent 999 isn't in the catalogue, so nothing is applied.
  store.apply_template(*table, 0, catalogue);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(table->record(), record(21));

  // Still saved with the others.
  store.save_templates();
  EXPECT_EQ(storedTemplates().hfurnishingstemplates_size(), 2);

  // Bytes that are no message at all: an empty store.
  defaults.setObject(platform::Data{"\xff\xff\xff"}, settings::kFurnishingTemplates);
  FurnishingTemplate garbage;
  testing::internal::CaptureStderr();
  garbage.load_templates(catalogue);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(garbage.templates()->hfurnishingstemplates_size(), 0);
  EXPECT_EQ(garbage.templates()->id(), 1);
  EXPECT_EQ(garbage.templates()->version(), 1);
}

TEST_F(FurnishingTemplateTest, AStoreThatIsNotLoadedRefusesWork) {
  FurnishingTemplate store;
  HFurnishing* chair = place(20);
  testing::internal::CaptureStderr();
  // Before loading, add_template fails and the other calls only log. Nothing reaches the settings,
  // and lookups give the unit scale and no preview.
  EXPECT_FALSE(store.add_template(*chair, catalogue, nullptr));
  store.apply_template(*chair, 0, catalogue);
  Object3DMetaData templateRecord = *record(20);
  templateRecord.is_template = true;
  store.remove_template(catalogue, templateRecord);
  store.save_templates();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "FurnishingTemplates not loaded\nFurnishingTemplates not loaded\nFurnishingTemplates not loaded\n");
  EXPECT_FALSE(UserDefaultManager::sharedInstance().dataForKey(settings::kFurnishingTemplates));
  EXPECT_EQ(store.template_scale(0), glm::vec3(1));
  EXPECT_EQ(store.template_preview(0), nullptr);

  store.load_templates(catalogue);
  testing::internal::CaptureStderr();
  // A second load is refused with a log line and leaves the loaded store as it is.
  store.load_templates(catalogue);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "FurnishingTemplates allready loaded\n");

  // A record that is not a template removes nothing.
  ASSERT_TRUE(store.add_template(*chair, catalogue, nullptr));
  // The chair's own record is not a template, so nothing is removed.
  store.remove_template(catalogue, *record(20));
  EXPECT_EQ(store.templates()->hfurnishingstemplates_size(), 1);
}

}  // namespace
