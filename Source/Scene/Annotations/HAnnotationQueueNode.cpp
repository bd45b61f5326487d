#include "Scene/Annotations/HAnnotationQueueNode.h"

#include "Engine/pipeline/Pipeline.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"

HAnnotationQueueNode::HAnnotationQueueNode() : SceneNode("AnnotationQueueNode", vistra::scene::k_flag_overlay) {}

HAnnotationQueueNode::~HAnnotationQueueNode() {
  if (m_renderer) AnnotationQueue::destroy();
}

void HAnnotationQueueNode::prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) {
  if (!renderer || !pipeline) return;
  if (!pipeline->get_appearances().has_appearance(static_cast<int>(TechniqueId::gradient))) {
    register_techniques(pipeline, renderer);
  }
  AnnotationQueue* queue = AnnotationQueue::instance();
  // A queue made through another renderer holds buffers of a context that
  // may be gone.
  if (queue && queue->renderer() != renderer) {
    AnnotationQueue::destroy();
    queue = nullptr;
  }
  if (!queue) AnnotationQueue::create(renderer);
  m_renderer = renderer;
}

void HAnnotationQueueNode::release(vistra::hal::Renderer*) {
  AnnotationQueue::destroy();
  m_renderer = nullptr;
}

void HAnnotationQueueNode::render(vistra::pipeline::Pipeline* pipeline) {
  if (!m_renderer || m_render_kind == vistra::pipeline::k_render_preview_3d) return;
  // Only the main view leaves out what it doesn't show: the 2D preview
  // shows the whole plan through a camera of its own.
  const vistra::pipeline::Camera* view =
      m_render_kind == vistra::pipeline::k_render_main ? pipeline->get_camera() : nullptr;
  if (AnnotationQueue* queue = AnnotationQueue::instance()) queue->flush(pipeline, view);
}
