#pragma once
// Catalogue records of furniture, openings and textures. Owned by their
// collector; everyone else holds plain pointers.
#include <cstdint>
#include <string>
#include <vector>

struct OpeningLeaf {
  float pivotal = 0.0f;
  float length = 0.0f;
  int direction = 0;
};

struct Object3DMetaData {
  std::uint64_t id = 0;             // catalogue id; what plans save as the furnishing's id
  std::string object_file;          // "Data/Objects/" + file name
  std::string preview_file;         // "Data/Objects/Previews/" + file name
  std::uint32_t category = 0;
  std::string name;                 // localised
  std::string size_text;            // "W x H x D" in whole centimetres, e.g. "80x75x60"
  bool is_opening = false;
  float height_from_ground = 0.0f;  // metres
  bool invisible = false;
  bool pick_with_box = false;
  std::vector<OpeningLeaf> leaves;  // doors only: 0, 1 or 2
  bool is_template = false;
  std::uint64_t parent_id = 0;      // template records: the template's id in the store

  // The size text formatted for display in the current unit system.
  std::string dimension_text() const;
};

struct Texture3DMetaData {
  std::uint64_t id = 0;
  std::string texture_file;  // "Data/Textures/PVR/" + file name
  std::string preview_file;  // "Data/Textures/Previews/" + preview name
  std::uint32_t category = 0;
};
