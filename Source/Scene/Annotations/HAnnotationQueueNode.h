#pragma once
// The main scene's overlay node that gives the annotation queue its place
// in the frame: drawn after the other visuals of the main and thumbnail
// passes, it flushes the queue. Its first prepare does the set-up every
// plan node relies on: the plan scene's techniques in the pipeline and the
// process-wide annotation queue.
#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"

class HAnnotationQueueNode : public vistra::scene::SceneNode,
                             public vistra::pipeline::IVisual,
                             public toolbox::meta::NonCopyable {
 public:
  HAnnotationQueueNode();
  // Destroys the queue it made.
  ~HAnnotationQueueNode() override;

  vistra::pipeline::IVisual* get_visual() override { return this; }

  // Registers the techniques when the pipeline lacks them (a pipeline made
  // anew gets them again) and makes the queue when there is none, or anew
  // over a new renderer.
  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  // The queue goes (its GPU buffers with it); the techniques stay with the
  // pipeline.
  void release(vistra::hal::Renderer* renderer) override;
  // Flushes the queue unless drawn as the 3D thumbnail's overlay.
  void render(vistra::pipeline::Pipeline* pipeline) override;

  bool is_prepared() const { return m_renderer != nullptr; }

 private:
  vistra::hal::Renderer* m_renderer = nullptr;
};
