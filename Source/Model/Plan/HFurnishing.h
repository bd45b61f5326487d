#pragma once
// A catalogue object placed on the plan, and the opening (door, window) that
// sits in a wall. The shape comes from the scene node's model; the plan keeps
// its footprint and four magnet points at the footprint's corners.
#include <array>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Model/Bridges/PlanNodes.h"
#include "Model/Identity/Selection.h"
#include "Model/Persistence/SavedForm.h"
#include "Model/Plan/HObject.h"

class HFurnishingGraphics;
struct Object3DMetaData;

namespace vault {

class HWall;
class HOpening;
class MagnetPoint;

// The openings of a plan, in creation order. Its version changes whenever
// an opening comes or goes.
class OpeningRegistry {
 public:
  using Set = std::set<HOpening*, BySerial>;
  using const_iterator = Set::const_iterator;

  OpeningRegistry() = default;
  OpeningRegistry(const OpeningRegistry&) = delete;
  OpeningRegistry& operator=(const OpeningRegistry&) = delete;

  void insert(HOpening* opening);
  void erase(HOpening* opening);
  std::size_t count(HOpening* opening) const;
  // Openings told of a change are added to the list from now on.
  void report_changes_to(std::vector<const HOpening*>* changed) { m_changed = changed; }
  void changed(const HOpening* opening) {
    if (m_changed) m_changed->push_back(opening);
  }
  const_iterator begin() const { return m_set.begin(); }
  const_iterator end() const { return m_set.end(); }
  auto rbegin() const { return m_set.rbegin(); }
  auto rend() const { return m_set.rend(); }
  std::size_t size() const { return m_set.size(); }
  bool empty() const { return m_set.empty(); }
  std::uint64_t version() const { return m_version; }

 private:
  Set m_set;
  std::uint64_t m_version = 0;
  std::vector<const HOpening*>* m_changed = nullptr;
};

class HFurnishing : public Selection, public HObject {
 public:
  // One axis of the model box: the scaled size, the unscaled extent and the
  // box minimum.
  struct AxisSize {
    float size = 0.0f;
    float extent = 0.0f;
    float minimum = 0.0f;
  };

  static constexpr float kMinimumScale = 0.1f;

  // tag_or_id: "FURNISHING" for a new furnishing, or the saved identifier.
  HFurnishing(const Object3DMetaData* record, UniqueIDFactory& factory,
              const std::string& tag_or_id);
  ~HFurnishing() override;

  void print_debug() override {}
  void dump(std::ostream& out) override;
  virtual bool set_position(const glm::vec3& position);
  virtual bool place_on_wall(const glm::vec3& position, HWall* wall);
  virtual bool set_scale(const glm::vec3& scale);
  virtual void reset_scale();
  virtual void set_visible(bool visible);
  virtual bool is_opening() const { return false; }
  void add_magnet_layer(int layer) override;
  void remove_magnet_layer(int layer) override;

  void translate(const glm::vec3& delta);
  void set_angle(float degrees);
  bool is_visible() const;
  void set_reversed(bool reversed);
  bool is_reversed() const { return m_reversed; }
  std::array<glm::vec2, 4> magnet_positions() const;

  const glm::vec3& position() const { return m_position; }
  glm::vec2 plan_position() const { return {m_position.x, m_position.y}; }
  float angle() const { return m_angle; }
  const glm::vec3& scale() const { return m_scale; }
  // The record's id; without a record, the id the furnishing was saved with,
  // so that a plan written again keeps what the catalogue lacks.
  std::uint64_t catalogue_id() const;
  void set_catalogue_id(std::uint64_t id);
  std::uint32_t category_id() const;
  float height_from_ground() const;
  const Object3DMetaData* record() const { return m_record; }
  const std::vector<glm::vec3>& footprint() const { return m_footprint; }

  glm::vec3 extent() const;
  float width() const { return axis_size(0).size; }
  float depth() const { return axis_size(1).size; }
  float height() const { return axis_size(2).size; }
  // Axis 0 model x (width), 1 model y (depth), 2 vertical (height).
  AxisSize axis_size(int axis) const;

