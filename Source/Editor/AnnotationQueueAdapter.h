#pragma once
// The plan inventory's view of the plan scene's annotation queue. The queue
// exists only between the annotation node's first prepare and its release,
// so every call asks for it anew and does without it when it is missing.
#include "Library/PlanInventory.h"
#include "Scene/Annotations/AnnotationQueue.h"

class AnnotationQueueAdapter : public IAnnotationQueue {
 public:
  // The level height of the options screen's default while no queue exists.
  static constexpr float k_default_level_height = 2.5f;

  void reset_font() override {
    if (AnnotationQueue* queue = AnnotationQueue::instance()) queue->reset_font();
  }

  float default_wall_height() const override {
    const AnnotationQueue* queue = AnnotationQueue::instance();
    return queue ? queue->m_level_height : k_default_level_height;
  }
};
