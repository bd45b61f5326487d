#include "Model/Persistence/PlanSaver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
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
std::vector<const HOpening*> sorted_openings(const OpeningRegistry& registry) {
  std::vector<std::pair<int, const HOpening*>> keyed;
  keyed.reserve(registry.size());
  for (const HOpening* opening : registry) keyed.emplace_back(opening->numeric_id(), opening);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->id() < b.second->id();
  });
  std::vector<const HOpening*> openings;
  openings.reserve(keyed.size());
  for (const auto& entry : keyed) openings.push_back(entry.second);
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

// Writes into a buffer sized beforehand: entries written again and again
// (every room after a wall taken out of the list) cost a copy, no more.
class Writer {
 public:
  explicit Writer(char* at) : m_at(at) {}
  void varint(std::uint64_t value) {
    while (value >= 0x80) {
      *m_at++ = static_cast<char>(value | 0x80);
      value >>= 7;
    }
    *m_at++ = static_cast<char>(value);
  }
  void int32(std::uint32_t field, std::int32_t value) {
    varint((field << 3) | kVarint);
    varint(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
  }
  void raw(const std::string& bytes) {
    std::memcpy(m_at, bytes.data(), bytes.size());
    m_at += bytes.size();
  }

 private:
  char* m_at;
};

// An entry of a Plan field made of the given fields, the ints (each an
// int32 field of that number) between before and after.
template <class Ints>
std::shared_ptr<const std::string> entry_around(std::uint32_t field, const std::string& before,
                                                std::uint32_t int_field, const Ints& ints,
                                                const std::string& after) {
  const std::size_t tag = varint_size((int_field << 3) | kVarint);
  std::size_t length = before.size() + after.size();
  for (const std::int32_t value : ints) length += tag + int32_size(value);
  std::string bytes(varint_size((field << 3) | kLengthDelimited) + varint_size(length) + length,
                    '\0');
  Writer out(bytes.data());
  out.varint((field << 3) | kLengthDelimited);
  out.varint(length);
  out.raw(before);
  for (const std::int32_t value : ints) out.int32(int_field, value);
  out.raw(after);
  return std::make_shared<const std::string>(std::move(bytes));
}

std::shared_ptr<const std::string> entry(std::uint32_t field, const std::string& message) {
  std::string bytes;
  bytes.reserve(message.size() + 4);
  put_message(bytes, field, message);
  return std::make_shared<const std::string>(std::move(bytes));
}

// An object's materials revision. Unless a node counted a materials change
// since the form last asked (which a node that keeps no count does as it is
// asked), it is the one the form holds, and the node need not be asked.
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

void put_vec3(std::string& out, std::uint32_t field, const glm::vec3& v) {
  put_tag(out, field, kLengthDelimited);
  put_varint(out, 15);
  put_float(out, 1, v.x);
  put_float(out, 2, v.y);
  put_float(out, 3, v.z);
}

std::int32_t saved_catalogue_id(const HFurnishing& furnishing) {
  // The schema's id is 32 bits wide; a loaded id comes back unchanged.
  return static_cast<std::int32_t>(furnishing.catalogue_id());
}

// A furnishing's or an opening's form is written afresh when the object was
// revised (anything it saves changed, its materials included when its node
// keeps no count of them) or its node counted a materials change.
bool form_stands(const HFurnishing& object, const FurnishingForm& form, std::uint64_t materials) {
  return form.entry && form.revision == object.revision() && form.materials_revision == materials;
}

const FurnishingForm& refreshed(const HFurnishing& furnishing, std::uint64_t materials_now) {
  FurnishingForm& form = furnishing.saved_form();
  const std::uint64_t materials = materials_revision_of(furnishing, form, materials_now);
  if (form_stands(furnishing, form, materials)) return form;
  std::string message;
  put_int32(message, 1, saved_catalogue_id(furnishing));
  put_bytes(message, 2, furnishing.id());
  put_vec3(message, 3, furnishing.position());
  put_float(message, 4, furnishing.angle());
  put_vec3(message, 5, furnishing.scale());
  put_bool(message, 6, furnishing.is_reversed());
  put_materials(message, 7, furnishing.materials());
  form.entry = entry(kFurnishingsField, message);
  form.entry_size = form.entry->size();
  form.revision = furnishing.revision();
  form.materials_revision = materials;
  return form;
}

// ---- Rooms and openings, written again from what was last written ----

// The place a wall at an earlier place of the list has once the walls at
// the removed places (increasing) went.
std::int32_t moved_place(std::int32_t place, const std::vector<std::size_t>& removed) {
  const auto before = std::lower_bound(removed.begin(), removed.end(), static_cast<std::size_t>(place));
  return place - static_cast<std::int32_t>(before - removed.begin());
}

// Reads the room into its record (fields only when the room was revised or
// its materials changed); true when what it writes changed.
template <class Index, class Record>
bool read_room(const HRoom& room, const Index& index, std::uint64_t materials_now, Record& record) {
  const bool known = record.room == &room;
  std::uint64_t materials_revision = record.materials_revision;
  if (!known || record.materials_asked != materials_now) {
    materials_revision = room.materials_revision();
    record.materials_asked = materials_now;
  }
  bool changed = !known;
  if (!known || record.revision != room.revision() ||
      record.materials_revision != materials_revision) {
    std::string fields;
    put_int32(fields, 1, room.numeric_id());
    put_bytes(fields, 2, room.name());
    std::string materials;
    put_materials(materials, 4, room.materials());
    changed = changed || fields != record.fields || materials != record.materials;
    record.fields = std::move(fields);
    record.materials = std::move(materials);
    record.revision = room.revision();
    record.materials_revision = materials_revision;
  }
  const auto& loop = room.wall_loop();
  if (record.places.size() != loop.size()) {
    record.places.assign(loop.size(), -1);
    changed = true;
  }
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const std::int32_t place = index(loop[k]);
    if (record.places[k] == place) continue;
    record.places[k] = place;
    changed = true;
  }
  record.room = &room;
  return changed;
}

