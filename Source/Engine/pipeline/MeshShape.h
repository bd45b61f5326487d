#pragma once
// A flat shape placed in 3D, the input of the model builder.
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

namespace vistra::pipeline {

struct MeshShape {
  // Closed ring in the shape's own 2D frame (the last point repeats the
  // first), in metres.
  std::vector<glm::vec2> m_outline;
  // The 2D point (x, y) is the local point (x, 0, y); the front is local +y.
  glm::mat4 m_transform{1.0f};
  // Depth of the rim a sub-area extrudes behind the face; 0: no rim.
  float m_thickness = 0.0f;
  // A base shape's name becomes its submesh's name.
  std::string m_name = "no_name";

  MeshShape() = default;
  MeshShape(std::string name, std::vector<glm::vec2> outline, const glm::mat4& transform,
            float thickness)
      : m_outline(std::move(outline)),
        m_transform(transform),
        m_thickness(thickness),
        m_name(std::move(name)) {}
};

}  // namespace vistra::pipeline
