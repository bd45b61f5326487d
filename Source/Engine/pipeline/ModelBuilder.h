#pragma once
// Flat shapes placed in 3D into one model: faces (base shapes) with openings
// (sub-areas) resolved by polygon operations, triangulated with holes, rims
// extruded behind the openings, one submesh per base shape.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Engine/pipeline/MeshShape.h"
#include "Engine/pipeline/ModelGeometry.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Model;

// Shape kinds given to add_shape.
inline constexpr int kBaseShape = 0;
inline constexpr int kSubArea = 3;

struct SubArea {
  MeshShape m_shape;
  // A closed ring inside its face (a hole); false for a sub-area crossing its
  // face's outline and for the open polylines split from one.
  bool m_closed = true;
};

// One connected part of a base shape while a build runs.
struct Piece {
  glm::mat4 m_placement{1.0f};
  MeshShape m_face;
  std::vector<SubArea> m_subareas;
  // Ordinal of the base shape among the base shapes of the build.
  unsigned m_index = 0;
  std::string m_name;
};

class ModelBuilder {
 public:
  explicit ModelBuilder(hal::Renderer* renderer);
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;
  virtual ~ModelBuilder();

  // Appends a copy; returns the number of shapes now held (8 bits).
  std::uint8_t add_shape(const MeshShape& shape, int kind);
  // Called before the shapes of each model: build leaves them in place.
  void clear_shapes();

  // A new model named "Model_Builder", one submesh per base shape that kept
  // a piece. Bounds are not set. A build that needs more than 16-bit indices
  // or 255 submeshes gives an empty model and an error line on standard
  // error. Without a renderer the model has no GPU mesh.
  std::unique_ptr<Model> build();

  // The CPU half of build: the vertex and index streams and the submesh
  // ranges. False (with `error`, `out` empty) over the limits.
  bool build_geometry(ModelGeometry& out, std::string& error);

  // The working pieces after the last build (sorted by index).
  const std::vector<Piece>& get_pieces() const { return m_pieces; }

  // Rim quads along a sub-area's outline (no edge from the last point back
  // to the first). Indices are kept wide until the build checks its limits.
  // Returns {first index, index count}.
  static std::pair<std::size_t, std::size_t> extrude_rim(const SubArea& subarea,
                                                         const glm::vec3& offset,
                                                         std::vector<ModelVertex>& vertices,
                                                         std::vector<std::uint32_t>& indices,
                                                         bool flip);
  // Polylines of a sub-area cut at the points where it meets the face
  // outline, keeping those that run inside the face.
  static std::vector<std::vector<glm::vec2>> split_sub_area(const std::vector<glm::vec2>& subarea,
                                                            const std::vector<glm::vec2>& face);

 private:
  struct ShapeEntry {
    MeshShape shape;
    int kind;
  };

  void partition();
  std::vector<Piece> resolve(Piece& piece);

  std::vector<ShapeEntry> m_shapes;
  hal::Renderer* m_renderer;
  std::vector<Piece> m_pieces;
};

}  // namespace vistra::pipeline
