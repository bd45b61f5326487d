#pragma once
// Writes the objects of a plan graph engine into the plan schema message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Model/Persistence/PlanBytes.h"

namespace protocol {
class Plan;
}

namespace vault {

class HOpening;
class HRoom;
class LandSurveyor;

// What of a plan did not change since an earlier save in pieces: its blocks
// of it are taken without a look at the plan.
struct UnchangedParts {
  bool structure = false;    // the walls and rooms
  bool furnishings = false;  // the furnishings
  bool openings = false;     // the openings (their walls' places too), the height
};

// What changed of the walls, rooms and openings of a plan since an earlier
// save in pieces, as the plan's objects tell it. `whole` when anything else
// may have changed: everything is then looked at.
struct StructureEdits {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // What happened to the wall list, in order: a wall changed, or one was
  // taken out, at a place of the list as it stood then. Walls after one
  // taken out move up the list, and the rooms and openings that name them
  // are written again. Walls put in go at the end.
  struct WallEvent {
    std::size_t place;
    bool out;
  };
  std::vector<WallEvent> walls;
  // The places rooms were taken out at, in the order they went.
  std::vector<std::size_t> rooms_out;
  // Rooms and openings that may have changed (some may be gone since).
  std::vector<const HRoom*> rooms;
  std::vector<const HOpening*> openings;
  bool whole = true;

  void wall_at(std::size_t place) { walls.push_back({place, false}); }
  void wall_out_at(std::size_t place) { walls.push_back({place, true}); }
  // Done with what was told: nothing changed since.
  void reset() {
    walls.clear();
    rooms_out.clear();
    rooms.clear();
    openings.clear();
    whole = false;
  }
};

class PlanSaver {
 public:
  explicit PlanSaver(const LandSurveyor& surveyor) : m_surveyor(&surveyor) {}
  PlanSaver(const PlanSaver&) = delete;
  PlanSaver& operator=(const PlanSaver&) = delete;

  // Replaces the message's walls, points, rooms, furnishings and openings;
  // its id, name and description are left alone.
  void save(protocol::Plan& plan) const;
  using Unchanged = UnchangedParts;
  // The runs of the pieces: the version and the rooms, the walls, the
  // furnishings, the openings and the height.
  static constexpr std::size_t kRuns = 4;
  // The bytes of what save writes into an empty message, as the message
  // would serialize them, in pieces: the entry of an object whose saved
  // values did not change since the last call is the piece written then,
  // and a block of pieces that like holds at the same place is like's.
  // With edits, the walls and rooms changed since like was written only
  // where they say.
  void save_pieces(PlanBytes& out, const PlanBytes* like = nullptr, Unchanged unchanged = {},
                   const StructureEdits* edits = nullptr) const;
  void save_bytes(std::string& out) const;
  // True when save_pieces following like, told these edits, would take the
  // walls and rooms as like has them: nothing told, no room to read again,
  // and like's walls and rooms those this saver last wrote and the plan
  // still lists.
  bool keeps_structure(const PlanBytes& like, const StructureEdits& edits) const;
  // Changes whenever the saver's record of what it last wrote changes: edits
  // told since one save hold for the next one only while it stays.
  std::uint64_t generation() const { return m_generation; }
  // The serialized protocol::HOpening the savers write for an opening whose
  // wall has that place in the wall list.
  static std::string opening_bytes(const HOpening& opening, int wall_index);
  // The openings in the order they are saved (kept while none comes or
  // goes and no identifier changes).
  const std::vector<const HOpening*>& openings_in_order() const;

  // Rooms and openings are written in chunks of this many.
  static constexpr std::size_t kChunk = 64;
  // What the last save in pieces wrote of the i-th room or opening: its
  // entry, and for a room the places of its walls.
  struct WrittenRoom {
    const HRoom* room;
    std::string_view entry;
    const std::vector<std::int32_t>* places;
  };
  std::size_t written_rooms() const { return m_rooms.size(); }
  WrittenRoom written_room(std::size_t i) const;
  struct WrittenOpening {
    const HOpening* opening;
    std::string_view entry;
    std::int32_t place;
  };
  std::size_t written_openings() const { return m_openings.size(); }
  WrittenOpening written_opening(std::size_t i) const;
  // Takes the chunks of rooms and openings of bytes (the same as the last
  // save in pieces wrote) in place of those equal to them, so that later
  // saves share them.
  void adopt_chunks(const PlanBytes& bytes) const;