template <class Record>
bool read_opening(const HOpening& opening, std::int32_t place, std::uint64_t materials_now,
                  Record& record) {
  const bool known = record.opening == &opening;
  std::uint64_t materials_revision = record.materials_revision;
  if (!known || record.materials_asked != materials_now) {
    materials_revision = opening.materials_revision();
    record.materials_asked = materials_now;
  }
  bool changed = !known || record.place != place;
  if (!known || record.revision != opening.revision() ||
      record.materials_revision != materials_revision) {
    std::string fields;
    put_int32(fields, 1, saved_catalogue_id(opening));
    put_bytes(fields, 2, opening.id());
    put_vec3(fields, 3, opening.position());
    put_vec3(fields, 4, opening.scale());
    put_bool(fields, 5, opening.is_reversed());
    put_bool(fields, 6, opening.orientation());
    std::string materials;
    put_materials(materials, 8, opening.materials());
    changed = changed || fields != record.fields || materials != record.materials;
    record.fields = std::move(fields);
    record.materials = std::move(materials);
    record.revision = opening.revision();
    record.materials_revision = materials_revision;
  }
  record.opening = &opening;
  record.place = place;
  return changed;
}

// The length of a room's or opening's message, fields and materials around
// the int fields of the places.
template <class Places>
std::size_t message_length(const std::string& fields, const Places& places,
                           const std::string& materials) {
  std::size_t length = fields.size() + materials.size();
  for (const std::int32_t place : places) length += 1 + int32_size(place);
  return length;
}

