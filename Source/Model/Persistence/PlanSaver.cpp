#include "Model/Persistence/PlanSaver.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/LandSurveyor.h"

namespace vault {

namespace {

constexpr int kPlanVersion = 2;

template <class Message>
void save_materials(const MaterialList& materials, Message& message) {
  for (const auto& [id, diffuse_map] : materials) {
    protocol::HMaterial* material = message.add_hmaterials();
    material->set_id(id);
    material->set_diffuse_map(diffuse_map);
  }
}

void save_point(const HPoint& point, protocol::HPoint& message) {
  message.set_id(point.id());
  message.mutable_point()->set_x(point.position().x);
  message.mutable_point()->set_y(point.position().y);
}

void save_vec3(const glm::vec3& v, protocol::vec3& message) {
  message.set_x(v.x);
  message.set_y(v.y);
  message.set_z(v.z);
}

class WallIndex {
 public:
  explicit WallIndex(const LandSurveyor& surveyor) {
    const auto& walls = surveyor.walls();
    m_index.reserve(walls.size());
    for (std::size_t i = 0; i < walls.size(); ++i)
      m_index.emplace(walls[i].get(), static_cast<int>(i));
  }
  int operator()(const HWall* wall) const {
    const auto it = m_index.find(wall);
    return it == m_index.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<const HWall*, int> m_index;
};

void save_hwalls(const LandSurveyor& surveyor, protocol::Plan& plan) {
  for (const auto& wall : surveyor.walls()) {
    protocol::HWall* message = plan.add_hwalls();
    message->set_id(wall->numeric_id());
    save_point(*wall->front_point(), *message->mutable_front_hpoint());
    save_point(*wall->back_point(), *message->mutable_back_hpoint());
    message->set_is_visible(wall->is_visible());
    message->set_width(wall->width());
    message->set_height(wall->height());
    save_materials(wall->materials(), *message);
  }
}

void save_hrooms(const LandSurveyor& surveyor, const WallIndex& index, protocol::Plan& plan) {
  for (const auto& room : surveyor.rooms()) {
    protocol::HRoom* message = plan.add_hrooms();
    message->set_id(room->numeric_id());
    message->set_name(room->name());
    for (const HWall* wall : room->wall_loop()) message->add_connected_hwalls(index(wall));
    save_materials(room->materials(), *message);
  }
}

void save_hfurnishings(const LandSurveyor& surveyor, protocol::Plan& plan) {
  for (const auto& furnishing : surveyor.furnishings()) {
    protocol::HFurnishing* message = plan.add_hfurnishings();
    // The schema's id is 32 bits wide; a loaded id comes back unchanged.
    message->set_id(static_cast<std::int32_t>(furnishing->catalogue_id()));
    message->set_name(furnishing->id());
    save_vec3(furnishing->position(), *message->mutable_position());
    message->set_angle(furnishing->angle());
    save_vec3(furnishing->scale(), *message->mutable_scale());
    message->set_reversed(furnishing->is_reversed());
    save_materials(furnishing->materials(), *message);
  }
}

void save_hopenings(const LandSurveyor& surveyor, const WallIndex& index, protocol::Plan& plan) {
  // By identifier rather than by creation, so that an opening rebuilt by an
  // undo step is written where it was before.
  std::vector<const HOpening*> openings(surveyor.openings().begin(), surveyor.openings().end());
  std::sort(openings.begin(), openings.end(), [](const HOpening* a, const HOpening* b) {
    if (a->numeric_id() != b->numeric_id()) return a->numeric_id() < b->numeric_id();
    return a->id() < b->id();
  });
  for (const HOpening* opening : openings) {
    protocol::HOpening* message = plan.add_hopenings();
    message->set_id(static_cast<std::int32_t>(opening->catalogue_id()));
    message->set_name(opening->id());
    save_vec3(opening->position(), *message->mutable_position());
    save_vec3(opening->scale(), *message->mutable_scale());
    message->set_orientation(opening->orientation());
    message->set_is_reversed(opening->is_reversed());
    message->set_on_wall_id(index(opening->wall()));
    save_materials(opening->materials(), *message);
  }
}

}  // namespace

void PlanSaver::save(protocol::Plan& plan) const {
  const LandSurveyor& surveyor = *m_surveyor;
  plan.clear_hwalls();
  plan.clear_hpoints();
  plan.clear_hrooms();
  plan.clear_hfurnishings();
  plan.clear_hopenings();
  plan.set_version(kPlanVersion);
  plan.set_default_hwall_height(surveyor.default_wall_height());

  const WallIndex index(surveyor);
  save_hwalls(surveyor, plan);
  save_hrooms(surveyor, index, plan);
  save_hfurnishings(surveyor, plan);
  save_hopenings(surveyor, index, plan);
}

}  // namespace vault
