#pragma once
// The plan scene on the shared headless context: the application's bundle,
// a device, renderer and small-target pipeline, and the process's
// annotation queue made for the test and destroyed after it.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Pipeline.h"
#include "Platform/foundation/Bundle.h"
#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Appearance/Techniques.h"
#include "support/GlHeadless.h"
#include "support/SourceDir.h"

namespace annotationtest {

class QueueGlTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    testsupport::GlTest::SetUp();
    if (HasFatalFailure()) return;
    m_previous_root = platform::Bundle::main().root();
    platform::Bundle::main().setRoot(testsupport::sourceResources());
    while (glGetError() != GL_NO_ERROR) {
    }
    m_device = std::make_unique<vistra::hal::gles2::GLES2Device>(context().drawable());
    m_renderer = std::make_unique<vistra::hal::Renderer>(m_device.get());
    m_pipeline = std::make_unique<vistra::pipeline::Pipeline>(m_renderer.get(), k_small_sizes);
    m_pipeline->set_camera(&m_camera);
    // As the annotation node sets up: the techniques the queue's batches and
    // handle models are drawn with, then the queue.
    ASSERT_TRUE(register_techniques(m_pipeline.get(), m_renderer.get()));
    if (m_make_queue) m_queue = AnnotationQueue::create(m_renderer.get());
  }

  void TearDown() override {
    AnnotationQueue::destroy();
    m_pipeline.reset();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    m_renderer.reset();
    m_device.reset();
    if (!m_previous_root.empty()) platform::Bundle::main().setRoot(m_previous_root);
  }

  vistra::hal::Renderer& renderer() { return *m_renderer; }

  // The pipeline's frame built, run and read back from the view.
  std::vector<std::uint8_t> drawn_frame() {
    m_pipeline->build();
    m_pipeline->execute();
    context().drawable()->present();
    return context().drawable()->readPixels();
  }
  // Two frames' pixels are the same, and the first shows something (more
  // than `least` pixels unlike its first one).
  static ::testing::AssertionResult same_and_shown(const std::vector<std::uint8_t>& drawn,
                                                   const std::vector<std::uint8_t>& reference, int least = 20) {
    int shown = 0;
    for (std::size_t i = 0; i < drawn.size(); i += 4) shown += drawn[i] != drawn[0];
    if (drawn.empty() || shown <= least) return ::testing::AssertionFailure() << "only " << shown << " pixels show";
    if (drawn != reference) return ::testing::AssertionFailure() << "the frames differ";
    return ::testing::AssertionSuccess();
  }
  vistra::pipeline::Pipeline& pipeline() { return *m_pipeline; }
  AnnotationQueue& queue() { return *m_queue; }

  static constexpr vistra::pipeline::PipelineSizes k_small_sizes{32, 24, 28, 20, 64};
  bool m_make_queue = true;
  vistra::pipeline::Camera m_camera;
  AnnotationQueue* m_queue = nullptr;

 private:
  std::unique_ptr<vistra::hal::gles2::GLES2Device> m_device;
  std::unique_ptr<vistra::hal::Renderer> m_renderer;
  std::unique_ptr<vistra::pipeline::Pipeline> m_pipeline;
  std::filesystem::path m_previous_root;
};

}  // namespace annotationtest