  void set_metadata(const Object3DMetaData* record);
  void set_material(const MaterialList& materials);
  MaterialList materials() const;
  // The node's count of its materials changes; 0 when it keeps none (the
  // furnishing's revision then says when they changed).
  std::uint64_t materials_revision() const;
  HFurnishingGraphics* graphics() const { return m_graphics.get(); }
  // The plan saver's record of what it last wrote for this object.
  FurnishingForm& saved_form() const { return m_saved_form; }
  const std::array<std::unique_ptr<MagnetPoint>, 4>& magnets() const { return m_magnets; }

 protected:
  // Footprint from the node, then the magnets on its corners.
  void refresh_footprint();
  void update_magnets();
  // Whole identifiers are checked against this tag.
  HFurnishing(const Object3DMetaData* record, UniqueIDFactory& factory,
              const std::string& tag_or_id, std::string_view kind);

  std::unique_ptr<HFurnishingGraphics> m_graphics;
  const Object3DMetaData* m_record;
  std::uint64_t m_catalogue_id = 0;
  std::vector<glm::vec3> m_footprint;
  glm::vec3 m_position{0.0f};
  float m_angle = 0.0f;
  glm::vec3 m_scale{1.0f};
  bool m_reversed = false;
  std::array<std::unique_ptr<MagnetPoint>, 4> m_magnets;
  mutable FurnishingForm m_saved_form;
};

// Whether an opening can stand at a place on a wall, and if not, why.
enum class OpeningFit {
  Fits,
  NoWall,
  // The wall is not longer than the opening is wide.
  WallTooShort,
  // It would run past an end of the wall or into another of its openings.
  NoRoom,
};

class HOpening : public HFurnishing {
 public:
  // Not yet in the wall's list: the creator hands it to HWall::add_opening and
  // then places it.
  HOpening(const Object3DMetaData* record, HWall* wall, OpeningRegistry* registry,
           const glm::vec3& scale, UniqueIDFactory& factory, const std::string& tag_or_id);
  ~HOpening() override;

  // Refused unless fit_on says it fits there.
  bool place_on_wall(const glm::vec3& position, HWall* wall) override;
  // Whether the opening, as wide as it is now, fits on the wall centred at
  // the position's distance from the wall's front point.
  OpeningFit fit_on(const glm::vec3& position, const HWall* wall) const;
  // A saved place on its wall, as it was saved: a plan rebuilt is not a drop,
  // so one a drop there would refuse stays too, in another opening's span
  // or past an end of the wall by a rounding. Only a place past an end and
  // off the axis is put on it, inside the wall.
  void restore_at(const glm::vec3& position);
  bool set_scale(const glm::vec3& scale) override;
  void reset_scale() override;
  void set_visible(bool visible) override;
  bool is_opening() const override { return true; }

  HWall* wall() const { return m_wall; }
  void on_revised() override;
  void attach_to(HWall& wall);
  bool refit();
  void fit(const glm::vec3& p);
  glm::vec3 point_at(float distance) const;
  // Where the opening sits on its wall's axis.
  glm::vec3 axis_point() const { return point_at(m_offset); }
  // Where a refit puts it: its own position while that is the axis point
  // but for rounding, else the axis point.
  glm::vec3 standing_point() const;
  void set_orientation(bool orientation);
  bool orientation() const { return m_orientation; }
  float offset() const { return m_offset; }
  // Moves the plan position without any update (hand-over between walls).
  void set_plan_position(const glm::vec2& p);
  // The offset of where it stands on the axis, measured from another front
  // on the same line; the next refit puts it there.
  void measure_from(const glm::vec2& front);

 private:
  HWall* m_wall;
  bool m_orientation = false;
  OpeningRegistry* m_registry;
  float m_offset = 0.0f;

  // fit_on leaving the wall's other openings aside.
  OpeningFit fit_within(const glm::vec3& position, const HWall* wall) const;
  // Stands at the position on the wall, unchecked.
  void stand_at(const glm::vec3& position, HWall& wall);
};

}  // namespace vault
