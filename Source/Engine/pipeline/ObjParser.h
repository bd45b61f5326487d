#pragma once
// Wavefront OBJ text read into faces grouped by the material in force.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "Engine/pipeline/BaseParser.h"

namespace vistra::pipeline {

// 1-based indices as written; 0 where the corner leaves an index out.
struct ObjCorner {
  int position = 0;
  int normal = 0;
  int texture_coordinate = 0;
};

struct ObjFace {
  ObjCorner corners[4];
  int corner_count = 0;
};

struct ObjGroup {
  std::string material_name;
  std::vector<ObjFace> faces;
};

class ObjParser : public BaseParser {
 public:
  // A face holds at most this many corners; longer ones are skipped.
  static constexpr int kMaxCorners = 4;

  // Parses at once; the text need not outlive the parser.
  explicit ObjParser(std::string_view text);
  explicit ObjParser(const char* text);

  // Groups with faces, ordered by byte-wise comparison of their names.
  const std::map<std::string, ObjGroup>& get_groups() const { return m_groups; }
  const std::vector<glm::vec3>& get_positions() const { return m_positions; }
  const std::vector<glm::vec3>& get_normals() const { return m_normals; }
  const std::vector<glm::vec2>& get_texture_coordinates() const { return m_texture_coordinates; }
  const std::vector<std::string>& get_material_libraries() const { return m_material_libraries; }
  // Every face read, whatever its corner count.
  int get_face_count() const { return m_face_count; }

 private:
  void parse();
  bool parse_face();

  std::map<std::string, ObjGroup> m_groups;
  ObjGroup* m_current_group = nullptr;
  std::vector<glm::vec3> m_positions;
  std::vector<glm::vec3> m_normals;
  std::vector<glm::vec2> m_texture_coordinates;
  std::vector<std::string> m_material_libraries;
  int m_face_count = 0;
};

}  // namespace vistra::pipeline