// The entries of records [chunk * kChunk, ...) in one piece; the records
// learn where theirs is. place_field: the number of the int field of the
// places; places(record): a range of them.
template <class Records, class Places>
PlanBytes::Piece write_chunk(Records& records, std::size_t chunk, std::size_t chunk_size,
                             std::uint32_t field, std::uint32_t place_field, const Places& places) {
  const std::size_t first = chunk * chunk_size;
  const std::size_t last = std::min(records.size(), first + chunk_size);
  const std::size_t tag = varint_size((field << 3) | kLengthDelimited);
  // The lengths, measured once for the size and the writing (kept from one
  // chunk to the next: a chunk is written at nearly every edit).
  static thread_local std::vector<std::size_t> lengths;
  lengths.resize(last > first ? last - first : 0);
  std::size_t total = 0;
  for (std::size_t i = first; i < last; ++i) {
    const auto& record = records[i];
    const std::size_t length = message_length(record.fields, places(record), record.materials);
    lengths[i - first] = length;
    total += tag + varint_size(length) + length;
  }
  std::string bytes(total, '\0');
  Writer out(bytes.data());
  std::size_t offset = 0;
  for (std::size_t i = first; i < last; ++i) {
    auto& record = records[i];
    const std::size_t length = lengths[i - first];
    out.varint((field << 3) | kLengthDelimited);
    out.varint(length);
    out.raw(record.fields);
    for (const std::int32_t place : places(record)) out.int32(place_field, place);
    out.raw(record.materials);
    record.offset = static_cast<std::uint32_t>(offset);
    record.size = static_cast<std::uint32_t>(tag + varint_size(length) + length);
    offset += record.size;
  }
  return std::make_shared<const std::string>(std::move(bytes));
}

template <class Records>
PlanBytes::Piece room_chunk(Records& records, std::size_t chunk, std::size_t chunk_size) {
  return write_chunk(records, chunk, chunk_size, kRoomsField, 3,
                     [](const auto& record) -> const auto& { return record.places; });
}

// The last place of the wall list the records of the chunk name.
template <class Records>
std::int32_t last_place(const Records& records, std::size_t chunk, std::size_t chunk_size) {
  std::int32_t last = -1;
  const std::size_t end = std::min(records.size(), (chunk + 1) * chunk_size);
  for (std::size_t i = chunk * chunk_size; i < end; ++i)
    for (const std::int32_t place : records[i].places) last = std::max(last, place);
  return last;
}

