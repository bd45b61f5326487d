#pragma once
// Shows a frame in the window: the 3D view, drawn off screen so that it stays
// while the renderer is paused, with the interface overlay laid over it.
// Everything goes through the engine's renderer, so the device's binding
// caches stay true.
#include <memory>

#include "Platform/gl/GlContext.h"
#include "Platform/ui/Painter.h"

namespace platform::gl {
class OffscreenDrawable;
}  // namespace platform::gl

namespace vistra::hal {
class Renderer;
struct Effect;
struct Texture2D;
struct VertexBuffer;
}  // namespace vistra::hal

namespace vistra::pipeline {
class UniformBlock;
}

namespace app {

// The renderer's context: the window's GL context with the off-screen 3D
// view as its drawable, so that a paused renderer keeps its last frame.
class SceneContext : public platform::gl::Context {
 public:
  SceneContext(platform::gl::Context& window, std::shared_ptr<platform::gl::Drawable> scene)
      : m_window(window), m_scene(std::move(scene)) {}
  bool makeCurrent() override { return m_window.makeCurrent(); }
  std::shared_ptr<platform::gl::Drawable> drawable() override { return m_scene; }
  bool probeES3() override { return m_window.probeES3(); }

 private:
  platform::gl::Context& m_window;
  std::shared_ptr<platform::gl::Drawable> m_scene;
};

class Compositor {
 public:
  // With the context current. The renderer, the window's drawable and the
  // 3D view's off-screen drawable outlive the compositor.
  Compositor(vistra::hal::Renderer& renderer, std::shared_ptr<platform::gl::Drawable> window,
             std::shared_ptr<platform::gl::OffscreenDrawable> scene);
  // Gives its GL objects back through the renderer (context current).
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // The shader program built.
  bool isUsable() const;
  // Follows the window's drawable size in pixels: new storage for the 3D
  // view and the overlay. False when the 3D view's framebuffer can't be made
  // at that size.
  bool resize(int width, int height);
  int width() const { return m_width; }
  int height() const { return m_height; }

  // The changed rows of the painter's overlay (sized as the window).
  void upload(const ui::Painter& painter, ui::RowSpan rows);
  // The 3D frame, then the overlay, into the window; then shows it.
  void present();

 private:
  vistra::hal::Renderer& m_renderer;
  std::shared_ptr<platform::gl::Drawable> m_window;
  std::shared_ptr<platform::gl::OffscreenDrawable> m_scene;
  std::unique_ptr<vistra::hal::Effect> m_effect;
  std::unique_ptr<vistra::pipeline::UniformBlock> m_uniforms;
  std::unique_ptr<vistra::hal::VertexBuffer> m_quad;
  std::unique_ptr<vistra::hal::Texture2D> m_scene_texture;
  std::unique_ptr<vistra::hal::Texture2D> m_overlay_texture;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace app
