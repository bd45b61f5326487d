#include "Model/Persistence/PlanLoader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <glm/geometric.hpp>
#include <unordered_map>
#include <unordered_set>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/History/UndoRedo.h"
#include "Model/Persistence/PlanBytes.h"
#include "Model/Persistence/PlanSaver.h"
#include "Model/Plan/LandSurveyor.h"
#include "Platform/services/CrashLogger.h"
#include "Serialization/Codec.h"

namespace vault {

namespace {

constexpr float kDefaultWallHeight = 2.5f;
// How far off a saved wall's axis one of its pieces may end (metres).
constexpr float kPieceTolerance = 1e-3f;
// Plans fit well inside these (metres): the editor draws anywhere, so a
// plan saved far out must come back whole. Numbers beyond them come from
// damage, and the geometry built from them overflows.
constexpr float kLargestCoordinate = 1.0e6f;
constexpr float kLargestWallSize = 100.0f;

bool finite(float v) { return std::isfinite(v); }
bool finite(const glm::vec3& v) { return finite(v.x) && finite(v.y) && finite(v.z); }

bool in_plan(float v) { return std::abs(v) <= kLargestCoordinate; }  // false for NaN
bool in_plan(const glm::vec2& v) { return in_plan(v.x) && in_plan(v.y); }
bool in_plan(const glm::vec3& v) { return in_plan(v.x) && in_plan(v.y) && in_plan(v.z); }
bool usable_size(float v) { return v >= 0.0f && v <= kLargestWallSize; }

glm::vec2 to_vec2(const protocol::vec2& v) { return {v.x(), v.y()}; }
glm::vec3 to_vec3(const protocol::vec3& v) { return {v.x(), v.y(), v.z()}; }

template <class Message>
MaterialList to_materials(const Message& message) {
  MaterialList materials;
  materials.reserve(static_cast<std::size_t>(message.hmaterials_size()));
  for (const protocol::HMaterial& material : message.hmaterials())
    materials.emplace_back(material.id(), material.diffuse_map());
  return materials;
}

// A saved wall's paint on a wall built along it, which may run the other way
// or stop short of its ends.
MaterialList paint_of_piece(const protocol::HWall& saved, const HWall& piece) {
  return paint_along(to_materials(saved),
                     {to_vec2(saved.front_hpoint().point()), to_vec2(saved.back_hpoint().point())},
                     {piece.front_position(), piece.back_position()});
}

// Catalogue ids are written as the schema's 32-bit ints; a negative one
// comes back as the same bits.
std::uint64_t catalogue_id_of(std::int32_t saved) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(saved));
}

