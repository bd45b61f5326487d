#pragma once
// Flat polygons, each with its own placement, into one mesh: no holes, no
// rims, no submeshes, no CPU copy.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "Engine/pipeline/ModelGeometry.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Mesh;

// The CPU half of build_polygon_mesh. Each polygon is a closed ring (last
// point repeats the first) whose point (x, y) is the local point (x, 0, y)
// placed by its matrix. False (with `error`, streams empty) when the result
// needs more than 16-bit indices.
bool build_polygon_geometry(const std::vector<glm::vec2>* polygons, const glm::mat4* placements,
                            unsigned count, std::vector<ModelVertex>& vertices,
                            std::vector<std::uint16_t>& indices, std::string& error);

// A new mesh; over the 16-bit limits an empty mesh and an error line on
// standard error. Null without a renderer.
std::unique_ptr<Mesh> build_polygon_mesh(hal::Renderer* renderer, const std::vector<glm::vec2>* polygons,
                         const glm::mat4* placements, unsigned count);

}  // namespace vistra::pipeline
