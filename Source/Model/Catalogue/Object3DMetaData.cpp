/*
 * Formats a record's size text through the unit system for display.
 */
#include "Model/Catalogue/Object3DMetaData.h"

#include "Model/Units/UnitSystem.h"

std::string Object3DMetaData::dimension_text() const {
  return UnitSystem::format_dimensions(size_text);
}
