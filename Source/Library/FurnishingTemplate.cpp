/*
 * Keeps the favourite-furnishing templates as one protocol message plus a map of preview images
 * keyed by template id, and both are read from and written back to the user settings.
 * load_templates must run first and only once; until then the other changes log "not loaded" or do
 * nothing. Adding a template, or removing a template record, rewrites both settings. Each template
 * reaches the catalogue as a record that make_catalogue_record builds on its parent object's
 * record, with the template id stored in that record's parent_id.
 */
#include "Library/FurnishingTemplate.h"

#include <cmath>
#include <iostream>
#include <string>
#include <utility>

#include "GeneratedInterface/Templates.pb.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Platform/document/ArchivedImage.h"
#include "Platform/foundation/KeyedArchive.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Serialization/Codec.h"

namespace {

using platform::ArchiveValue;

void notLoaded() { std::cerr << "FurnishingTemplates not loaded" << std::endl; }

// Whole centimetres of a size in metres, halves away from zero.
long centimetres(float metres) {
  // Values that aren't finite or lie beyond 1e9 cm give 0, so lround only sees values it can
  // return. For example, 1.234 m gives 123.4, which rounds to 123.
  const float value = metres * 100.0f;
  if (!std::isfinite(value) || std::fabs(value) > 1e9f) return 0;
  return std::lround(value);
}

// A missing setting gives an empty map. An unreadable archive, or one that isn't a dictionary, is
// logged and also gives an empty map. Entries with a non-integer key or no image are skipped.
std::map<std::int64_t, ImagePtr> readPreviews() {
  std::map<std::int64_t, ImagePtr> previews;
  auto data = UserDefaultManager::sharedInstance().dataForKey(settings::kFurnishingTemplatesPreview);
  if (!data) return previews;
  // The image class is registered and added to the allowed classes so that the unarchiver accepts
  // the stored images.
  platform::ArchivedImage::registerClass();
  std::string error;
  auto root = platform::KeyedUnarchiver::unarchivedObject(
      data->bytes, platform::withFoundationClasses({platform::ArchivedImage::kClassName}), "root", &error);
  const ArchiveValue::Dictionary* dictionary = root ? root->asDictionary() : nullptr;
  if (!dictionary) {
    std::cerr << "FurnishingTemplatesPreview unreadable: " << (root ? "not a dictionary" : error)
              << std::endl;
    return previews;
  }
  for (const auto& [key, value] : dictionary->entries) {
    const std::int64_t* id = key.asInteger();
    auto image = value.as<platform::ArchivedImage>();
    if (id && image && image->image()) previews[*id] = image->image();
  }
  return previews;
}

}  // namespace

FurnishingTemplate::FurnishingTemplate() = default;

FurnishingTemplate::~FurnishingTemplate() = default;

// Linear search by id; null before loading or when no template has that id.
const protocol::HFurnishingTemplate* FurnishingTemplate::find(std::int64_t template_id) const {
  if (!m_templates) return nullptr;
  for (const auto& item : m_templates->hfurnishingstemplates()) {
    if (item.id() == template_id) return &item;
  }
  return nullptr;
}

