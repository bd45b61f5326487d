#pragma once
// A vault in a recording world with the small test catalogue, and helpers
// that draw walls inside recorded structure edits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "PersistenceFixture.h"
#include "support/ModelTestWorld.h"
#include "support/TempSettings.h"

namespace modeltest {

inline std::string saved_bytes(const Vault& vault) {
  protocol::Plan message;
  vault.save(message);
  return message.SerializePartialAsString();
}

class VaultTest : public ::testing::Test {
 protected:
  vault::LandSurveyor& engine() { return vault.land_surveyor(); }
  const Object3DMetaData* record(std::uint64_t id) const { return catalogue->find_by_id(id); }

  // Drawn inside its own structure edit, as the wall tool records it.
  std::vector<vault::HWall*> draw(glm::vec2 a, glm::vec2 b) {
    vault.begin_edit(nullptr);
    bool resolved = false;
    auto walls = engine().add_walls(a, b, resolved);
    vault.commit_or_cancel_edit();
    return walls;
  }

  void draw_square(glm::vec2 origin = {0, 0}, float side = 4.0f) {
    draw(origin, origin + glm::vec2(side, 0));
    draw(origin + glm::vec2(side, 0), origin + glm::vec2(side, side));
    draw(origin + glm::vec2(side, side), origin + glm::vec2(0, side));
    draw(origin + glm::vec2(0, side), origin);
  }

  vault::HWall* wall_between(glm::vec2 a, glm::vec2 b) {
    for (const auto& w : engine().walls()) {
      const glm::vec2 f = w->front_position(), k = w->back_position();
      if ((Near(f, a) && Near(k, b)) || (Near(f, b) && Near(k, a))) return w.get();
    }
    return nullptr;
  }

  vault::HRoom* room(std::size_t i) { return engine().rooms().at(i).get(); }
  std::size_t recorded() const { return vault.land_surveyor().undo_redo().size(); }

  // First in, last out: the vault reads its settings when made and writes
  // the plan history when it goes.
  testsupport::TempSettings settings;
  testsupport::ModelTestWorld world;
  std::unique_ptr<Object3DCollector> catalogue = make_catalogue();
  Vault vault;
};

}  // namespace modeltest