const Object3DMetaData* find_record(const Object3DCollector& catalogue, std::int32_t saved) {
  return saved < 0 ? nullptr : catalogue.find_by_id(catalogue_id_of(saved));
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The engine's walls lying along the segment front-back, ordered from front
// to back: what a saved wall became once a later one cut it.
std::vector<HWall*> walls_along(const LandSurveyor& surveyor, const glm::vec2& front,
                                const glm::vec2& back) {
  const glm::vec2 d = back - front;
  const float length = glm::length(d);
  std::vector<std::pair<float, HWall*>> found;
  if (!(length > 0.0f) || !std::isfinite(length)) return {};
  const float slack = kPieceTolerance / length;
  auto along = [&](const glm::vec2& p, float& t) {
    t = glm::dot(p - front, d) / (length * length);
    const float off = std::abs(d.x * (p.y - front.y) - d.y * (p.x - front.x)) / length;
    return off <= kPieceTolerance && t >= -slack && t <= 1.0f + slack;
  };
  for (const auto& wall : surveyor.walls()) {
    if (wall->is_obsolete()) continue;
    float t0 = 0.0f, t1 = 0.0f;
    if (along(wall->front_position(), t0) && along(wall->back_position(), t1) && t0 != t1)
      found.emplace_back((t0 + t1) * 0.5f, wall.get());
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<HWall*> pieces;
  pieces.reserve(found.size());
  for (const auto& entry : found) pieces.push_back(entry.second);
  return pieces;
}

float squared_distance_to_wall(const HWall& wall, const glm::vec2& p) {
  const glm::vec2 a = wall.front_position();
  const glm::vec2 d = wall.back_position() - a;
  const float l2 = glm::dot(d, d);
  const float t = l2 > 0.0f ? std::clamp(glm::dot(p - a, d) / l2, 0.0f, 1.0f) : 0.0f;
  const glm::vec2 foot = a + d * t;
  return glm::dot(p - foot, p - foot);
}

// Orders a saved room's walls (each saved wall standing for one or more
// walls) into a walking loop: a chain of pieces is turned round where its
// far end is the one that meets its neighbour.
std::vector<HWall*> expand_loop(const std::vector<const std::vector<HWall*>*>& chains,
                                bool closed) {
  std::vector<HWall*> loop;
  const std::size_t count = closed ? chains.size() - 1 : chains.size();
  auto meets = [](const HWall* wall, const std::vector<HWall*>& other) {
    return wall->common_point(*other.front()) || wall->common_point(*other.back());
  };
  for (std::size_t k = 0; k < count; ++k) {
    std::vector<HWall*> chain = *chains[k];
    if (chain.size() > 1) {
      bool reverse = false;
      if (!loop.empty()) {
        const HWall* previous = loop.back();
        reverse = !previous->common_point(*chain.front()) && previous->common_point(*chain.back());
      } else if (k + 1 < chains.size()) {
        const std::vector<HWall*>& next = *chains[k + 1];
        reverse = !meets(chain.back(), next) && meets(chain.front(), next);
      }
      if (reverse) std::reverse(chain.begin(), chain.end());
    }
    loop.insert(loop.end(), chain.begin(), chain.end());
  }
  if (closed && !loop.empty()) loop.push_back(loop.front());
  return loop;
}

// Raises a tag's counter past a saved number without taking the number, so
// that the fresh ids that objects carry until they take their saved ones
// never stand in the way of a saved id.
void reserve_through(UniqueIDFactory& factory, const std::string& tag, std::int64_t number) {
  const auto pool = UniqueIDFactory::pool_of(tag);
  if (!pool || number < 0 || static_cast<std::uint64_t>(number) > UniqueIDFactory::kLargestNumber ||
      factory.counter(*pool) > static_cast<std::uint64_t>(number))
    return;
  const auto wanted = static_cast<std::uint64_t>(number);
  factory.release(
      factory.take_number(std::nullopt, tag, wanted, tag + "_" + std::to_string(wanted)));
}

void reserve_saved_ids(UniqueIDFactory& factory, const protocol::Plan& plan) {
  std::int64_t wall = -1, point = -1, room = -1;
  for (const protocol::HWall& saved : plan.hwalls()) {
    wall = std::max<std::int64_t>(wall, saved.id());
    for (const std::string* id : {&saved.front_hpoint().id(), &saved.back_hpoint().id()}) {
      const UniqueIDFactory::SplitId split = UniqueIDFactory::split_id(*id);
      if (split.ok && split.tag == "POINT")
        point = std::max<std::int64_t>(point, static_cast<std::int64_t>(split.number));
    }
  }
  for (const protocol::HRoom& saved : plan.hrooms())
    room = std::max<std::int64_t>(room, saved.id());
  reserve_through(factory, "WALL", wall);
  reserve_through(factory, "POINT", point);
  reserve_through(factory, "ROOM", room);
}

}  // namespace

void PlanLoader::load(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  float height = kDefaultWallHeight;
  if (plan.has_default_hwall_height() && usable_size(plan.default_hwall_height()))
    height = plan.default_hwall_height();
  m_surveyor->set_default_wall_height(height);
  load_hwalls(plan);
  load_hrooms(plan);
  load_hfurnishings(plan, catalogue);
  load_hopenings(plan, catalogue);
}

void PlanLoader::reload(const protocol::Plan& plan, const std::vector<std::string>& ids, int kind,
                        const Object3DCollector& catalogue) {
  const bool structure = UndoRedo::touches_structure(kind);
  if (structure) {
    load_hwalls(plan);
    load_hrooms(plan);
    load_hopenings(plan, catalogue);
  }
  if (UndoRedo::touches_furnishings(kind)) {
    reload_hfurnishings(plan, ids, catalogue);
    // Rebuilt walls brought every opening of the snapshot back already.
    if (!structure) reload_hopenings(plan, ids, catalogue);
  }
}

std::vector<std::vector<HWall*>> PlanLoader::wall_references() const {
  std::vector<std::vector<HWall*>> references;
  references.reserve(m_wall_refs.size());
  for (const WallRef& ref : m_wall_refs) references.push_back(ref.pieces);
  return references;
}

void PlanLoader::load_hwalls(const protocol::Plan& plan) {
  m_wall_refs.clear();
  m_wall_refs.reserve(static_cast<std::size_t>(plan.hwalls_size()));
  reserve_saved_ids(m_surveyor->id_factory(), plan);
  bool plan_logged = false;
  for (int i = 0; i < plan.hwalls_size(); ++i) {
    const protocol::HWall& saved = plan.hwalls(i);
    WallRef ref;
    ref.front = to_vec2(saved.front_hpoint().point());
    ref.back = to_vec2(saved.back_hpoint().point());
    ref.usable = in_plan(ref.front) && in_plan(ref.back) && usable_size(saved.width());
    if (!ref.usable) {
      CrashLogger::instance().log(
          "[ERROR] {load_hwalls} saved hwall %d (index %d) lies out of range", saved.id(), i);
      m_wall_refs.push_back(std::move(ref));
      continue;
    }
    bool resolved = true;
    const std::vector<HWall*> built = m_surveyor->add_walls(ref.front, ref.back, resolved, true);
    if (built.empty()) {
      // A duplicate, or a wall inside another: what it covers stands for it.
      CrashLogger::instance().log("[ERROR] {load_hwalls} saved hwall %d (index %d) was not rebuilt",
                                  saved.id(), i);
      if (!plan_logged) CrashLogger::instance().logText(serialization::toText(plan));
      plan_logged = true;
      m_wall_refs.push_back(std::move(ref));
      continue;
    }
    const bool height_saved = saved.has_height() && usable_size(saved.height());
    if (saved.has_height() && !height_saved)
      CrashLogger::instance().log("[ERROR] {load_hwalls} saved hwall %d has a height out of range",
                                  saved.id());
    // Cut by an earlier wall as it went in: every piece is the saved wall.
    built.front()->renumber("WALL", saved.id());
    for (HWall* wall : built) {
      wall->set_visible(saved.is_visible());
      wall->set_width(saved.width());
      if (height_saved) wall->set_height(saved.height());
      wall->set_materials(paint_of_piece(saved, *wall));
      ref.built.emplace_back(wall, wall->serial());
    }
    if (HPoint* front = m_surveyor->point_at(ref.front)) front->rename(saved.front_hpoint().id());
    if (HPoint* back = m_surveyor->point_at(ref.back)) back->rename(saved.back_hpoint().id());
    m_wall_refs.push_back(std::move(ref));
  }
  resolve_wall_refs();

  // Pieces that no saved wall built itself (cut off a saved wall by a later
  // one, or lying inside it) keep its height and materials.
  std::unordered_set<const HWall*> saved_walls;
  for (const WallRef& ref : m_wall_refs)
    for (const auto& [wall, serial] : ref.built) saved_walls.insert(wall);
  for (std::size_t i = 0; i < m_wall_refs.size(); ++i) {
    const protocol::HWall& saved = plan.hwalls(static_cast<int>(i));
    for (HWall* piece : m_wall_refs[i].pieces) {
      if (saved_walls.count(piece)) continue;
      if (saved.has_height() && usable_size(saved.height())) piece->set_height(saved.height());
      piece->set_materials(paint_of_piece(saved, *piece));
    }
  }
}

void PlanLoader::resolve_wall_refs() {
  // A wall built for a saved wall may have been cut (and destroyed) by a
  // later saved wall. Its address alone proves nothing, as it may have been
  // reused, so a live wall must also have the same creation number.
  std::unordered_map<const HWall*, std::uint64_t> live;
  live.reserve(m_surveyor->walls().size());
  for (const auto& wall : m_surveyor->walls()) live.emplace(wall.get(), wall->serial());
  auto alive = [&live](const std::pair<HWall*, std::uint64_t>& built) {
    const auto it = live.find(built.first);
    return it != live.end() && it->second == built.second;
  };
  for (std::size_t i = 0; i < m_wall_refs.size(); ++i) {
    WallRef& ref = m_wall_refs[i];
    ref.pieces.clear();
    if (!ref.usable) continue;
    // The usual case: one wall, still whole, between the saved ends.
    if (ref.built.size() == 1 && alive(ref.built.front())) {
      HWall* wall = ref.built.front().first;
      if ((positions_match(wall->front_position(), ref.front) &&
           positions_match(wall->back_position(), ref.back)) ||
          (positions_match(wall->front_position(), ref.back) &&
           positions_match(wall->back_position(), ref.front))) {
        ref.pieces.push_back(wall);
        continue;
      }
    }
    ref.pieces = walls_along(*m_surveyor, ref.front, ref.back);
    if (ref.pieces.empty())
      CrashLogger::instance().log(
          "[ERROR] {load_hwalls} hwall at index %d was cut and left no wall", static_cast<int>(i));
  }
}

void PlanLoader::load_hrooms(const protocol::Plan& plan) {
  const int size = static_cast<int>(m_wall_refs.size());
  for (const protocol::HRoom& saved : plan.hrooms()) {
    std::vector<const std::vector<HWall*>*> chains;
    chains.reserve(static_cast<std::size_t>(saved.connected_hwalls_size()));
    bool broken = false;
    for (const std::int32_t index : saved.connected_hwalls()) {
      if (index < 0 || index >= size ||
          m_wall_refs[static_cast<std::size_t>(index)].pieces.empty()) {
        CrashLogger::instance().log(
            "[ERROR] {load_hrooms} hwall_ref_vec.size() = %d but hwall_idx_ref return %d", size,
            index);
        broken = true;
        continue;
      }
      chains.push_back(&m_wall_refs[static_cast<std::size_t>(index)].pieces);
    }
    if (broken || chains.empty()) continue;
    const bool closed =
        chains.size() > 1 &&
        saved.connected_hwalls(0) == saved.connected_hwalls(saved.connected_hwalls_size() - 1);
    std::vector<HWall*> loop = expand_loop(chains, closed);
    if (repeats_a_room(loop)) {
      CrashLogger::instance().log("[ERROR] {load_hrooms} room %d repeats the walls of another room",
                                  saved.id());
      continue;
    }
    HRoom* room = m_surveyor->create_room(std::move(loop));
    if (!room) continue;
    room->set_name(saved.name());
    room->renumber("ROOM", saved.id());
    room->set_materials(to_materials(saved));
  }
}

namespace {

std::vector<HWall*> distinct_walls(std::vector<HWall*> walls) {
  std::sort(walls.begin(), walls.end());
  walls.erase(std::unique(walls.begin(), walls.end()), walls.end());
  return walls;
}

}  // namespace

// Two saved rooms on the same walls (or a duplicate wall standing for its
// original) would make two rooms of one.
bool PlanLoader::repeats_a_room(const std::vector<HWall*>& loop) const {
  if (loop.empty()) return false;
  const std::vector<HWall*> walls = distinct_walls(loop);
  for (const HRoom* room : loop.front()->rooms())
    if (distinct_walls(room->wall_loop()) == walls) return true;
  return false;
}

namespace {

// What a saved furnishing carries besides its record, position and id.
void apply_saved(const protocol::HFurnishing& saved, HFurnishing& furnishing) {
  if (finite(saved.angle())) furnishing.set_angle(saved.angle());
  // A missing scale reads as zeros and is refused, leaving the scale at 1.
  const glm::vec3 scale = to_vec3(saved.scale());
  if (finite(scale)) furnishing.set_scale(scale);
  furnishing.set_reversed(saved.reversed());
  furnishing.set_material(to_materials(saved));
}

HFurnishing* create_saved(LandSurveyor& surveyor, const protocol::HFurnishing& saved,
                          const Object3DCollector& catalogue) {
  const glm::vec3 position = to_vec3(saved.position());
  if (!in_plan(position)) {
    CrashLogger::instance().log("[ERROR] {load_hfurnishings} furnishing %d has no usable position",
                                saved.id());
    return nullptr;
  }
  const Object3DMetaData* record = find_record(catalogue, saved.id());
  HFurnishing* furnishing = surveyor.create_furnishing(record, position, 0.0f, saved.name());
  if (!record) furnishing->set_catalogue_id(catalogue_id_of(saved.id()));
  apply_saved(saved, *furnishing);
  return furnishing;
}

void apply_saved(const protocol::HOpening& saved, HOpening& opening) {
  const glm::vec3 scale = to_vec3(saved.scale());
  // Already made at that scale; setting it again would refit a saved place.
  if (finite(scale) && scale != opening.scale()) opening.set_scale(scale);
  opening.set_orientation(saved.orientation());
  opening.set_reversed(saved.is_reversed());
  if (opening.wall() && !opening.wall()->is_visible()) opening.set_visible(false);
  opening.set_material(to_materials(saved));
}

HOpening* restore_saved(LandSurveyor& surveyor, const protocol::HOpening& saved, HWall* wall,
                        const Object3DCollector& catalogue) {
  const glm::vec3 position = to_vec3(saved.position());
  glm::vec3 scale = to_vec3(saved.scale());
  if (!finite(scale)) scale = glm::vec3(1.0f);
  const Object3DMetaData* record = find_record(catalogue, saved.id());
  HOpening* opening = surveyor.restore_opening(record, position, wall, saved.name(), scale);
  if (!opening) return nullptr;
  if (!record) opening->set_catalogue_id(catalogue_id_of(saved.id()));
  apply_saved(saved, *opening);
  return opening;
}

}  // namespace

void PlanLoader::load_hfurnishings(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  std::vector<std::pair<std::int32_t, glm::vec3>> loaded;
  for (const protocol::HFurnishing& saved : plan.hfurnishings()) {
    const glm::vec3 position = to_vec3(saved.position());
    const bool repeated = std::any_of(loaded.begin(), loaded.end(), [&](const auto& entry) {
      return entry.first == saved.id() && entry.second == position;
    });
    if (repeated) continue;
    if (create_saved(*m_surveyor, saved, catalogue)) loaded.emplace_back(saved.id(), position);
  }
}

HWall* PlanLoader::wall_under(int index, const glm::vec2& position) const {
  if (index < 0 || index >= static_cast<int>(m_wall_refs.size())) return nullptr;
  const std::vector<HWall*>& pieces = m_wall_refs[static_cast<std::size_t>(index)].pieces;
  HWall* best = nullptr;
  float best_distance = 0.0f;
  for (HWall* piece : pieces) {
    const float d = squared_distance_to_wall(*piece, position);
    if (!best || d < best_distance) {
      best = piece;
      best_distance = d;
    }
  }
  return best;
}

void PlanLoader::load_hopenings(const protocol::Plan& plan, const Object3DCollector& catalogue) {
  for (const protocol::HOpening& saved : plan.hopenings()) {
    const glm::vec3 position = to_vec3(saved.position());
    if (!in_plan(position)) continue;
    HWall* wall = wall_under(saved.on_wall_id(), glm::vec2(position));
    if (!wall) continue;
    restore_saved(*m_surveyor, saved, wall, catalogue);
  }
}

void PlanLoader::reload_hfurnishings(const protocol::Plan& plan,
                                     const std::vector<std::string>& ids,
                                     const Object3DCollector& catalogue) {
  for (const protocol::HFurnishing& saved : plan.hfurnishings())
    if (contains(ids, saved.name())) create_saved(*m_surveyor, saved, catalogue);
}

void PlanLoader::reload_hopenings(const protocol::Plan& plan, const std::vector<std::string>& ids,
                                  const Object3DCollector& catalogue) {
  for (const protocol::HOpening& saved : plan.hopenings()) {
    if (!contains(ids, saved.name())) continue;
    const int index = saved.on_wall_id();
    restore_opening_near(saved, index >= 0 && index < plan.hwalls_size() ? &plan.hwalls(index) : nullptr,
                         catalogue);
  }
}

void PlanLoader::restore_opening_near(const protocol::HOpening& saved, const protocol::HWall* was,
                                      const Object3DCollector& catalogue) {
  const auto& walls = m_surveyor->walls();
  const glm::vec3 position = to_vec3(saved.position());
  if (!in_plan(position)) return;
  const glm::vec2 at(position);
  // The wall it was saved on when the structure is still the same, else
  // the nearest wall, a visible one first: an opening of a hidden wall
  // must not be lost.
  HWall* wall = nullptr;
  const int index = saved.on_wall_id();
  if (was && index >= 0 && index < static_cast<int>(walls.size())) {
    HWall* candidate = walls[static_cast<std::size_t>(index)].get();
    if (candidate->front_position() == to_vec2(was->front_hpoint().point()) &&
        candidate->back_position() == to_vec2(was->back_hpoint().point()))
      wall = candidate;
  }
  if (!wall) wall = m_surveyor->nearest_wall(at, true);
  if (!wall) wall = m_surveyor->nearest_wall(at, false);
  if (!wall) {
    CrashLogger::instance().log("[ERROR] {reload_hopenings} no wall for opening %s",
                                saved.name().c_str());
    return;
  }
  restore_saved(*m_surveyor, saved, wall, catalogue);
}

}  // namespace vault

