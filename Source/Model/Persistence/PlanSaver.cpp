#include "Model/Persistence/PlanSaver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Persistence/SavedForm.h"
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

void fill_wall(const HWall& wall, const MaterialList& materials, protocol::HWall& message) {
  message.set_id(wall.numeric_id());
  save_point(*wall.front_point(), *message.mutable_front_hpoint());
  save_point(*wall.back_point(), *message.mutable_back_hpoint());
  message.set_is_visible(wall.is_visible());
  message.set_width(wall.width());
  message.set_height(wall.height());
  save_materials(materials, message);
}

template <class Index>
void fill_room(const HRoom& room, const MaterialList& materials, const Index& index,
               protocol::HRoom& message) {
  message.set_id(room.numeric_id());
  message.set_name(room.name());
  for (const HWall* wall : room.wall_loop()) message.add_connected_hwalls(index(wall));
  save_materials(materials, message);
}

void fill_furnishing(const HFurnishing& furnishing, protocol::HFurnishing& message) {
  // The schema's id is 32 bits wide; a loaded id comes back unchanged.
  message.set_id(static_cast<std::int32_t>(furnishing.catalogue_id()));
  message.set_name(furnishing.id());
  save_vec3(furnishing.position(), *message.mutable_position());
  message.set_angle(furnishing.angle());
  save_vec3(furnishing.scale(), *message.mutable_scale());
  message.set_reversed(furnishing.is_reversed());
  save_materials(furnishing.materials(), message);
}

void fill_opening(const HOpening& opening, int wall_index, protocol::HOpening& message) {
  message.set_id(static_cast<std::int32_t>(opening.catalogue_id()));
  message.set_name(opening.id());
  save_vec3(opening.position(), *message.mutable_position());
  save_vec3(opening.scale(), *message.mutable_scale());
  message.set_orientation(opening.orientation());
  message.set_is_reversed(opening.is_reversed());
  message.set_on_wall_id(wall_index);
  save_materials(opening.materials(), message);
}

// By identifier rather than by creation, so that an opening rebuilt by an
// undo step is written where it was before.
std::vector<const HOpening*> openings_in_order(const LandSurveyor& surveyor) {
  std::vector<const HOpening*> openings(surveyor.openings().begin(), surveyor.openings().end());
  std::sort(openings.begin(), openings.end(), [](const HOpening* a, const HOpening* b) {
    if (a->numeric_id() != b->numeric_id()) return a->numeric_id() < b->numeric_id();
    return a->id() < b->id();
  });
  return openings;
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

// ---- Wire format of the snapshot's top level ----

enum WireType : std::uint32_t { kVarint = 0, kLengthDelimited = 2, kFixed32 = 5 };

void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void put_tag(std::string& out, std::uint32_t field, WireType type) {
  put_varint(out, (field << 3) | type);
}

void put_message(std::string& out, std::uint32_t field, const std::string& bytes) {
  put_tag(out, field, kLengthDelimited);
  put_varint(out, bytes.size());
  out += bytes;
}

void put_float(std::string& out, std::uint32_t field, float value) {
  put_tag(out, field, kFixed32);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(bits >> shift));
}

// Field numbers of protocol::Plan.
constexpr std::uint32_t kVersionField = 2;
constexpr std::uint32_t kRoomsField = 5;
constexpr std::uint32_t kWallsField = 6;
constexpr std::uint32_t kFurnishingsField = 8;
constexpr std::uint32_t kOpeningsField = 9;
constexpr std::uint32_t kDefaultHeightField = 10;

// Bit for bit: -0 and 0 are written differently.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(const glm::vec2& a, const glm::vec2& b) {
  return same_bits(a.x, b.x) && same_bits(a.y, b.y);
}

std::uint64_t next_pass() {
  static std::atomic<std::uint64_t> pass{0};
  return ++pass;
}

