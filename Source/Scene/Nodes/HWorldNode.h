#pragma once
// The ground of a plan world: a square of 2 km side just below the floors,
// with a one-metre grid that blends from its 3D look to its plan look.
#include <memory>

#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Mesh.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"

class HWorldNode : public vistra::scene::SceneNode,
                   public vistra::pipeline::IVisual,
                   public toolbox::meta::NonCopyable {
 public:
  HWorldNode();
  ~HWorldNode() override;

  vistra::pipeline::IVisual* get_visual() override { return this; }

  // Makes the ground once per renderer.
  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  // Frees the ground and its textures; the next prepare makes them again.
  void release(vistra::hal::Renderer* renderer) override;
  void render(vistra::pipeline::Pipeline* pipeline) override;

  const vistra::pipeline::Material& ground_material() const { return m_ground_material; }

 private:
  vistra::hal::Renderer* m_renderer = nullptr;
  std::unique_ptr<vistra::pipeline::Mesh> m_ground_mesh;
  vistra::pipeline::Material m_ground_material;
};
