#pragma once
// A sky box around the eye: five textured squares of half-size 500 (top and
// four sides, no bottom) that move with the main camera.
#include <array>
#include <memory>

#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"

class HSkyNode : public vistra::scene::SceneNode,
                 public vistra::pipeline::IVisual,
                 public toolbox::meta::NonCopyable {
 public:
  static constexpr int k_face_count = 5;

  HSkyNode();
  ~HSkyNode() override;

  vistra::pipeline::IVisual* get_visual() override { return this; }

  // Makes the faces and fetches the clamped sky textures, once per renderer.
  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  // Frees the faces and textures; the next prepare makes them again.
  void release(vistra::hal::Renderer* renderer) override;
  void render(vistra::pipeline::Pipeline* pipeline) override;

  const vistra::pipeline::Material& face_material(int face) const { return m_face_materials[face]; }

 private:
  vistra::hal::Renderer* m_renderer = nullptr;
  std::array<std::unique_ptr<vistra::pipeline::Mesh>, k_face_count> m_face_meshes;
  std::array<vistra::pipeline::Material, k_face_count> m_face_materials;
};
