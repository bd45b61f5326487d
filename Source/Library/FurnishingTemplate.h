#pragma once
// The favourite furnishings: templates (a catalogue object with its scale,
// mirror flag, materials and height, and an opening's side) kept in the
// settings under "FurnishingTemplates" with one preview image each under
// "FurnishingTemplatesPreview". Each template is listed at the front of its
// catalogue category as a record of its own. Main thread only.
#include <cstdint>
#include <glm/vec3.hpp>
#include <map>
#include <memory>

#include "Library/PlanMetaData.h"

namespace protocol {
class Templates;
class HFurnishingTemplate;
}  // namespace protocol
namespace vault {
class HFurnishing;
}
class Object3DCollector;
struct Object3DMetaData;

class FurnishingTemplate {
 public:
  FurnishingTemplate();
  ~FurnishingTemplate();
  FurnishingTemplate(const FurnishingTemplate&) = delete;
  FurnishingTemplate& operator=(const FurnishingTemplate&) = delete;

  // Reads both settings once, numbers the templates 0, 1, 2 ... in list order
  // (their previews follow them) and lists their records in the catalogue.
  void load_templates(Object3DCollector& collector);
  // Makes a template of a placed furnishing or opening and saves. False when
  // the store is not loaded.
  bool add_template(vault::HFurnishing& furnishing, Object3DCollector& collector,
                    const ImagePtr& preview);
  // The catalogue record of a template, built on its parent's record; null
  // when the catalogue has no such parent (the template is kept, not shown).
  std::unique_ptr<Object3DMetaData> make_catalogue_record(const protocol::HFurnishingTemplate& item,
                                                          const Object3DCollector& collector) const;
  void save_templates();
  // Gives the furnishing the template's scale, mirror flag, orientation,
  // materials, and its parent's record and name.
  void apply_template(vault::HFurnishing& furnishing, std::int64_t template_id,
                      Object3DCollector& collector);
  // Deletes the template of a template record, its preview and the record.
  void remove_template(Object3DCollector& collector, const Object3DMetaData& record);
  ImagePtr template_preview(std::int64_t template_id) const;
  // (1, 1, 1) when no template has that id.
  glm::vec3 template_scale(std::int64_t template_id) const;

  bool is_loaded() const { return m_templates != nullptr; }
  // The message, null until loaded.
  const protocol::Templates* templates() const { return m_templates.get(); }
  std::uint64_t next_id() const { return m_next_id; }

 private:
  const protocol::HFurnishingTemplate* find(std::int64_t template_id) const;

  std::unique_ptr<protocol::Templates> m_templates;
  std::map<std::int64_t, ImagePtr> m_previews;
  std::uint64_t m_next_id = 0;
};
