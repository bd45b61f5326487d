#pragma once
// What the GL benchmarks share: llvmpipe's thread count and a headless
// context, with the device, renderer and pipeline drawn through it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Pipeline.h"
#include "Platform/gl/GlContext.h"

namespace benchgl {

// llvmpipe's thread count decides its speed: every core unless
// LP_NUM_THREADS says otherwise, fixed before Mesa loads.
inline const bool k_threads_fixed = [] {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return setenv("LP_NUM_THREADS", std::to_string(cores).c_str(), 0) == 0;
}();

// A small target for benchmarks that draw little or nothing on screen.
inline platform::gl::ContextOptions small_target() { return {64, 64, 16, 0}; }

// A headless context made current, or null with the benchmark skipped.
inline std::unique_ptr<platform::gl::Context> context(benchmark::State& state,
                                                     const platform::gl::ContextOptions& options) {
  std::string error;
  auto made = platform::gl::createHeadlessContext(options, &error);
  if (!made || !made->makeCurrent()) {
    state.SkipWithError(("no headless GL context: " + error).c_str());
    return nullptr;
  }
  return made;
}

// A context with a device and renderer over its drawable; `ok` false (the
// benchmark skipped) when there is no context.
struct Gl {
  explicit Gl(benchmark::State& state, const platform::gl::ContextOptions& options = small_target())
      : m_context(context(state, options)) {
    if (!m_context) return;
    m_device = std::make_unique<vistra::hal::gles2::GLES2Device>(m_context->drawable());
    m_renderer = std::make_unique<vistra::hal::Renderer>(m_device.get());
  }
  ~Gl() {
    if (!m_context) return;
    m_context->makeCurrent();
    m_renderer.reset();
    m_device.reset();
  }
  Gl(const Gl&) = delete;
  Gl& operator=(const Gl&) = delete;

  bool ok() const { return m_renderer != nullptr; }

  std::unique_ptr<platform::gl::Context> m_context;
  std::unique_ptr<vistra::hal::gles2::GLES2Device> m_device;
  std::unique_ptr<vistra::hal::Renderer> m_renderer;
};

// The same with a pipeline of small targets.
struct GlPipeline : Gl {
  explicit GlPipeline(benchmark::State& state, const platform::gl::ContextOptions& options = small_target())
      : Gl(state, options) {
    if (ok()) m_pipeline = std::make_unique<vistra::pipeline::Pipeline>(m_renderer.get(), k_sizes);
  }
  ~GlPipeline() {
    if (m_context) m_context->makeCurrent();
    m_pipeline.reset();
  }

  static constexpr vistra::pipeline::PipelineSizes k_sizes{32, 24, 28, 20, 64};
  std::unique_ptr<vistra::pipeline::Pipeline> m_pipeline;
};

}  // namespace benchgl