 private:
  // What was last written of each room or opening, in the order written:
  // their entries are written again from it alone when only the places of
  // their walls changed.
  struct RoomRecord {
    const HRoom* room = nullptr;
    std::uint64_t revision = 0;
    std::uint64_t materials_revision = 0;
    std::uint64_t materials_asked = 0;
    std::string fields;     // the fields before the walls
    std::string materials;  // after them
    std::vector<std::int32_t> places;
    std::uint32_t offset = 0, size = 0;  // the entry in its chunk
  };
  struct OpeningRecord {
    const HOpening* opening = nullptr;
    std::uint64_t revision = 0;
    std::uint64_t materials_revision = 0;
    std::uint64_t materials_asked = 0;
    std::string fields;     // the fields before the wall's place
    std::string materials;  // after it
    std::int32_t place = -1;
    std::uint32_t offset = 0, size = 0;
  };
  // Places of the wall list before walls were taken out, in increasing
  // order.
  using Removed = std::vector<std::size_t>;
  // The walls events as places of the wall list last written: those taken
  // out (removed) and those changed (not taken out), both in increasing
  // order.
  struct WallPlaces {
    Removed removed;
    std::vector<std::size_t> changed;
  };

  // The version with the rooms, and the walls: two runs.
  PlanBytes structure_pieces(const PlanBytes* like, const StructureEdits* edits,
                             const WallPlaces& places) const;
  PlanBytes furnishing_pieces(const PlanBytes* like) const;
  PlanBytes opening_pieces(const PlanBytes* like, const StructureEdits* edits,
                           const Removed& removed) const;
  // The records brought up to date (all of them without edits); marks the
  // chunks that change.
  void update_rooms(const StructureEdits* edits, const Removed& removed,
                    std::vector<bool>& changed) const;
  void update_openings(const StructureEdits* edits, const Removed& removed,
                       std::vector<bool>& changed) const;
  // The walls events as places of the wall list last written.
  WallPlaces wall_places(const StructureEdits& edits) const;
  // The walls' run following like's, only the walls changed or put in
  // looked at; false when like's run is not the one last written.
  bool patch_walls(PlanBytes::Builder& run, const PlanBytes& like, const WallPlaces& places) const;

  const LandSurveyor* m_surveyor;
  // The last piece of the default wall height.
  mutable std::shared_ptr<const std::string> m_tail;
  // The rooms and openings as last written, their entries in chunks (a
  // piece for every kChunk of them), and the wall count then.
  mutable std::vector<RoomRecord> m_rooms;
  mutable std::vector<PlanBytes::Piece> m_room_chunks;
  // The last place of the wall list each chunk's records named when it was
  // written: a wall taken out before it leaves the chunk as it was.
  mutable std::vector<std::int32_t> m_room_chunk_last;
  // Their sizes, so that a save passing over them need not look at them.
  mutable std::vector<std::size_t> m_room_chunk_sizes;
  // The records naming a wall that was not in the list when written.
  mutable std::vector<std::size_t> m_unlisted_rooms;
  mutable std::vector<OpeningRecord> m_openings;
  mutable std::vector<PlanBytes::Piece> m_opening_chunks;
  mutable std::size_t m_walls_written = 0;
  mutable std::uint64_t m_generation = 0;
  // The openings' version (OpeningRegistry) the records were read at.
  mutable std::uint64_t m_openings_version = ~std::uint64_t{0};
  mutable std::unordered_map<const HOpening*, std::size_t> m_opening_at;
  mutable std::vector<const HOpening*> m_opening_order;
  mutable std::uint64_t m_opening_order_version = ~std::uint64_t{0};
  mutable std::uint64_t m_opening_order_renames = ~std::uint64_t{0};
};

}  // namespace vault
