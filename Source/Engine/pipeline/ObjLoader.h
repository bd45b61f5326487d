#pragma once
// OBJ models: parsed text into unshared 36-byte vertices, one submesh per
// material group, and (with a renderer) into a Model.
#include <memory>
#include <string>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/ModelGeometry.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Model;
class ObjParser;

struct ObjGeometry : ModelGeometry {
  // Box of the first position and every emitted one; the origin when the
  // file has no positions.
  AABox bounds{glm::vec3(0.0f)};
  // Triangles whose indices point outside the file's lists.
  int skipped_faces = 0;
};

// Groups become submeshes in name order; triangles are turned counter-
// clockwise against their averaged normal; faces other than triangles are
// left out. False, with `error` set and `out` empty, when the model needs
// more than 16-bit indices or 255 submeshes.
bool make_obj_geometry(const ObjParser& parser, ObjGeometry& out, std::string& error);

// The bundle resource `name` of type "obj" (a missing file reads as empty
// text) with the materials of its "mtllib" libraries, read from
// "Data//Objects//". A model over the limits comes back empty, with an error
// line on standard error. Without a renderer the model has no GPU mesh.
std::unique_ptr<Model> load_model(hal::Renderer* renderer, const char* name);

}  // namespace vistra::pipeline
