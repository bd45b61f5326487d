#pragma once
// A catalogue record of one of the bundle's models, as the catalogue
// reader fills it for the plan scene's nodes.
#include <string>
#include <utility>
#include <vector>

#include "Model/Catalogue/Object3DMetaData.h"

namespace scenetest {

inline Object3DMetaData catalogue_record(const std::string& file, bool opening = false, float height_from_ground = 0.0f,
                                         std::vector<OpeningLeaf> leaves = {}) {
  Object3DMetaData record;
  record.object_file = "Data/Objects/" + file;
  record.name = file;
  record.is_opening = opening;
  record.height_from_ground = height_from_ground;
  record.leaves = std::move(leaves);
  return record;
}

}  // namespace scenetest