// The wall's form, written afresh when a saved value changed.
const WallForm& refreshed(const HWall& wall) {
  WallForm& form = wall.saved_form();
  const HPoint& front = *wall.front_point();
  const HPoint& back = *wall.back_point();
  MaterialList materials = wall.materials();
  if (!form.bytes.empty() && form.id == wall.id() && form.front_id == front.id() &&
      form.back_id == back.id() && same_bits(form.front, front.position()) &&
      same_bits(form.back, back.position()) && form.visible == wall.is_visible() &&
      same_bits(form.width, wall.width()) && same_bits(form.height, wall.height()) &&
      form.materials == materials)
    return form;
  protocol::HWall message;
  fill_wall(wall, materials, message);
  message.SerializePartialToString(&form.bytes);
  form.id = wall.id();
  form.front_id = front.id();
  form.back_id = back.id();
  form.front = front.position();
  form.back = back.position();
  form.visible = wall.is_visible();
  form.width = wall.width();
  form.height = wall.height();
  form.materials = std::move(materials);
  return form;
}

template <class Index>
const RoomForm& refreshed(const HRoom& room, const Index& index) {
  RoomForm& form = room.saved_form();
  MaterialList materials = room.materials();
  const auto& loop = room.wall_loop();
  bool same = !form.bytes.empty() && form.id == room.id() && form.name == room.name() &&
              form.walls.size() == loop.size() && form.materials == materials;
  for (std::size_t i = 0; same && i < loop.size(); ++i) same = form.walls[i] == index(loop[i]);
  if (same) return form;
  protocol::HRoom message;
  fill_room(room, materials, index, message);
  message.SerializePartialToString(&form.bytes);
  form.id = room.id();
  form.name = room.name();
  form.walls.assign(message.connected_hwalls().begin(), message.connected_hwalls().end());
  form.materials = std::move(materials);
  return form;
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
  for (const auto& wall : surveyor.walls()) fill_wall(*wall, wall->materials(), *plan.add_hwalls());
  for (const auto& room : surveyor.rooms())
    fill_room(*room, room->materials(), index, *plan.add_hrooms());
  for (const auto& furnishing : surveyor.furnishings())
    fill_furnishing(*furnishing, *plan.add_hfurnishings());
  for (const HOpening* opening : openings_in_order(surveyor))
    fill_opening(*opening, index(opening->wall()), *plan.add_hopenings());
}

void PlanSaver::save_bytes(std::string& out) const {
  const LandSurveyor& surveyor = *m_surveyor;
  const std::uint64_t pass = next_pass();
  std::size_t size = 16;
  const auto& walls = surveyor.walls();
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const WallForm& form = refreshed(*walls[i]);
    WallForm& placed = walls[i]->saved_form();
    placed.index = static_cast<int>(i);
    placed.pass = pass;
    size += form.bytes.size() + 3;
  }
  // Walls placed by this pass have their index; any other wall is not in the
  // plan's list.
  auto index = [pass](const HWall* wall) {
    if (!wall) return -1;
    const WallForm& form = wall->saved_form();
    return form.pass == pass ? form.index : -1;
  };

  std::vector<const std::string*> rooms;
  rooms.reserve(surveyor.rooms().size());
  for (const auto& room : surveyor.rooms()) {
    rooms.push_back(&refreshed(*room, index).bytes);
    size += rooms.back()->size() + 3;
  }

  out.clear();
  out.reserve(size);
  // The fields in number order, as the message serializes them.
  put_tag(out, kVersionField, kVarint);
  put_varint(out, kPlanVersion);
  for (const std::string* room : rooms) put_message(out, kRoomsField, *room);
  for (const auto& wall : walls) put_message(out, kWallsField, wall->saved_form().bytes);
  std::string bytes;
  for (const auto& furnishing : surveyor.furnishings()) {
    protocol::HFurnishing message;
    fill_furnishing(*furnishing, message);
    message.SerializePartialToString(&bytes);
    put_message(out, kFurnishingsField, bytes);
  }
  for (const HOpening* opening : openings_in_order(surveyor)) {
    protocol::HOpening message;
    fill_opening(*opening, index(opening->wall()), message);
    message.SerializePartialToString(&bytes);
    put_message(out, kOpeningsField, bytes);
  }
  put_float(out, kDefaultHeightField, surveyor.default_wall_height());
}

}  // namespace vault