// ---- Undo and redo in place ----

namespace vault {

namespace {

bool read_varint(const std::string& bytes, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// A snapshot as the plan saver writes it in pieces: the version, the rooms'
// entries, the walls' (one piece each), the furnishings', the openings' and
// the default height, in that order; pieces may hold several entries.
struct SnapshotPieces {
  struct Entry {
    const std::string* piece;
    std::size_t start;  // where the entry starts in the piece
    std::size_t body;   // where its message starts
    std::size_t end;
    std::string_view bytes() const { return std::string_view(*piece).substr(start, end - start); }
    // The piece, when it holds this entry alone.
    const std::string* whole_piece() const {
      return start == 0 && end == piece->size() ? piece : nullptr;
    }
  };
  std::vector<Entry> rooms;
  std::vector<Entry> walls;
  std::vector<Entry> furnishings;
  std::vector<Entry> openings;
  std::optional<float> height;
};

bool split_snapshot(const PlanBytes& bytes, SnapshotPieces& out) {
  constexpr std::uint64_t kVersionTag = 2 << 3;
  constexpr std::uint64_t kHeightTag = (10 << 3) | 5;
  // The entries' fields in the order they come, each a length-delimited
  // message: rooms, walls, furnishings, openings.
  constexpr std::uint32_t kFields[] = {5, 6, 8, 9};
  std::vector<SnapshotPieces::Entry>* lists[] = {&out.rooms, &out.walls, &out.furnishings,
                                                  &out.openings};
  int stage = -1;  // the version first
  bool height = false, broken = false;
  bytes.for_each_piece([&](const PlanBytes::Piece& piece) {
    const std::string& data = *piece;
    std::size_t at = 0;
    while (!broken && at < data.size()) {
      const std::size_t start = at;
      std::uint64_t tag = 0, value = 0;
      if (height || !read_varint(data, at, tag)) {
        broken = true;
        return;
      }
      if (stage < 0) {
        broken = tag != kVersionTag || !read_varint(data, at, value);
        stage = 0;
        continue;
      }
      if (tag == kHeightTag) {
        broken = at + 4 > data.size();
        if (!broken) {
          std::uint32_t bits = 0;
          for (int b = 3; b >= 0; --b) bits = (bits << 8) | static_cast<unsigned char>(data[at + b]);
          out.height = std::bit_cast<float>(bits);
        }
        at += 4;
        height = true;
        continue;
      }
      int kind = 0;
      while (kind < 4 && tag != ((kFields[kind] << 3) | 2)) ++kind;
      if (kind == 4 || kind < stage || !read_varint(data, at, value) || value > data.size() - at) {
        broken = true;
        return;
      }
      stage = kind;
      lists[kind]->push_back({&data, start, at, at + static_cast<std::size_t>(value)});
      at += static_cast<std::size_t>(value);
    }
  });
  return !broken && stage >= 0;
}

template <class Message>
bool parse_entry(const SnapshotPieces::Entry& entry, Message& message) {
  return message.ParsePartialFromArray(entry.piece->data() + entry.body,
                                       static_cast<int>(entry.end - entry.body));
}

// The name field (2) of a furnishing's or opening's entry, read without
// parsing the rest; empty when it has none.
std::string_view entry_name(const SnapshotPieces::Entry& entry) {
  const std::string& data = *entry.piece;
  std::size_t at = entry.body;
  while (at < entry.end) {
    std::uint64_t tag = 0, value = 0;
    if (!read_varint(data, at, tag)) return {};
    switch (tag & 7) {
      case 0:
        if (!read_varint(data, at, value)) return {};
        break;
      case 1:
        at += 8;
        break;
      case 5:
        at += 4;
        break;
      case 2:
        if (!read_varint(data, at, value) || value > entry.end - at) return {};
        if (tag >> 3 == 2) return std::string_view(data).substr(at, static_cast<std::size_t>(value));
        at += static_cast<std::size_t>(value);
        break;
      default:
        return {};
    }
  }
  return {};
}

// The number of a saved point id of the POINT tag, or -1.
std::int64_t point_number(const std::string& id) {
  const UniqueIDFactory::SplitId split = UniqueIDFactory::split_id(id);
  return split.ok && split.tag == "POINT" ? static_cast<std::int64_t>(split.number) : -1;
}

}  // namespace

std::optional<float> PlanLoader::default_height(const PlanBytes& snapshot) {
  SnapshotPieces pieces;
  if (!split_snapshot(snapshot, pieces) || !pieces.height || !usable_size(*pieces.height)) return std::nullopt;
  return pieces.height;
}

bool PlanLoader::restore_structure(const PlanBytes& target, const Object3DCollector& catalogue) {
  SnapshotPieces pieces;
  if (!split_snapshot(target, pieces)) return false;
  LandSurveyor& surveyor = *m_surveyor;
  const PlanSaver& saver = surveyor.saver();

  // The plan's walls and rooms whose last written entry is the target's:
  // they stay. A wall or room changed since it was last written is found out
  // by the caller's check of the result.
  std::unordered_map<const std::string*, HWall*> wall_of_piece;
  wall_of_piece.reserve(surveyor.walls().size());
  for (const auto& wall : surveyor.walls())
    if (const auto& entry = wall->saved_form().entry) wall_of_piece.emplace(entry.get(), wall.get());
  std::vector<HWall*> walls(pieces.walls.size(), nullptr);
  std::unordered_set<const HWall*> kept_walls;
  kept_walls.reserve(walls.size());
  std::vector<protocol::HWall> new_walls;
  std::int64_t top_wall = -1, top_point = -1, top_room = -1;
  for (std::size_t i = 0; i < walls.size(); ++i) {
    const auto it = wall_of_piece.find(pieces.walls[i].whole_piece());
    if (it != wall_of_piece.end() && kept_walls.insert(it->second).second) {
      walls[i] = it->second;
      continue;
    }
    protocol::HWall saved;
    if (!parse_entry(pieces.walls[i], saved)) return false;
    // What the loader would refuse or cut is left to it.
    const glm::vec2 front = to_vec2(saved.front_hpoint().point());
    const glm::vec2 back = to_vec2(saved.back_hpoint().point());
    if (!in_plan(front) || !in_plan(back) || !usable_size(saved.width()) ||
        (saved.has_height() && !usable_size(saved.height())))
      return false;
    top_wall = std::max<std::int64_t>(top_wall, saved.id());
    top_point = std::max({top_point, point_number(saved.front_hpoint().id()),
                          point_number(saved.back_hpoint().id())});
    new_walls.push_back(std::move(saved));
  }

  // Rooms by what the saver last wrote of them (the plan as it is).
  std::unordered_map<std::string_view, PlanSaver::WrittenRoom> room_of_entry;
  room_of_entry.reserve(saver.written_rooms());
  for (std::size_t i = 0; i < saver.written_rooms(); ++i) {
    const PlanSaver::WrittenRoom written = saver.written_room(i);
    room_of_entry.emplace(written.entry, written);
  }
  std::vector<HRoom*> rooms(pieces.rooms.size(), nullptr);
  std::unordered_set<const HRoom*> kept_rooms;
  std::vector<protocol::HRoom> new_rooms;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    const auto it = room_of_entry.find(pieces.rooms[i].bytes());
    HRoom* room = it != room_of_entry.end() ? const_cast<HRoom*>(it->second.room) : nullptr;
    // A room stays when its loop is made of the walls at the places its
    // entry names.
    bool stays = room && !kept_rooms.count(room);
    if (stays) {
      const std::vector<std::int32_t>& places = *it->second.places;
      const auto& loop = room->wall_loop();
      stays = places.size() == loop.size();
      for (std::size_t k = 0; stays && k < loop.size(); ++k)
        stays = places[k] >= 0 && static_cast<std::size_t>(places[k]) < walls.size() &&
                walls[static_cast<std::size_t>(places[k])] == loop[k];
    }
    if (stays) {
      rooms[i] = room;
      kept_rooms.insert(room);
      continue;
    }
    protocol::HRoom saved;
    if (!parse_entry(pieces.rooms[i], saved)) return false;
    for (const std::int32_t place : saved.connected_hwalls())
      if (place < 0 || static_cast<std::size_t>(place) >= walls.size()) return false;
    top_room = std::max<std::int64_t>(top_room, saved.id());
    new_rooms.push_back(std::move(saved));
  }

