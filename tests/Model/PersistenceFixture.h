#pragma once
// A plan engine with a small catalogue, and helpers to compare saved plans.
#include <memory>
#include <string>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "PlanFixture.h"
#include "support/ModelTestWorld.h"

namespace modeltest {

// Catalogue ids of the test catalogue.
enum : std::uint64_t { kSofaId = 11, kTableId = 12, kDoorId = 21, kWindowId = 22 };

inline std::unique_ptr<Object3DCollector> make_catalogue() {
  auto catalogue = std::make_unique<Object3DCollector>();
  auto add = [&catalogue](Object3DMetaData record) {
    catalogue->add_record(std::make_unique<Object3DMetaData>(std::move(record)));
  };
  add(testsupport::make_record(kSofaId, "Sofa", "200x80x90"));
  add(testsupport::make_record(kTableId, "Table", "100x75x80"));
  add(testsupport::make_record(kDoorId, "Door", "90x200x10", true, 0.0f));
  add(testsupport::make_record(kWindowId, "Window", "100x120x10", true, 0.9f));
  return catalogue;
}

// Binary form of what the engine saves (the document fields are not ours,
// so partial serialisation).
inline std::string saved_bytes(const vault::LandSurveyor& plan) {
  protocol::Plan message;
  plan.save(message);
  return message.SerializePartialAsString();
}

// Plan objects keep plain pointers to their records: the catalogue is made
// before the plan and goes after it.
struct CatalogueHolder {
  std::unique_ptr<Object3DCollector> catalogue = make_catalogue();
};

class PersistenceTest : protected CatalogueHolder, public PlanTest {
 protected:
  const Object3DMetaData* record(std::uint64_t id) const { return catalogue->find_by_id(id); }

  // Draws a wall inside its own structure edit, as the wall tool does.
  std::vector<vault::HWall*> draw_recorded(glm::vec2 a, glm::vec2 b) {
    plan.begin_edit(nullptr);
    auto walls = draw(a, b);
    plan.commit_edit();
    return walls;
  }

  // The closed 4 x 4 m square, one recorded edit per wall.
  void draw_square() {
    draw_recorded({0, 0}, {4, 0});
    draw_recorded({4, 0}, {4, 4});
    draw_recorded({4, 4}, {0, 4});
    draw_recorded({0, 4}, {0, 0});
  }
};

}  // namespace modeltest