void FurnishingTemplate::load_templates(Object3DCollector& collector) {
  // A second call only logs, so the templates are never listed twice in the catalogue.
  if (m_templates) {
    std::cerr << "FurnishingTemplates allready loaded" << std::endl;
    return;
  }
  // The message is created before the settings are read, so the store counts as loaded even when
  // nothing is stored or the data is damaged.
  m_templates = std::make_unique<protocol::Templates>();
  std::map<std::int64_t, ImagePtr> stored_previews = readPreviews();

  auto data = UserDefaultManager::sharedInstance().dataForKey(settings::kFurnishingTemplates);
  // Nothing stored: an empty set with id and version 1 is used, and any stored previews are kept
  // under their stored ids.
  if (!data) {
    m_templates->set_id(1);
    m_templates->set_version(1);
    m_previews = std::move(stored_previews);
    return;
  }
  if (!serialization::parse(*m_templates, data->bytes)) {
    // Keep the templates that were read whole; the rest can't be listed or
    // applied.
    std::cerr << "FurnishingTemplates damaged: keeping the complete templates" << std::endl;
    if (!m_templates->has_id()) m_templates->set_id(1);
    if (!m_templates->has_version()) m_templates->set_version(1);
    auto* items = m_templates->mutable_hfurnishingstemplates();
    // Walks backward so that deleting an entry doesn't shift the ones still to be checked.
    for (int i = items->size() - 1; i >= 0; --i) {
      if (!items->Get(i).IsInitialized()) items->DeleteSubrange(i, 1);
    }
  }

  // Number again from 0; each preview goes with its template, whatever ids
  // were stored, and previews of no template are dropped.
  m_next_id = 0;
  m_previews.clear();
  for (auto& item : *m_templates->mutable_hfurnishingstemplates()) {
    const std::int64_t old_id = item.id();
    // The first template gets 0, the second 1, and so on. For example, stored ids 7 and 3 become 0
    // and 1, and a preview stored under 3 moves to 1.
    const auto new_id = static_cast<std::int64_t>(m_next_id++);
    item.set_id(static_cast<std::int32_t>(new_id));
    if (auto found = stored_previews.find(old_id); found != stored_previews.end()) {
      m_previews[new_id] = found->second;
    }
    // A template whose parent object isn't in the catalogue stays in the message, and is saved
    // with it, but gets no record.
    if (auto record = make_catalogue_record(item, collector)) {
      collector.add_template_record(std::move(record));
    } else {
      std::cerr << "FurnishingTemplates: no catalogue object " << item.parent_id()
                << " for the template " << item.name() << ", not listed" << std::endl;
    }
  }
}

bool FurnishingTemplate::add_template(vault::HFurnishing& furnishing, Object3DCollector& collector,
                                      const ImagePtr& preview) {
  if (!m_templates) {
    notLoaded();
    return false;
  }
  protocol::HFurnishingTemplate* item = m_templates->add_hfurnishingstemplates();
  // Continues the counter that load_templates left off at, so the new id follows the last loaded
  // one.
  const auto id = static_cast<std::int64_t>(m_next_id++);
  item->set_id(static_cast<std::int32_t>(id));
  const vault::HFurnishing& placed = furnishing;
  item->set_name(placed.name());
  protocol::vec3* scale = item->mutable_scale();
  scale->set_x(placed.scale().x);
  scale->set_y(placed.scale().y);
  scale->set_z(placed.scale().z);
  // Each material id is stored with its texture as the diffuse map.
  for (const auto& [material, texture] : placed.materials()) {
    protocol::HMaterial* entry = item->add_hmaterials();
    entry->set_id(material);
    entry->set_diffuse_map(texture);
  }
  item->set_heightfromground(placed.position().z);
  item->set_reversed(placed.is_reversed());
  // Only openings carry an orientation; for other furnishings it stays unset.
  if (const auto* opening = dynamic_cast<const vault::HOpening*>(&placed)) {
    item->set_orientation(opening->orientation());
  }
  // The dimension text is width x depth x height in whole centimetres. For example, 0.8, 0.6 and
  // 2.1 m give "80x60x210".
  item->set_dimension(std::to_string(centimetres(placed.width())) + "x" +
                      std::to_string(centimetres(placed.depth())) + "x" +
                      std::to_string(centimetres(placed.height())));
  item->set_parent_id(static_cast<std::int32_t>(placed.catalogue_id()));

  // The template is kept and saved even when no record can be made for its parent.
  if (auto record = make_catalogue_record(*item, collector)) collector.add_template_record(std::move(record));
  if (preview) m_previews[id] = preview;
  save_templates();
  return true;
}

std::unique_ptr<Object3DMetaData> FurnishingTemplate::make_catalogue_record(
    const protocol::HFurnishingTemplate& item, const Object3DCollector& collector) const {
  // A negative parent id can't name a catalogue object, so it is refused before the unsigned cast.
  if (item.parent_id() < 0) return nullptr;
  const Object3DMetaData* parent = collector.find_by_id(static_cast<std::uint64_t>(item.parent_id()));
  if (!parent) return nullptr;
  // The record copies the parent's file, category and picking fields, but takes its name, size
  // text and height from the template. Its parent_id carries the template id, which
  // remove_template reads back.
  auto record = std::make_unique<Object3DMetaData>();
  record->id = parent->id;
  record->object_file = parent->object_file;
  record->preview_file = parent->preview_file;
  record->category = parent->category;
  record->is_opening = parent->is_opening;
  record->invisible = parent->invisible;
  record->pick_with_box = parent->pick_with_box;
  record->leaves = parent->leaves;
  record->name = item.name();
  record->size_text = item.dimension();
  record->height_from_ground = item.heightfromground();
  record->is_template = true;
  record->parent_id = static_cast<std::uint64_t>(item.id());
  return record;
}