template <class Records>
PlanBytes::Piece opening_chunk(Records& records, std::size_t chunk, std::size_t chunk_size) {
  return write_chunk(records, chunk, chunk_size, kOpeningsField, 7, [](const auto& record) {
    return std::array<std::int32_t, 1>{record.place};
  });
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

// The same, looked up when the walls before it moved up the list since.
int current_place(const LandSurveyor& surveyor, const HWall* wall) {
  const int place = listed_place(surveyor.walls(), wall);
  if (place >= 0 || !wall) return place;
  const std::size_t found = surveyor.place_of(*wall);
  if (found == StructureEdits::npos) return -1;
  wall->saved_form().index = static_cast<int>(found);
  return static_cast<int>(found);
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
  for (const HOpening* opening : openings_in_order())
    fill_opening(*opening, index(opening->wall()), *plan.add_hopenings());
}

const std::vector<const HOpening*>& PlanSaver::openings_in_order() const {
  const OpeningRegistry& openings = m_surveyor->openings();
  if (m_opening_order_version != openings.version() || m_opening_order_renames != HObject::last_rename()) {
    m_opening_order = sorted_openings(openings);
    m_opening_order_version = openings.version();
    m_opening_order_renames = HObject::last_rename();
  }
  return m_opening_order;
}

void PlanSaver::save_pieces(PlanBytes& out, const PlanBytes* like, Unchanged unchanged,
                            const StructureEdits* edits) const {
  // Each part a run of its own (two for the structure), so that a part
  // that did not change is taken from like as it is.
  const bool follows = like && like->run_count() == kRuns;
  if (!follows) edits = nullptr;
  ++m_generation;
  // Where walls were taken out or changed, before the walls as they are
  // now are written.
  const WallPlaces places = edits && !edits->whole ? wall_places(*edits) : WallPlaces{};
  out = unchanged.structure && follows ? like->runs(0, 2) : structure_pieces(like, edits, places);
  out.append(unchanged.furnishings && follows ? like->runs(2, 1) : furnishing_pieces(like));
  out.append(unchanged.openings && follows ? like->runs(3, 1)
                                           : opening_pieces(like, edits, places.removed));
}

PlanBytes PlanSaver::furnishing_pieces(const PlanBytes* like) const {
  const std::uint64_t materials_now = last_materials_change();
  PlanBytes::Builder run(like, 2);
  for (const auto& furnishing : m_surveyor->furnishings()) {
    const FurnishingForm& form = refreshed(*furnishing, materials_now);
    run.append(form.entry, form.entry_size);
  }
  return run.finish();
}

PlanBytes PlanSaver::opening_pieces(const PlanBytes* like, const StructureEdits* edits,
                                    const Removed& removed) const {
  std::vector<bool> changed;
  update_openings(edits, removed, changed);
  PlanBytes::Builder run(like, 3);
  for (std::size_t c = 0; c < m_opening_chunks.size(); ++c) {
    if (changed[c] || !m_opening_chunks[c]) m_opening_chunks[c] = opening_chunk(m_openings, c, kChunk);
    run.append(m_opening_chunks[c]);
  }
  // The height is shared from one save to the next while it stays.
  std::string height;
  put_float(height, kDefaultHeightField, m_surveyor->default_wall_height());
  if (!m_tail || *m_tail != height) m_tail = std::make_shared<const std::string>(std::move(height));
  run.append(m_tail);
  return run.finish();
}

bool PlanSaver::keeps_structure(const PlanBytes& like, const StructureEdits& edits) const {
  const bool told_nothing =
      !edits.whole && edits.walls.empty() && edits.rooms_out.empty() && edits.rooms.empty();
  return told_nothing && m_unlisted_rooms.empty() && like.run_count() == kRuns &&
         like.piece_count(1) == m_walls_written &&
         m_surveyor->walls().size() == m_walls_written &&
         m_surveyor->rooms().size() == m_rooms.size() &&
         like.piece_count(0) == 1 + m_room_chunks.size();
}

PlanSaver::WallPlaces PlanSaver::wall_places(const StructureEdits& edits) const {
  // Each place in the list as it then stood, back to the list as last
  // saved: walls put in since are after all of its walls.
  WallPlaces places;
  Removed& removed = places.removed;
  std::vector<std::size_t>& changed = places.changed;
  for (const StructureEdits::WallEvent& event : edits.walls) {
    std::size_t at = event.place;
    for (const std::size_t earlier : removed) {
      if (earlier > at) break;
      ++at;
    }
    if (at >= m_walls_written) continue;  // a wall put in since
    if (event.out)
      removed.insert(std::upper_bound(removed.begin(), removed.end(), at), at);
    else
      changed.push_back(at);
  }
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  // A wall taken out after it changed is only taken out.
  changed.erase(std::remove_if(changed.begin(), changed.end(),
                               [&removed](std::size_t at) {
                                 return std::binary_search(removed.begin(), removed.end(), at);
                               }),
                changed.end());
  return places;
}

bool PlanSaver::patch_walls(PlanBytes::Builder& run, const PlanBytes& like,
                            const WallPlaces& places) const {
  const auto& walls = m_surveyor->walls();
  const std::size_t kept = m_walls_written - places.removed.size();
  if (like.piece_count(1) != m_walls_written || walls.size() < kept) return false;
  const std::uint64_t materials_now = last_materials_change();
  auto write = [&](std::size_t i) {
    const WallForm& form = refreshed(*walls[i], materials_now);
    walls[i]->saved_form().index = static_cast<int>(i);
    run.append(form.entry, form.entry_size);
  };
  // Along like's walls: those taken out left out, those changed written
  // again, the rest taken as like has them.
  std::size_t old = 0, now = 0;
  auto removed = places.removed.begin();
  auto changed = places.changed.begin();
  while (removed != places.removed.end() || changed != places.changed.end()) {
    const bool out = changed == places.changed.end() ||
                     (removed != places.removed.end() && *removed < *changed);
    const std::size_t at = out ? *removed++ : *changed++;
    run.take(at - old);
    now += at - old;
    // A wall written again stands in its own place: the run follows like
    // past it either way.
    if (out)
      run.skip(1);
    else
      write(now++);
    old = at + 1;
  }
  run.take(m_walls_written - old);
  now += m_walls_written - old;
  // Then the walls put in since.
  for (; now < walls.size(); ++now) write(now);
  return true;
}

void PlanSaver::update_rooms(const StructureEdits* edits, const Removed& removed,
                             std::vector<bool>& changed) const {
  const LandSurveyor& surveyor = *m_surveyor;
  const auto& rooms = surveyor.rooms();
  const std::uint64_t materials_now = last_materials_change();
  // Only what may have changed is looked at: rooms taken out or put in,
  // those that say they changed, and those naming walls that moved up.
  const std::size_t chunks = (rooms.size() + kChunk - 1) / kChunk;
  changed.assign(chunks, false);
  std::size_t first_changed = m_rooms.size();
  std::vector<std::size_t> changed_rooms;
  // The record at a room's place in the list, when it is that room's.
  const auto record_of = [&](const HRoom* room) {
    const std::size_t at = surveyor.place_of(*room);
    return at < m_rooms.size() && m_rooms[at].room == room ? at : StructureEdits::npos;
  };
  const bool told = edits && !edits->whole;
  if (told) {
    for (const std::size_t at : edits->rooms_out) {
      if (at >= m_rooms.size()) continue;  // one put in since
      m_rooms.erase(m_rooms.begin() + static_cast<std::ptrdiff_t>(at));
      first_changed = std::min(first_changed, at);
      std::vector<std::size_t> unlisted;
      for (const std::size_t i : m_unlisted_rooms)
        if (i != at) unlisted.push_back(i > at ? i - 1 : i);
      m_unlisted_rooms = std::move(unlisted);
    }
    // A wall that was not listed may be now: the room is read again.
    changed_rooms = m_unlisted_rooms;
    if (!removed.empty()) {
      // Only rooms naming walls past the first taken out have places that
      // moved up. A chunk whose records named no wall that far when it
      // was written is passed over whole; the records of chunks written
      // before rooms were taken out no longer sit where their chunks say.
      const std::size_t from = removed.front();
      const std::size_t shifted = std::min(first_changed / kChunk, m_room_chunk_last.size());
      for (std::size_t c = 0; c * kChunk < m_rooms.size(); ++c) {
        if (c < shifted && m_room_chunk_last[c] < static_cast<std::int32_t>(from)) continue;
        const std::size_t last = std::min(m_rooms.size(), (c + 1) * kChunk);
        for (std::size_t i = c * kChunk; i < last; ++i)
          for (std::int32_t& place : m_rooms[i].places) {
            if (place < 0 || static_cast<std::size_t>(place) < from) continue;
            const std::int32_t moved = moved_place(place, removed);
            if (moved == place) continue;
            place = moved;
            if (c < chunks) changed[c] = true;
          }
      }
    }
    for (const HRoom* room : edits->rooms)
      if (const std::size_t i = record_of(room); i != StructureEdits::npos) changed_rooms.push_back(i);
  } else {
    m_rooms.clear();
    first_changed = 0;
  }
  m_unlisted_rooms.clear();
  const auto index = [&surveyor](const HWall* wall) { return current_place(surveyor, wall); };
  const auto unlisted = [](const RoomRecord& record) {
    return std::any_of(record.places.begin(), record.places.end(),
                       [](std::int32_t place) { return place < 0; });
  };
  for (const std::size_t i : changed_rooms) {
    if (read_room(*rooms[i], index, materials_now, m_rooms[i]) && i / kChunk < chunks)
      changed[i / kChunk] = true;
    if (unlisted(m_rooms[i])) m_unlisted_rooms.push_back(i);
  }
  // Rooms put in since, at the end of the list.
  for (std::size_t i = m_rooms.size(); i < rooms.size(); ++i) {
    m_rooms.emplace_back();
    read_room(*rooms[i], index, materials_now, m_rooms.back());
    if (unlisted(m_rooms.back())) m_unlisted_rooms.push_back(i);
  }
  std::sort(m_unlisted_rooms.begin(), m_unlisted_rooms.end());
  m_unlisted_rooms.erase(std::unique(m_unlisted_rooms.begin(), m_unlisted_rooms.end()),
                         m_unlisted_rooms.end());
  // From the first room taken out or put in on, every chunk holds others.
  for (std::size_t c = first_changed / kChunk; c < chunks; ++c) changed[c] = true;
  m_room_chunks.resize(chunks);
  m_room_chunk_last.resize(chunks, std::numeric_limits<std::int32_t>::max());
  m_room_chunk_sizes.resize(chunks, 0);
  // Told of every change, the records follow the list; else they are all
  // written afresh. Told, only the records that moved or were read are
  // looked at.
  bool aligned = m_rooms.size() == rooms.size();
  for (std::size_t i = told ? first_changed : 0; aligned && i < rooms.size(); ++i)
    aligned = m_rooms[i].room == rooms[i].get();
  for (std::size_t k = 0; aligned && k < changed_rooms.size(); ++k)
    aligned = m_rooms[changed_rooms[k]].room == rooms[changed_rooms[k]].get();
  if (!aligned) update_rooms(nullptr, {}, changed);
}

void PlanSaver::update_openings(const StructureEdits* edits, const Removed& removed,
                                std::vector<bool>& changed) const {
  const LandSurveyor& surveyor = *m_surveyor;
  const std::uint64_t materials_now = last_materials_change();
  const std::vector<const HOpening*>& order = openings_in_order();
  // The order changes only when openings come or go, or identifiers change:
  // then every record is written afresh.
  // An opening made where a gone one was may have its address.
  bool whole = !edits || edits->whole || m_openings.size() != order.size() ||
               m_openings_version != surveyor.openings().version();
  m_openings_version = surveyor.openings().version();
  for (std::size_t i = 0; !whole && i < order.size(); ++i) whole = m_openings[i].opening != order[i];
  const std::size_t chunks = (order.size() + kChunk - 1) / kChunk;
  changed.assign(chunks, whole);
  m_opening_chunks.resize(chunks);
  if (whole) {
    m_openings.assign(order.size(), OpeningRecord{});
    m_opening_at.clear();
    m_opening_at.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      read_opening(*order[i], current_place(surveyor, order[i]->wall()), materials_now,
                   m_openings[i]);
      m_opening_at.emplace(order[i], i);
    }
    return;
  }
  // Those naming walls that moved up, and those that say they changed.
  std::vector<std::size_t> changed_openings;
  for (std::size_t i = 0; i < m_openings.size(); ++i) {
    std::int32_t& place = m_openings[i].place;
    if (place < 0) {
      changed_openings.push_back(i);
    } else if (!removed.empty() && static_cast<std::size_t>(place) >= removed.front()) {
      const std::int32_t moved = moved_place(place, removed);
      if (moved != place) {
        place = moved;
        changed[i / kChunk] = true;
      }
    }
  }
  for (const HOpening* opening : edits->openings) {
    const auto it = m_opening_at.find(opening);
    if (it != m_opening_at.end()) changed_openings.push_back(it->second);
  }
  for (const std::size_t i : changed_openings)
    if (read_opening(*order[i], current_place(surveyor, order[i]->wall()), materials_now,
                     m_openings[i]))
      changed[i / kChunk] = true;
}