  // Out with what goes: a room on a wall that goes goes too, as it cannot
  // have stayed.
  std::unordered_set<const HRoom*> doomed_rooms;
  for (const auto& room : surveyor.rooms())
    if (!kept_rooms.count(room.get())) doomed_rooms.insert(room.get());
  std::unordered_set<const HWall*> doomed_walls;
  for (const auto& wall : surveyor.walls())
    if (!kept_walls.count(wall.get())) doomed_walls.insert(wall.get());

  // Openings: those written as the target has them, on a wall that stays
  // at the place they name, stay; the others go, and the target's missing
  // ones come back on the walls at their places. Settled before anything
  // goes: the openings of the walls that go go with them.
  std::unordered_map<std::string_view, PlanSaver::WrittenOpening> opening_of_entry;
  opening_of_entry.reserve(saver.written_openings());
  for (std::size_t i = 0; i < saver.written_openings(); ++i) {
    const PlanSaver::WrittenOpening written = saver.written_opening(i);
    opening_of_entry.emplace(written.entry, written);
  }
  std::unordered_set<const HOpening*> standing;
  std::vector<const SnapshotPieces::Entry*> missing;
  for (const SnapshotPieces::Entry& entry : pieces.openings) {
    const auto it = opening_of_entry.find(entry.bytes());
    if (it != opening_of_entry.end()) {
      const PlanSaver::WrittenOpening& written = it->second;
      const auto place = static_cast<std::size_t>(written.place);
      if (written.place >= 0 && place < walls.size() && walls[place] &&
          walls[place] == written.opening->wall() && standing.insert(written.opening).second)
        continue;
    }
    missing.push_back(&entry);
  }
  // Those on walls that go go with them.
  std::vector<HOpening*> doomed_openings;
  for (HOpening* opening : surveyor.openings())
    if (!standing.count(opening) && !doomed_walls.count(opening->wall()))
      doomed_openings.push_back(opening);
  for (HOpening* opening : doomed_openings) surveyor.remove_furnishing(opening);