void FurnishingTemplate::save_templates() {
  if (!m_templates) return;
  auto& settings = UserDefaultManager::sharedInstance();
  // Both settings are rewritten whole on each save. Preview keys are written as integers, which
  // readPreviews reads back with asInteger.
  settings.setObject(platform::Data{serialization::serialize(*m_templates)}, settings::kFurnishingTemplates);
  ArchiveValue::Dictionary previews;
  for (const auto& [id, image] : m_previews) {
    previews.entries.emplace_back(ArchiveValue(static_cast<long long>(id)),
                                  ArchiveValue(std::make_shared<platform::ArchivedImage>(image)));
  }
  settings.setObject(platform::Data{platform::KeyedArchiver::archivedData(std::move(previews))},
                     settings::kFurnishingTemplatesPreview);
}

void FurnishingTemplate::apply_template(vault::HFurnishing& furnishing, std::int64_t template_id,
                                        Object3DCollector& collector) {
  if (!m_templates) {
    notLoaded();
    return;
  }
  const protocol::HFurnishingTemplate* item = find(template_id);
  if (!item) return;
  // Uses the same negative-id guard as make_catalogue_record. When the parent is missing, the
  // furnishing is left untouched.
  const Object3DMetaData* parent =
      item->parent_id() < 0 ? nullptr : collector.find_by_id(static_cast<std::uint64_t>(item->parent_id()));
  if (!parent) {
    // Without its catalogue object the template can't give a whole look.
    std::cerr << "FurnishingTemplates: no catalogue object " << item->parent_id()
              << " for the template " << item->name() << std::endl;
    return;
  }
  furnishing.set_scale(glm::vec3(item->scale().x(), item->scale().y(), item->scale().z()));
  furnishing.set_reversed(item->reversed());
  if (auto* opening = dynamic_cast<vault::HOpening*>(&furnishing)) opening->set_orientation(item->orientation());
  MaterialList materials;
  for (const auto& material : item->hmaterials()) {
    // A material stored without a diffuse map gets an empty texture name.
    materials.emplace_back(material.id(), material.has_diffuse_map() ? material.diffuse_map() : std::string());
  }
  furnishing.set_material(materials);
  // The furnishing takes its parent's record and name, not the template's own name.
  furnishing.set_metadata(parent);
  furnishing.set_name(parent->name);
}

void FurnishingTemplate::remove_template(Object3DCollector& collector, const Object3DMetaData& record) {
  if (!m_templates) {
    notLoaded();
    return;
  }
  // Records not made from a template are left alone, and nothing is saved.
  if (!record.is_template) return;
  // The id is copied out first because removing the record from the collector may destroy it.
  const auto template_id = static_cast<std::int64_t>(record.parent_id);
  auto* items = m_templates->mutable_hfurnishingstemplates();
  // Only the first match is removed; ids given by load and add come from one counter and don't
  // repeat.
  for (int i = 0; i < items->size(); ++i) {
    if (items->Get(i).id() == template_id) {
      items->DeleteSubrange(i, 1);
      break;
    }
  }
  m_previews.erase(template_id);
  // This may destroy `record`.
  collector.remove_template_record(record);
  save_templates();
}

ImagePtr FurnishingTemplate::template_preview(std::int64_t template_id) const {
  auto found = m_previews.find(template_id);
  return found == m_previews.end() ? nullptr : found->second;
}

glm::vec3 FurnishingTemplate::template_scale(std::int64_t template_id) const {
  const protocol::HFurnishingTemplate* item = find(template_id);
  if (!item) return glm::vec3(1.0f);
  return glm::vec3(item->scale().x(), item->scale().y(), item->scale().z());
}
