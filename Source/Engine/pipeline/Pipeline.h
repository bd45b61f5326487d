#pragma once
// Turns the draw requests that scene nodes submit during a frame into GL
// work for six fixed passes: `build` sorts the items and has each item's
// appearance record tokens into every enabled pass, `execute` binds each
// pass's target, clears it, replays its tokens and reads thumbnails back.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/Appearance.h"
#include "Engine/pipeline/DrawItem.h"
#include "Engine/pipeline/Pass.h"
#include "Engine/pipeline/UniformBlock.h"
#include "Engine/toolbox/NonCopyable.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Camera;

enum PassIndex : int {
  k_pass_main = 0,
  k_pass_preview_3d = 1,
  k_pass_preview_2d = 2,
  k_pass_template = 3,
  k_pass_shadow = 4,
  k_pass_shadow2 = 5,
  k_pass_count = 6,
};

// Ids of the stock appearances in the appearance table.
enum StockAppearance : int {
  k_appearance_depth = 0,
  k_appearance_normal = 1,
  k_appearance_tex_coord = 2,
  k_appearance_const_colour = 5,
  k_appearance_vertex_colour = 6,
  k_appearance_tex_vertex_colour = 7,
  k_appearance_shadow_cast = 39,
};

// Sizes of the pipeline's own targets. The defaults are the application's;
// tests use small ones to stay fast on a software rasteriser.
struct PipelineSizes {
  std::uint32_t m_preview_width = 1024;
  std::uint32_t m_preview_height = 768;
  std::uint32_t m_template_width = 224;
  std::uint32_t m_template_height = 170;
  std::uint32_t m_shadow_size = 4096;
};

// A quad in the lower-right corner of the screen that shows the shadow map;
// built with the pipeline for debugging, drawn by nothing.
class ShadowMapOverlay : public toolbox::meta::NonCopyable {
 public:
  ShadowMapOverlay(hal::Renderer* renderer, hal::Texture2D* shadow_map);
  ~ShadowMapOverlay();

  hal::VertexBuffer* get_quad() const { return m_quad.get(); }
  hal::Effect* get_effect() const { return m_effect.get(); }

 private:
  hal::Renderer* m_renderer;
  std::unique_ptr<hal::VertexBuffer> m_quad;
  hal::Texture2D* m_shadow_map;
  std::unique_ptr<hal::Effect> m_effect;
  std::unique_ptr<UniformBlock> m_uniforms;
};

class Pipeline : public toolbox::meta::NonCopyable {
 public:
  explicit Pipeline(hal::Renderer* renderer, const PipelineSizes& sizes = {});
  // Frees the passes, the overlay, the stock appearances and the render
  // targets (through the renderer, which must still be alive).
  ~Pipeline();

  // A default item; the pointer stays valid until the next call.
  DrawItem* add_draw_item();
  std::size_t get_draw_item_count() const { return m_draw_items.size(); }
  // This frame's items so far, in submission order.
  const std::vector<DrawItem>& get_draw_items() const { return m_draw_items; }

  AppearanceTable& get_appearances() { return m_appearances; }
  // Registers an appearance that the pipeline keeps and destroys with itself,
  // before the renderer goes. When the id is taken the appearance is
  // destroyed at once and false returned.
  bool adopt_appearance(std::unique_ptr<Appearance> appearance, int id);
  hal::Renderer* get_renderer() const { return m_renderer; }

  Camera* get_camera() const { return m_camera; }
  void set_camera(Camera* camera) { m_camera = camera; }
  void set_preview_2d_camera(std::shared_ptr<Camera> camera) { m_preview_2d_camera = std::move(camera); }
  void set_preview_3d_camera(std::shared_ptr<Camera> camera) { m_preview_3d_camera = std::move(camera); }
  void set_template_camera(std::shared_ptr<Camera> camera) { m_template_camera = std::move(camera); }
  const std::shared_ptr<Camera>& get_preview_2d_camera() const { return m_preview_2d_camera; }
  const std::shared_ptr<Camera>& get_preview_3d_camera() const { return m_preview_3d_camera; }
  const std::shared_ptr<Camera>& get_template_camera() const { return m_template_camera; }
  Camera* get_shadow_camera() const { return m_shadow_camera.get(); }
  Camera* get_shadow2_camera() const { return m_shadow2_camera.get(); }

  hal::RenderTarget* get_preview_2d_target() const { return m_preview_2d_target.get(); }
  hal::RenderTarget* get_preview_3d_target() const { return m_preview_3d_target.get(); }
  hal::RenderTarget* get_template_target() const { return m_template_target.get(); }
  hal::RenderTarget* get_shadow_target() const { return m_shadow_target.get(); }