  surveyor.drop_structure(doomed_rooms, doomed_walls);

  // In with the new walls, as the loader builds a saved wall that nothing
  // cuts.
  UniqueIDFactory& factory = surveyor.id_factory();
  reserve_through(factory, "WALL", top_wall);
  reserve_through(factory, "POINT", top_point);
  reserve_through(factory, "ROOM", top_room);
  // A saved point is the plan's point of its name at its place: two points
  // the snapshot has at one place, apart, stay apart.
  std::vector<HPoint*> nearby;
  auto point_for = [&](const protocol::HPoint& saved) -> std::shared_ptr<HPoint> {
    const glm::vec2 at = to_vec2(saved.point());
    nearby.clear();
    surveyor.points().near({at, at}, nearby);
    for (HPoint* found : nearby)
      if (found->id() == saved.id() && positions_match(found->position(), at))
        return found->shared_from_this();
    std::shared_ptr<HPoint> point = HPoint::create(at, &surveyor.points(), factory, "POINT");
    point->rename(saved.id());
    return point;
  };
  auto next_new = new_walls.begin();
  for (HWall*& slot : walls) {
    if (slot) continue;
    const protocol::HWall& saved = *next_new++;
    std::shared_ptr<HPoint> front = point_for(saved.front_hpoint());
    std::shared_ptr<HPoint> back = point_for(saved.back_hpoint());
    if (front == back) return false;
    HWall* wall =
        surveyor.append_wall(std::make_unique<HWall>(std::move(front), std::move(back), surveyor,
                                                     "WALL"));
    wall->renumber("WALL", saved.id());
    wall->set_visible(saved.is_visible());
    wall->set_width(saved.width());
    if (saved.has_height()) wall->set_height(saved.height());
    wall->set_materials(to_materials(saved));
    slot = wall;
  }

