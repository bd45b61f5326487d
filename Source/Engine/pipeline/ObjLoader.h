#pragma once
// OBJ models: parsed text into unshared 36-byte vertices, one submesh per
// material group, and (with a renderer) into a Model.
#include <string>

#include <glm/vec3.hpp>

#include "Engine/pipeline/ModelGeometry.h"

namespace vistra::pipeline {

class ObjParser;

struct ObjGeometry : ModelGeometry {
  // Box of the first position and every emitted one; the origin when the
  // file has no positions.
  glm::vec3 bounds_min{0.0f};
  glm::vec3 bounds_max{0.0f};
  // Triangles whose indices point outside the file's lists.
  int skipped_faces = 0;
};

// Groups become submeshes in name order; triangles are turned counter-
// clockwise against their averaged normal; faces other than triangles are
// left out. False, with `error` set and `out` empty, when the model needs
// more than 16-bit indices or 255 submeshes.
bool make_obj_geometry(const ObjParser& parser, ObjGeometry& out, std::string& error);

}  // namespace vistra::pipeline