  void set_shadows_enabled(bool enabled) { m_shadows_enabled = enabled; }
  bool get_shadows_enabled() const { return m_shadows_enabled; }

  Pass* get_pass(int index) const;
  Pass* get_preview_3d_pass() const { return m_passes[k_pass_preview_3d].get(); }
  Pass* get_preview_2d_pass() const { return m_passes[k_pass_preview_2d].get(); }
  void disable_all_passes();
  void enable_pass(int index);

  // The blocks appearances made in the last build.
  const UniformBlockList& get_uniform_blocks() const { return m_uniform_blocks; }
  const UniformBlockPool& get_uniform_block_pool() const { return m_block_pool; }
  const ShadowMapOverlay* get_shadow_map_overlay() const { return m_shadow_map_overlay.get(); }

  // Sorts this frame's items and records their tokens into every enabled
  // pass; empties the item list.
  void build();
  // Runs once at the start of the next build, before its items are taken:
  // for draws gathered over the whole pass (a batch that every node of a
  // region joins) and submitted once they are all known.
  void before_next_build(std::function<void()> work) { m_before_build.push_back(std::move(work)); }
  // Runs that work now (the build does it first): the items are then all
  // that the pass submits.
  void run_before_build();
  // How many builds ran: items submitted between two builds belong to one
  // frame (or thumbnail) being drawn.
  std::uint64_t get_build_count() const { return m_builds; }
  // How many draws the last build made of its items (items that continue
  // the one before in the same state joined to it; before appearances
  // drop any).
  std::size_t get_built_item_count() const { return m_built_items; }
  // Runs the enabled passes in order; thumbnail passes disable themselves
  // and the main pass is enabled again. The shadow pass keeps the map it
  // drew last when it would draw exactly the same again (same light, same
  // geometry with the same contents, same states and uniforms).
  // The main pass likewise leaves a view that keeps its contents as it is
  // when nothing it draws changed and no target was drawn since.
  void execute();
  // How many times the shadow map was drawn (tests and benchmarks).
  std::uint64_t get_shadow_map_draws() const { return m_shadow_map_draws; }
  // How many main passes were left out because the view already showed them.
  std::uint64_t get_main_pass_skips() const { return m_main_pass_skips; }
  // Whether the main pass drew into the view since the last call.
  bool take_view_drawn() { return std::exchange(m_view_drawn, false); }

 private:
  void make_stock_appearances();
  void run_tokens(TokenList& tokens);
  // False when the shadow pass's tokens would draw the map it holds.
  bool shadow_map_changes(const TokenList& tokens);
  // False when the main pass would draw again what its view shows.
  bool view_changes(Pass& main);

  hal::Renderer* m_renderer;
  std::vector<DrawItem> m_draw_items;
  std::vector<std::function<void()>> m_before_build;
  std::array<std::unique_ptr<Pass>, k_pass_count> m_passes;
  AppearanceTable m_appearances;
  Camera* m_camera = nullptr;
  std::shared_ptr<Camera> m_preview_2d_camera;
  std::shared_ptr<Camera> m_preview_3d_camera;
  std::shared_ptr<Camera> m_template_camera;
  std::shared_ptr<Camera> m_shadow_camera;
  std::shared_ptr<Camera> m_shadow2_camera;
  UniformBlockList m_uniform_blocks;
  UniformBlockPool m_block_pool;
  std::unique_ptr<hal::RenderTarget> m_preview_2d_target;
  std::unique_ptr<hal::RenderTarget> m_preview_3d_target;
  std::unique_ptr<hal::RenderTarget> m_template_target;
  std::unique_ptr<hal::RenderTarget> m_shadow_target;
  hal::RenderTarget* m_shadow2_target = nullptr;  // never created
  std::unique_ptr<ShadowMapOverlay> m_shadow_map_overlay;
  std::vector<std::unique_ptr<Appearance>> m_stock_appearances;
  std::vector<std::unique_ptr<Appearance>> m_adopted_appearances;
  bool m_shadows_enabled = false;
  // What the shadow map was last drawn from, written out.
  std::string m_shadow_map_drawn;
  bool m_shadow_map_drawn_once = false;
  std::uint64_t m_shadow_map_draws = 0;
  std::uint64_t m_builds = 0;
  std::size_t m_built_items = 0;
  // Likewise for the main pass into the view; passes drawn into targets are
  // counted, as the view may show what they drew.
  std::string m_view_drawn_from;
  std::uint64_t m_target_draws = 0;
  std::uint64_t m_main_pass_skips = 0;
  bool m_view_drawn = false;
};

}  // namespace vistra::pipeline