  auto next_room = new_rooms.begin();
  for (HRoom*& slot : rooms) {
    if (slot) continue;
    const protocol::HRoom& saved = *next_room++;
    std::vector<std::vector<HWall*>> singles;
    singles.reserve(static_cast<std::size_t>(saved.connected_hwalls_size()));
    for (const std::int32_t place : saved.connected_hwalls())
      singles.push_back({walls[static_cast<std::size_t>(place)]});
    std::vector<const std::vector<HWall*>*> chains;
    for (const auto& single : singles) chains.push_back(&single);
    if (chains.empty()) return false;
    const bool closed =
        chains.size() > 1 &&
        saved.connected_hwalls(0) == saved.connected_hwalls(saved.connected_hwalls_size() - 1);
    std::vector<HWall*> loop = expand_loop(chains, closed);
    if (repeats_a_room(loop)) return false;
    HRoom* room = surveyor.create_room(std::move(loop));
    if (!room) return false;
    room->set_name(saved.name());
    room->renumber("ROOM", saved.id());
    room->set_materials(to_materials(saved));
    slot = room;
  }
  if (!surveyor.relist_structure(walls, rooms)) return false;
  // A whole rebuild makes every room's inner outline from the walls as they
  // all stand; the rooms that stay take theirs so too (their nodes only
  // where it differs).
  for (HRoom* room : rooms)
    if (kept_rooms.count(room)) room->settle_inner_outline();

