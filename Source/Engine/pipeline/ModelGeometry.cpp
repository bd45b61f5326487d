/*
 * Builds the picking copy of a model: each vertex reduced to position and normal, indices copied
 * unchanged.
 */
#include "Engine/pipeline/ModelGeometry.h"

namespace vistra::pipeline {

CpuGeometry ModelGeometry::make_cpu_geometry() const {
  CpuGeometry cpu;
  cpu.vertices.reserve(vertices.size());
  for (const ModelVertex& v : vertices) cpu.vertices.push_back({v.position, v.normal});
  cpu.indices = indices;
  return cpu;
}

}  // namespace vistra::pipeline