PlanSaver::WrittenRoom PlanSaver::written_room(std::size_t i) const {
  const RoomRecord& record = m_rooms.at(i);
  const PlanBytes::Piece& chunk = m_room_chunks.at(i / kChunk);
  return {record.room, std::string_view(chunk->data() + record.offset, record.size), &record.places};
}

PlanSaver::WrittenOpening PlanSaver::written_opening(std::size_t i) const {
  const OpeningRecord& record = m_openings.at(i);
  const PlanBytes::Piece& chunk = m_opening_chunks.at(i / kChunk);
  return {record.opening, std::string_view(chunk->data() + record.offset, record.size), record.place};
}

void PlanSaver::adopt_chunks(const PlanBytes& bytes) const {
  // The rooms' chunks follow the version; the openings' end the last run,
  // before the height.
  if (bytes.run_count() != kRuns || bytes.piece_count(0) != 1 + m_room_chunks.size() ||
      bytes.piece_count(3) != m_opening_chunks.size() + 1)
    return;
  std::vector<const PlanBytes::Piece*> pieces;
  bytes.for_each_piece([&pieces](const PlanBytes::Piece& piece) { pieces.push_back(&piece); });
  auto adopt = [](PlanBytes::Piece& ours, const PlanBytes::Piece& theirs) {
    if (ours && ours != theirs && *ours == *theirs) ours = theirs;
  };
  for (std::size_t c = 0; c < m_room_chunks.size(); ++c) adopt(m_room_chunks[c], *pieces[1 + c]);
  const std::size_t openings_start = pieces.size() - 1 - m_opening_chunks.size();
  for (std::size_t c = 0; c < m_opening_chunks.size(); ++c)
    adopt(m_opening_chunks[c], *pieces[openings_start + c]);
}