  for (const SnapshotPieces::Entry* entry : missing) {
    protocol::HOpening saved;
    if (!parse_entry(*entry, saved)) return false;
    const glm::vec3 position = to_vec3(saved.position());
    const int place = saved.on_wall_id();
    if (!in_plan(position) || place < 0 || static_cast<std::size_t>(place) >= walls.size())
      continue;
    restore_saved(surveyor, saved, walls[static_cast<std::size_t>(place)], catalogue);
  }
  return true;
}

bool PlanLoader::restore_listed(const PlanBytes& target, const std::vector<std::string>& ids,
                                bool openings, const Object3DCollector& catalogue,
                                std::vector<std::string>& names) {
  SnapshotPieces pieces;
  if (!split_snapshot(target, pieces)) return false;
  names.clear();
  names.reserve(pieces.furnishings.size());
  for (const SnapshotPieces::Entry& entry : pieces.furnishings) {
    names.emplace_back(entry_name(entry));
    if (!contains(ids, names.back())) continue;
    protocol::HFurnishing saved;
    if (!parse_entry(entry, saved)) return false;
    create_saved(*m_surveyor, saved, catalogue);
  }
  if (!openings) return true;
  for (const SnapshotPieces::Entry& entry : pieces.openings) {
    if (!contains(ids, std::string(entry_name(entry)))) continue;
    protocol::HOpening saved;
    if (!parse_entry(entry, saved)) return false;
    // The wall it was saved on, as reload_hopenings finds it.
    const int index = saved.on_wall_id();
    protocol::HWall was;
    const bool known = index >= 0 && static_cast<std::size_t>(index) < pieces.walls.size() &&
                       parse_entry(pieces.walls[static_cast<std::size_t>(index)], was);
    restore_opening_near(saved, known ? &was : nullptr, catalogue);
  }
  return true;
}

}  // namespace vault
