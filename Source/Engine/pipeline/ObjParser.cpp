/*
 * Reads OBJ text in one pass, in the constructor. It collects positions, normals, texture
 * coordinates and library names, and files each face under the group of the material named by the
 * latest usemtl. Faces that come before any usemtl go to a base group, and groups that end with no
 * faces are removed. Each item is tried against the keywords in turn, with the cursor reset after
 * a failed try. The first item that can't be read stops the parse with a warning.
 */
#include "Engine/pipeline/ObjParser.h"

namespace vistra::pipeline {

namespace {
constexpr const char* kBaseMaterial = "base_material";
bool starts_index(const char* p, const char* end) {
  // A corner starts with a digit or a '-', so signed indices are read as written.
  return p < end && (*p == '-' || (*p >= '0' && *p <= '9'));
}
}  // namespace

ObjParser::ObjParser(std::string_view text) : BaseParser(text) { parse(); }

ObjParser::ObjParser(const char* text)
    : ObjParser(text ? std::string_view(text) : std::string_view()) {}

void ObjParser::parse() {
  {
    // The base group is made first, so faces before any usemtl have somewhere to go.
    ObjGroup& base = m_groups[kBaseMaterial];
    base.material_name = kBaseMaterial;
    m_current_group = &base;
  }
  std::string name;
  while (next_item()) {
    const char* item = m_cursor;
    if (match("#")) {
      skip_to_line_end();
      continue;
    }
    // Smoothing lines and g lines are read past and change nothing; only usemtl starts a group.
    if (match("s") && read_name(name)) continue;
    m_cursor = item;
    if (match("mtllib") && read_name(name)) {
      m_material_libraries.push_back(name);
      continue;
    }
    m_cursor = item;
    if (match("g") && read_name(name)) continue;
    m_cursor = item;
    if (match("usemtl") && read_name(name)) {
      // A repeated usemtl goes back to the existing group, so its faces gather into one submesh.
      auto [it, inserted] = m_groups.try_emplace(name);
      if (inserted) it->second.material_name = name;
      m_current_group = &it->second;
      continue;
    }
    m_cursor = item;
    glm::vec3 v;
    // The trailing space keeps vn and vt lines from matching as positions.
    if (match("v ") && read_vec(&v.x, 3)) {
      m_positions.push_back(v);
      continue;
    }
    m_cursor = item;
    if (match("vn ") && read_vec(&v.x, 3)) {
      m_normals.push_back(v);
      continue;
    }
    m_cursor = item;
    if (match("vt ") && read_vec(&v.x, 2)) {
      float dropped;
      const char* after = m_cursor;
      // An optional third coordinate is read and dropped. If none is there, the cursor goes back.
      if (!read_float(dropped)) m_cursor = after;
      m_texture_coordinates.push_back(glm::vec2(v.x, v.y));
      continue;
    }
    m_cursor = item;
    // An f with no readable corner fails and ends the parse.
    if (match("f") && parse_face()) continue;
    m_cursor = item;
    warn("parsing stopped at an unknown item");
    break;
  }
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    // Groups without faces are erased, the base group included.
    it = it->second.faces.empty() ? m_groups.erase(it) : std::next(it);
  }
  // Cleared because it pointed into the map, whose entries may have just been erased.
  m_current_group = nullptr;
}

// After "f": corners v, v/vt, v/vt/vn or v//vn until the end of the line.
bool ObjParser::parse_face() {
  ObjFace face;
  int corners = 0;
  for (;;) {
    skip_blanks();
    if (!starts_index(m_cursor, m_end)) break;
    ObjCorner corner;
    if (!read_int(corner.position)) return false;
    if (m_cursor < m_end && *m_cursor == '/') {
      ++m_cursor;
      // In v//vn the empty texture slot is allowed and stays 0.
      if (starts_index(m_cursor, m_end) && !read_int(corner.texture_coordinate)) return false;
      if (m_cursor < m_end && *m_cursor == '/') {
        ++m_cursor;
        if (starts_index(m_cursor, m_end) && !read_int(corner.normal)) return false;
      }
    }
    // Corners past four are counted but not stored; the face is then dropped below.
    if (corners < kMaxCorners) face.corners[corners] = corner;
    ++corners;
  }
  if (corners == 0) return false;
  // Counted even when the face is skipped for having too many corners.
  ++m_face_count;
  if (corners > kMaxCorners) {
    warn("face with more than four corners skipped");
    return true;
  }
  face.corner_count = corners;
  m_current_group->faces.push_back(face);
  return true;
}

}  // namespace vistra::pipeline
