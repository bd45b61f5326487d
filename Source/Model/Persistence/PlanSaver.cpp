#include "Model/Persistence/PlanSaver.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Bridges/HRoomGraphics.h"
#include "Model/Bridges/HWallGraphics.h"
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

// ---- Wire format (what the messages serialize to) ----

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

std::size_t varint_size(std::uint64_t value) {
  std::size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

// An int32 field: negative numbers take ten bytes, as sign-extended 64-bit.
void put_int32(std::string& out, std::uint32_t field, std::int32_t value) {
  put_tag(out, field, kVarint);
  put_varint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

std::size_t int32_size(std::int32_t value) {
  return varint_size(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

void put_bool(std::string& out, std::uint32_t field, bool value) {
  put_tag(out, field, kVarint);
  out.push_back(value ? 1 : 0);
}

void put_bytes(std::string& out, std::uint32_t field, const std::string& bytes) {
  put_tag(out, field, kLengthDelimited);
  put_varint(out, bytes.size());
  out += bytes;
}

void put_message(std::string& out, std::uint32_t field, const std::string& bytes) {
  put_bytes(out, field, bytes);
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

// The messages of walls and rooms written out directly, field by field in
// number order, exactly as fill_wall and fill_room would have them
// serialized (a check of the plan's bookkeeping compares the two).
void put_point(std::string& out, std::uint32_t field, const std::string& id, const glm::vec2& at) {
  std::string point;
  put_bytes(point, 1, id);
  std::string position;
  put_float(position, 1, at.x);
  put_float(position, 2, at.y);
  put_message(point, 2, position);
  put_message(out, field, point);
}

void put_materials(std::string& out, std::uint32_t field, const MaterialList& materials) {
  for (const auto& [id, diffuse_map] : materials) {
    std::string material;
    put_bytes(material, 1, id);
    put_bytes(material, 2, diffuse_map);
    put_message(out, field, material);
  }
}

std::shared_ptr<const std::string> entry(std::uint32_t field, const std::string& message) {
  std::string bytes;
  bytes.reserve(message.size() + 4);
  put_message(bytes, field, message);
  return std::make_shared<const std::string>(std::move(bytes));
}

// An object's materials revision. Unless materials were numbered since the
// form last asked (which a node that keeps no count does as it is asked),
// it is the one the form holds, and the node need not be asked.
template <class Object, class Form>
std::uint64_t materials_revision_of(const Object& object, Form& form,
                                    std::uint64_t materials_now) {
  if (form.entry && form.materials_asked == materials_now) return form.materials_revision;
  form.materials_asked = materials_now;
  return object.materials_revision();
}

// The wall's form, written afresh when something it was written from
// changed: the wall's or an end point's revision, an end point, the
// materials.
const WallForm& refreshed(const HWall& wall, std::uint64_t materials_now) {
  WallForm& form = wall.saved_form();
  const HPoint& front = *wall.front_point();
  const HPoint& back = *wall.back_point();
  const std::uint64_t materials_revision = materials_revision_of(wall, form, materials_now);
  if (form.entry && form.revision == wall.revision() && form.front == &front &&
      form.front_revision == front.revision() && form.back == &back &&
      form.back_revision == back.revision() && form.materials_revision == materials_revision)
    return form;
  const MaterialList materials = wall.materials();
  std::string message;
  put_int32(message, 1, wall.numeric_id());
  put_point(message, 2, front.id(), front.position());
  put_point(message, 3, back.id(), back.position());
  put_bool(message, 4, wall.is_visible());
  put_float(message, 5, wall.width());
  put_materials(message, 7, materials);
  put_float(message, 8, wall.height());
  form.entry = entry(kWallsField, message);
  form.entry_size = form.entry->size();
  form.revision = wall.revision();
  form.front = &front;
  form.front_revision = front.revision();
  form.back = &back;
  form.back_revision = back.revision();
  form.materials_revision = materials_revision;
  return form;
}

// `at(i, wall)`: whether the wall is at place i of the list, told by the
// list alone (cheaper than a look at the wall). Walls taken out of the list
// move the later ones up, and every room that counts them must be written
// again: then only the walls are, between the fields kept from the last
// time.
template <class Index, class At>
const RoomForm& refreshed(const HRoom& room, const Index& index, const At& at,
                          std::uint64_t materials_now) {
  RoomForm& form = room.saved_form();
  const std::uint64_t materials_revision = materials_revision_of(room, form, materials_now);
  const auto& loop = room.wall_loop();
  const bool same_fields = form.entry && form.revision == room.revision() &&
                           form.name == room.name() &&
                           form.materials_revision == materials_revision;
  // The walls' places, found in place of the old ones. A room's walls
  // usually moved up together: the last move is tried before a look at the
  // wall.
  bool same_walls = form.walls.size() == loop.size();
  form.walls.resize(loop.size(), -1);
  std::int32_t moved = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    std::int32_t& place = form.walls[i];
    if (at(place, loop[i])) continue;
    same_walls = false;
    if (at(place - moved, loop[i])) {
      place -= moved;
    } else {
      const std::int32_t found = index(loop[i]);
      moved = place - found;
      place = found;
    }
  }
  if (same_fields && same_walls) return form;
  if (!same_fields) {
    form.before_walls.clear();
    put_int32(form.before_walls, 1, room.numeric_id());
    put_bytes(form.before_walls, 2, room.name());
    form.after_walls.clear();
    put_materials(form.after_walls, 4, room.materials());
    form.revision = room.revision();
    form.name = room.name();
    form.materials_revision = materials_revision;
  }
  // Written straight into the entry: a large plan may write every room.
  std::size_t length = form.before_walls.size() + form.after_walls.size();
  for (const std::int32_t wall : form.walls) length += 1 + int32_size(wall);
  std::string bytes;
  bytes.reserve(length + 6);
  put_tag(bytes, kRoomsField, kLengthDelimited);
  put_varint(bytes, length);
  bytes += form.before_walls;
  for (const std::int32_t wall : form.walls) put_int32(bytes, 3, wall);
  bytes += form.after_walls;
  form.entry = std::make_shared<const std::string>(std::move(bytes));
  form.entry_size = form.entry->size();
  return form;
}

// The walk over a large plan's walls and rooms waits on memory: the objects
// a few places ahead are asked for while the current one is looked at, first
// the object itself, then, once it is in, what it points to.
constexpr std::size_t kWarmAhead = 8;

void warm(const void* address) { __builtin_prefetch(address); }

template <class T>
void warm_object(const T* object) {
  if (!object) return;
  const char* bytes = reinterpret_cast<const char*>(object);
  for (std::size_t at = 0; at < sizeof(T); at += 64) warm(bytes + at);
}

template <class List, class Linked>
void warm_ahead(const List& list, std::size_t i, const Linked& linked) {
  if (i + 2 * kWarmAhead < list.size()) warm_object(list[i + 2 * kWarmAhead].get());
  if (i + kWarmAhead < list.size()) linked(*list[i + kWarmAhead]);
}

void warm_linked(const HWall& wall) {
  warm_object(wall.front_point().get());
  warm_object(wall.back_point().get());
  warm_object(wall.graphics());
}

void warm_linked(const HRoom& room) {
  warm(room.wall_loop().data());
  warm(room.saved_form().walls.data());
  warm_object(room.graphics());
}

// Whether the wall is at that place of the list.
template <class Walls>
bool is_at(const Walls& walls, std::int32_t place, const HWall* wall) {
  return place >= 0 && static_cast<std::size_t>(place) < walls.size() &&
         walls[static_cast<std::size_t>(place)].get() == wall;
}

// A wall's place in the list, as the last pass over the walls found it; -1
// for a wall not in the list.
template <class Walls>
int listed_place(const Walls& walls, const HWall* wall) {
  if (!wall) return -1;
  const int place = wall->saved_form().index;
  return is_at(walls, place, wall) ? place : -1;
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

void PlanSaver::save_pieces(PlanBytes& out, const PlanBytes* like, bool structure_as_like) const {
  const LandSurveyor& surveyor = *m_surveyor;
  const auto& walls = surveyor.walls();
  const auto index = [&walls](const HWall* wall) { return listed_place(walls, wall); };
  if (structure_as_like && like && !like->empty())
    out = like->all_but_last_run();
  else
    out = structure_pieces(like);

  // The rest, a run of its own, so that the structure's runs can be taken
  // as they are while the rest is written afresh.
  std::string rest;
  std::string bytes;
  for (const auto& furnishing : surveyor.furnishings()) {
    protocol::HFurnishing message;
    fill_furnishing(*furnishing, message);
    message.SerializePartialToString(&bytes);
    put_message(rest, kFurnishingsField, bytes);
  }
  for (const HOpening* opening : openings_in_order(surveyor)) {
    protocol::HOpening message;
    fill_opening(*opening, index(opening->wall()), message);
    message.SerializePartialToString(&bytes);
    put_message(rest, kOpeningsField, bytes);
  }
  put_float(rest, kDefaultHeightField, surveyor.default_wall_height());
  PlanBytes::Builder tail;
  // The height alone, as it usually is, is shared from one save to the next.
  if (rest.size() == 5 && m_tail && *m_tail == rest) {
    tail.append(m_tail);
  } else {
    auto piece = std::make_shared<const std::string>(std::move(rest));
    if (piece->size() == 5) m_tail = piece;
    tail.append(piece);
  }
  out.append(tail.finish());
}

PlanBytes PlanSaver::structure_pieces(const PlanBytes* like) const {
  const LandSurveyor& surveyor = *m_surveyor;
  const auto& walls = surveyor.walls();
  const auto& rooms = surveyor.rooms();
  // The walls' pieces are taken in the one pass over the walls: the walls of
  // a large plan don't stay in the cache for a second. They are a run of
  // their own, after the version and the rooms.
  const std::uint64_t materials_now = last_materials_revision();
  PlanBytes::Builder wall_pieces(like, 1);
  for (std::size_t i = 0; i < walls.size(); ++i) {
    warm_ahead(walls, i, [](const HWall& wall) { warm_linked(wall); });
    const WallForm& form = refreshed(*walls[i], materials_now);
    if (form.index != static_cast<int>(i)) walls[i]->saved_form().index = static_cast<int>(i);
    wall_pieces.append(form.entry, form.entry_size);
  }
  const auto index = [&walls](const HWall* wall) { return listed_place(walls, wall); };
  const auto at = [&walls](std::int32_t place, const HWall* wall) {
    return is_at(walls, place, wall);
  };

  // The fields in number order, as the message serializes them.
  static const PlanBytes::Piece version = [] {
    std::string bytes;
    put_tag(bytes, kVersionField, kVarint);
    put_varint(bytes, kPlanVersion);
    return std::make_shared<const std::string>(std::move(bytes));
  }();
  PlanBytes::Builder head(like, 0);
  head.append(version);
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    warm_ahead(rooms, i, [](const HRoom& room) { warm_linked(room); });
    const RoomForm& form = refreshed(*rooms[i], index, at, materials_now);
    head.append(form.entry, form.entry_size);
  }
  PlanBytes out = head.finish();
  out.append(wall_pieces.finish());
  return out;
}

std::string PlanSaver::opening_bytes(const HOpening& opening, int wall_index) {
  protocol::HOpening message;
  fill_opening(opening, wall_index, message);
  return message.SerializePartialAsString();
}

void PlanSaver::save_bytes(std::string& out) const {
  PlanBytes pieces;
  save_pieces(pieces);
  out = pieces.str();
}

}  // namespace vault
