#pragma once
// How the view controller has a scene node drawn: prepared (GPU data made or
// refreshed), rendered (draw items submitted) and released, per pass; and
// drawn into a PDF page.
#include <cstdint>

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Pipeline;

// Which pass a visual is being drawn for.
enum RenderKind : int {
  k_render_main = 0,
  k_render_preview_2d = 1,
  k_render_preview_3d = 2,
  k_render_template = 3,
  k_render_shadow = 4,
  k_render_shadow2 = 5,
};

class IVisual {
 public:
  virtual ~IVisual() = default;
  virtual void prepare(hal::Renderer* renderer, Pipeline* pipeline) = 0;
  virtual void release(hal::Renderer* renderer) = 0;
  virtual void render(Pipeline* pipeline) = 0;
  virtual void draw_pdf(bool debug) { (void)debug; }
  // Gives up what prepare built for drawing (models, meshes) while the
  // visual is out of view; the next prepare builds it again. False when it
  // held nothing.
  virtual bool drop_meshes() { return false; }

  // Written by the view controller before `prepare` in a pass.
  int m_render_kind = k_render_main;
  // Kept by the view controller's mesh budget: the frame that last prepared
  // the visual, and whether it may hold meshes since.
  std::uint64_t m_seen_frame = 0;
  bool m_holds_meshes = false;
};

}  // namespace vistra::pipeline