PlanBytes PlanSaver::structure_pieces(const PlanBytes* like, const StructureEdits* edits,
                                      const WallPlaces& places) const {
  const LandSurveyor& surveyor = *m_surveyor;
  const auto& walls = surveyor.walls();
  // Told what changed since like, only that is looked at; else every wall.
  // The walls are a run of their own, after the version and the rooms.
  PlanBytes::Builder wall_pieces(like, 1);
  if (!(edits && !edits->whole && patch_walls(wall_pieces, *like, places))) {
    edits = nullptr;
    wall_pieces = PlanBytes::Builder(like, 1);
    // In one pass: the walls of a large plan don't stay in the cache for a
    // second.
    const std::uint64_t materials_now = last_materials_change();
    for (std::size_t i = 0; i < walls.size(); ++i) {
      warm_ahead(walls, i, [](const HWall& wall) { warm_linked(wall); });
      const WallForm& form = refreshed(*walls[i], materials_now);
      if (form.index != static_cast<int>(i)) walls[i]->saved_form().index = static_cast<int>(i);
      wall_pieces.append(form.entry, form.entry_size);
    }
  }
  m_walls_written = walls.size();
  std::vector<bool> changed;
  update_rooms(edits, places.removed, changed);

  // The fields in number order, as the message serializes them.
  static const PlanBytes::Piece version = [] {
    std::string bytes;
    put_tag(bytes, kVersionField, kVarint);
    put_varint(bytes, kPlanVersion);
    return std::make_shared<const std::string>(std::move(bytes));
  }();
  PlanBytes::Builder head(like, 0);
  head.append(version);
  for (std::size_t c = 0; c < m_room_chunks.size(); ++c) {
    if (changed[c] || !m_room_chunks[c]) {
      m_room_chunks[c] = room_chunk(m_rooms, c, kChunk);
      m_room_chunk_last[c] = last_place(m_rooms, c, kChunk);
      m_room_chunk_sizes[c] = m_room_chunks[c]->size();
    }
    head.append(m_room_chunks[c], m_room_chunk_sizes[c]);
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
