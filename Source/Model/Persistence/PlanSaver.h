#pragma once
// Writes the objects of a plan graph engine into the plan schema message.
#include <memory>
#include <string>

#include "Model/Persistence/PlanBytes.h"

namespace protocol {
class Plan;
}

namespace vault {

class HOpening;
class LandSurveyor;

class PlanSaver {
 public:
  explicit PlanSaver(const LandSurveyor& surveyor) : m_surveyor(&surveyor) {}
  PlanSaver(const PlanSaver&) = delete;
  PlanSaver& operator=(const PlanSaver&) = delete;

  // Replaces the message's walls, points, rooms, furnishings and openings;
  // its id, name and description are left alone.
  void save(protocol::Plan& plan) const;
  // The bytes of what save writes into an empty message, as the message
  // would serialize them, in pieces: the entry of a wall or room whose saved
  // values did not change since the last call is the piece written then, and
  // a block of pieces that like holds at the same place is like's. With
  // structure_as_like, nothing of the walls and rooms changed since like
  // was written: its blocks of them are taken without a look at the plan.
  void save_pieces(PlanBytes& out, const PlanBytes* like = nullptr,
                   bool structure_as_like = false) const;
  void save_bytes(std::string& out) const;
  // The serialized protocol::HOpening the savers write for an opening whose
  // wall has that place in the wall list.
  static std::string opening_bytes(const HOpening& opening, int wall_index);

 private:
  // The version with the rooms, and the walls: two runs.
  PlanBytes structure_pieces(const PlanBytes* like) const;

  const LandSurveyor* m_surveyor;
  // The last tail of the message that held only the default wall height.
  mutable std::shared_ptr<const std::string> m_tail;
};

}  // namespace vault
