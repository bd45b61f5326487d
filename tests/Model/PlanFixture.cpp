/*
 * Checks that rooms, walls and points refer to one another consistently and that the plan holds
 * every object they name. Each problem becomes one text line, and an empty result means none was
 * found. The last check compares the engine's snapshot bytes with the partial serialisation of the
 * saved message.
 */
#include "PlanFixture.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "GeneratedInterface/Plan.pb.h"

namespace modeltest {

std::string plan_faults(const vault::LandSurveyor& plan, bool at_most_two) {
  std::ostringstream faults;
  // Linear scans by pointer identity, used to reject references to objects the plan does not hold.
  auto holds_wall = [&plan](const vault::HWall* wall) {
    return std::any_of(plan.walls().begin(), plan.walls().end(),
                       [wall](const auto& w) { return w.get() == wall; });
  };
  auto holds_room = [&plan](const vault::HRoom* room) {
    return std::any_of(plan.rooms().begin(), plan.rooms().end(),
                       [room](const auto& r) { return r.get() == room; });
  };
  for (const auto& room : plan.rooms()) {
    const auto& loop = room->wall_loop();
    // A closed loop repeats its first wall at the end, so a triangle has 4 entries.
    if (loop.size() < 3 || loop.front() != loop.back()) {
      faults << room->id() << " loop not closed\n";
      continue;
    }
    // The continue skips the per-wall checks below, which would dereference those walls.
    if (!std::all_of(loop.begin(), loop.end(), holds_wall)) {
      faults << room->id() << " refers to a wall the plan does not hold\n";
      continue;
    }
    // The loop stops before the last entry, since that repeats the first.
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
      if (!loop[i]->rooms().count(room.get())) faults << room->id() << " unknown to its wall\n";
      if (!loop[i]->common_point(*loop[i + 1])) faults << room->id() << " loop broken\n";
      // The search covers from i+1 up to, but not including, the closing repeat. For {A,B,C,A} at
      // i=0 it searches {B,C}, so the closing A is not counted as a second walk.
      if (std::find(loop.begin() + static_cast<std::ptrdiff_t>(i) + 1, loop.end() - 1, loop[i]) !=
          loop.end() - 1)
        faults << room->id() << " walks " << loop[i]->id() << " twice\n";
    }
  }
  for (const auto& wall : plan.walls()) {
    if (at_most_two && wall->rooms().size() > 2) faults << wall->id() << " borders more than two rooms\n";
    for (const vault::HRoom* room : wall->rooms()) {
      if (!holds_room(room)) {
        faults << wall->id() << " knows a room the plan does not hold\n";
        continue;
      }
      const auto& loop = room->wall_loop();
      if (std::find(loop.begin(), loop.end(), wall.get()) == loop.end())
        faults << wall->id() << " not in the loop of " << room->id() << "\n";
    }
    // The point set is keyed by non-const pointers, hence the const_cast for the lookup.
    for (const auto* end : {wall->front_point().get(), wall->back_point().get()}) {
      if (!plan.points().count(const_cast<vault::HPoint*>(end)))
        faults << wall->id() << " ends on a point the plan does not hold\n";
      if (!end->wall_set().count(wall.get())) faults << wall->id() << " unknown to its point\n";
    }
    if (wall->front_point() == wall->back_point()) faults << wall->id() << " has no length\n";
  }
  for (const vault::HPoint* point : plan.points()) {
    if (point->wall_set().empty()) faults << point->id() << " left without walls\n";
    for (const vault::HWall* wall : point->wall_set())
      if (!holds_wall(wall)) faults << point->id() << " holds a wall the plan does not\n";
  }
  // The count is reported as one line.
  if (const std::size_t n = plan.misplaced_objects()) faults << n << " objects misplaced in the indexes\n";
  protocol::Plan message;
  plan.save(message);
  std::string snapshot;
  plan.save_bytes(snapshot);
  // The snapshot must be byte-identical to the save, not merely decode to the same message.
  if (snapshot != message.SerializePartialAsString()) faults << "snapshot differs from the save\n";
  return faults.str();
}

}  // namespace modeltest
