// The plan inventory's adapter over the annotation queue, with and without
// a queue to reach.
#include <gtest/gtest.h>

#include <filesystem>

#include "Editor/AnnotationQueueAdapter.h"
#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Font.h"
#include "Platform/foundation/Bundle.h"
#include "support/GlHeadless.h"
#include "support/SourceDir.h"

namespace {

// The test expects the adapter to work with no queue at all: reset_font runs without effect, and
// default_wall_height reports 2.5 instead of a queue's level height.
TEST(AnnotationQueueAdapter, DoesWithoutAQueue) {
  // Precondition: no earlier test left a live queue behind, or the case without a queue would not
  // be exercised.
  ASSERT_EQ(AnnotationQueue::instance(), nullptr);
  AnnotationQueueAdapter adapter;
  adapter.reset_font();
  EXPECT_FLOAT_EQ(adapter.default_wall_height(), 2.5f);
}

class AnnotationQueueAdapterGlTest : public testsupport::GlTest {};

TEST_F(AnnotationQueueAdapterGlTest, ReachesTheLiveQueue) {
  // The bundle root is saved and pointed at the source tree's resources so the queue can find its
  // font, and it is put back after the inner scope.
  const auto previous = platform::Bundle::main().root();
  platform::Bundle::main().setRoot(testsupport::sourceResources());
  {
    vistra::hal::gles2::GLES2Device device(context().drawable());
    vistra::hal::Renderer renderer(&device);
    AnnotationQueue* queue = AnnotationQueue::create(&renderer);
    // 3.1 differs from the 2.5 fallback, so the later check shows the adapter read the live
    // queue's value.
    queue->m_level_height = 3.1f;
    // Measuring "A" loads that glyph into the queue's font, so has_glyph('A') turning false below
    // shows that reset_font reached the queue.
    queue->measure_text("A");
    AnnotationQueueAdapter adapter;
    EXPECT_FLOAT_EQ(adapter.default_wall_height(), 3.1f);
    adapter.reset_font();
    EXPECT_FALSE(queue->font().has_glyph('A'));
    // The queue is destroyed while the renderer and device it was created with still exist, and
    // instance() is left null for later tests.
    AnnotationQueue::destroy();
  }
  platform::Bundle::main().setRoot(previous);
}

}  // namespace
