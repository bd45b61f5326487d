#include "Engine/view/VistraViewController.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/TextureLoader.h"
#include "Engine/scene/PlanFraming.h"
#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneBounds.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"
#include "Platform/foundation/RunLoop.h"

using vistra::pipeline::Camera;
using vistra::pipeline::IVisual;
namespace pipeline = vistra::pipeline;
namespace scene = vistra::scene;

namespace {

constexpr const char* k_wall_node = "HWallNode";
constexpr const char* k_furniture_node = "HFurnitureNode";
constexpr const char* k_room_node = "HRoomNode";

// The one-metre scale bar at the bottom left of the page.
constexpr float k_scale_bar_x = 10.0f;
constexpr float k_scale_bar_y = 772.0f;
constexpr float k_scale_bar_tick = 2.0f;
constexpr float k_scale_bar_label_y = 782.0f;
constexpr float k_scale_bar_label_size = 12.0f;

std::string six_decimals(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
  return buffer;
}

}  // namespace

VistraViewController::VistraViewController(platform::gl::Context& context, const pipeline::PipelineSizes& sizes)
    : platform::gl::GLViewController(context), m_sizes(sizes) {}

VistraViewController::~VistraViewController() {
  context().makeCurrent();
  destroyGL();
}

void VistraViewController::destroyGL() {
  // Nodes hold meshes and textures made through this renderer: they let go
  // of them while it still exists and make them anew at their next prepare.
  if (m_renderer) {
    for (scene::Scene* root : {m_scene, m_scene_export}) {
      scene::walk_depth_first(root, [this](scene::SceneNode* node) {
        if (IVisual* visual = node->get_visual()) visual->release(m_renderer.get());
      });
    }
  }
  // Records must go back through the renderer and device that made them.
  m_pipeline.reset();
  if (pipeline::get_texture_loader_renderer() == m_renderer.get()) pipeline::set_texture_loader_renderer(nullptr);
  m_renderer.reset();
  m_device.reset();
}

void VistraViewController::viewDidLoad() {
  setPreferredFramesPerSecond(30);
  m_preview2D = {};
  m_preview3D = {};
  setupGL();
}

void VistraViewController::setupGL() {
  context().makeCurrent();
  destroyGL();
  m_device = std::make_unique<vistra::hal::gles2::GLES2Device>(context().drawable());
  m_renderer = std::make_unique<vistra::hal::Renderer>(m_device.get());
  m_pipeline = std::make_unique<pipeline::Pipeline>(m_renderer.get(), m_sizes);
  m_shadow_map_current = false;
  pipeline::set_texture_loader_renderer(m_renderer.get());
  m_preview3D = {};
  setShadowEnabled(context().probeES3());
}

void VistraViewController::tearDownGL() { context().makeCurrent(); }

void VistraViewController::setCamera(Camera* camera) {
  if (m_pipeline) m_pipeline->set_camera(camera);
}

void VistraViewController::setPreview2DCamera(std::shared_ptr<Camera> camera) {
  if (m_pipeline) m_pipeline->set_preview_2d_camera(std::move(camera));
}

void VistraViewController::setPreview3DCamera(std::shared_ptr<Camera> camera) {
  if (m_pipeline) m_pipeline->set_preview_3d_camera(std::move(camera));
}

void VistraViewController::setScene(scene::Scene* scene) {
  if (m_scene && m_renderer) {
    for (IVisual* visual : scene::collect_visuals(m_scene, scene::k_flag_visual)) visual->release(m_renderer.get());
    for (IVisual* visual : scene::collect_visuals(m_scene, scene::k_flag_overlay)) visual->release(m_renderer.get());
  }
  m_scene = scene;
  m_shadow_map_current = false;
  if (m_scene && m_renderer) {
    for (IVisual* visual : scene::collect_visuals(m_scene, scene::k_flag_visual)) {
      visual->prepare(m_renderer.get(), m_pipeline.get());
    }
    for (IVisual* visual : scene::collect_visuals(m_scene, scene::k_flag_overlay)) {
      visual->prepare(m_renderer.get(), m_pipeline.get());
    }
  }
}

void VistraViewController::setOnEndedPreviewRenderSelector(std::shared_ptr<void> target,
                                                           std::function<void(bool)> selector,
                                                           bool withThumbnails) {
  m_target = std::move(target);
  m_selector = std::move(selector);
  m_withThumbnails = withThumbnails;
}

void VistraViewController::triggerPreviewTemplateRender(scene::SceneNode* node, std::function<void()> completion) {
  m_renderPreviewTemplate = true;
  m_furniture_preview_template = node;
  m_completion_preview_template = std::move(completion);
}

void VistraViewController::triggerCenterCamera() {
  m_trigger_center_camera = true;
  if (Camera* camera = m_pipeline ? m_pipeline->get_camera() : nullptr) {
    camera->m_perspective_ratio = 0.0f;
    camera->m_in_transition = false;
  }
}

void VistraViewController::setShadowEnabled(bool enabled) {
  if (m_pipeline) m_pipeline->set_shadows_enabled(enabled);
}

void VistraViewController::setAmbientLevel(float level) {
  if (m_renderer) m_renderer->set_ambient_level(level);
}

bool VistraViewController::isCamera3D() const {
  const Camera* camera = m_pipeline ? m_pipeline->get_camera() : nullptr;
  return camera && camera->get_projection_type() == Camera::k_perspective;
}

bool VistraViewController::previewRenderEnded() const {
  if (!m_pipeline) return true;
  return !m_pipeline->get_preview_2d_pass()->is_enabled() && !m_pipeline->get_preview_3d_pass()->is_enabled();
}

// --- the frame -----------------------------------------------------------------

void VistraViewController::drawInRect() {
  if (!m_pipeline) {
    vistra::hal::log_line("[WARNING] VistraViewController: frame requested before setupGL");
    return;
  }
  if (m_touch_pad) m_touch_pad->repeat();
  const auto started = std::chrono::steady_clock::now();
  if (m_renderPreviewTemplate) {
    updateFrame(pipeline::k_render_template);
    // Cleared first: the completion may ask for the next thumbnail.
    m_renderPreviewTemplate = false;
    if (m_completion_preview_template) platform::MainQueue::post(std::move(m_completion_preview_template));
    m_completion_preview_template = nullptr;
  }
  if (m_pipeline->get_shadows_enabled()) {
    if (m_pause_shadow_cast) {
      // What changes meanwhile (an undo step) is cast at the next frame.
      m_shadow_map_current = false;
    } else if (shadowMapDue()) {
      updateFrame(pipeline::k_render_shadow);
      // Taken after the cast: what the casters built for it is in the map.
      m_shadow_map_revision = m_scene ? m_scene->revision() : 0;
      m_shadow_map_current = true;
    }
  } else {
    m_shadow_map_current = false;
  }
  updateFrame(pipeline::k_render_main);
  if (m_renderPreviews) {
    updateFrame(pipeline::k_render_preview_2d);
    updateFrame(pipeline::k_render_preview_3d);
    m_renderPreviews = false;
    // The whole frame: the shadow cast was due for them too.
    m_last_preview_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (m_selector) {
      // The target may drop itself from here: keep it for the call.
      std::shared_ptr<void> target = m_target;
      std::function<void(bool)> selector = m_selector;
      selector(true);
    }
  }
  m_pause_shadow_cast = false;
  if (m_trigger_pause) {
    setPaused(true);
    m_trigger_pause = false;
  }
}

bool VistraViewController::shadowMapDue() const {
  // Only the 3D look samples the map (the view in 3D or on its way there,
  // the 3D and template thumbnails); the plan view leaves it for later.
  const Camera* camera = m_pipeline->get_camera();
  const bool sampled = (camera && camera->m_perspective_ratio != 0.0f) || m_renderPreviews || m_renderPreviewTemplate;
  if (!sampled) return false;
  // Casting it means visiting every caster of the plan: only when the scene
  // changed since the map was drawn.
  return !m_shadow_map_current || !m_scene || m_scene->revision() != m_shadow_map_revision;
}

bool VistraViewController::presentDue() { return !m_pipeline || m_pipeline->take_view_drawn(); }

const Camera* VistraViewController::passCamera(int kind) const {
  if (!m_pipeline) return nullptr;
  auto with_target_aspect = [](Camera* camera, const vistra::hal::RenderTarget* target) -> const Camera* {
    // The pipeline gives a thumbnail camera its target's shape when it
    // builds; what is in view must be judged with that shape already.
    if (camera && target && target->m_height > 0) {
      camera->set_aspect(static_cast<float>(target->m_width) / static_cast<float>(target->m_height));
    }
    return camera;
  };
  switch (kind) {
    case pipeline::k_render_main:
      return m_pipeline->get_camera();
    case pipeline::k_render_preview_2d:
      return with_target_aspect(m_pipeline->get_preview_2d_camera().get(), m_pipeline->get_preview_2d_target());
    case pipeline::k_render_preview_3d:
      return with_target_aspect(m_pipeline->get_preview_3d_camera().get(), m_pipeline->get_preview_3d_target());
    case pipeline::k_render_shadow:
      return m_pipeline->get_shadow_camera();
    case pipeline::k_render_shadow2:
      return m_pipeline->get_shadow2_camera();
    default:
      return nullptr;
  }
}

std::vector<IVisual*> VistraViewController::visualsInView(std::uint32_t flag, int kind) const {
  // Only what the pass's camera can show is prepared and rendered: a frame
  // costs what is in view, not the whole plan.
  if (const Camera* camera = passCamera(kind)) {
    return scene::collect_visuals_in_view(m_scene, flag, camera->get_view_projection_matrix());
  }
  return scene::collect_visuals(m_scene, flag);
}

void VistraViewController::renderVisuals(std::uint32_t flag, int kind) {
  for (IVisual* visual : visualsInView(flag, kind)) {
    m_mesh_budget.seen(*visual);
    visual->m_render_kind = kind;
    visual->prepare(m_renderer.get(), m_pipeline.get());
    visual->render(m_pipeline.get());
  }
}

void VistraViewController::drawPreviewTemplate() {
  scene::SceneNode* node = m_furniture_preview_template;
  if (!node) return;
  auto draw = [this](IVisual* visual) {
    visual->m_render_kind = pipeline::k_render_template;
    visual->prepare(m_renderer.get(), m_pipeline.get());
    visual->render(m_pipeline.get());
  };
  auto* furnishing = dynamic_cast<scene::IFramedFurnishing*>(node);
  if (furnishing && furnishing->is_invisible_opening()) {
    // Nothing of its own to show: its wall draws it, once.
    scene::SceneNode* host = furnishing->host_wall_node();
    auto* wall = dynamic_cast<scene::IFramedWall*>(host);
    IVisual* visual = host ? host->get_visual() : nullptr;
    if (!wall || !visual) return;
    wall->show_template_opening(node);
    draw(visual);
    wall->show_template_opening(nullptr);
    return;
  }
  if (IVisual* visual = node->get_visual()) draw(visual);
}

void VistraViewController::preparePreviewCamera(int kind) {
  if (!m_pipeline) return;
  auto camera = std::make_shared<Camera>();
  std::shared_ptr<CameraFramingDelegate> framing = m_camera_framing.lock();
  switch (kind) {
    case pipeline::k_render_preview_2d:
      if (framing) framing->captureSnapshot(camera, false);
      setPreview2DCamera(camera);
      break;
    case pipeline::k_render_preview_3d:
      if (framing) framing->captureSnapshot(camera, true);
      setPreview3DCamera(camera);
      break;
    case pipeline::k_render_template:
      if (framing) framing->setFurnitureTemplateCamera(camera, m_furniture_preview_template);
      m_pipeline->set_template_camera(camera);
      break;
    default:
      break;
  }
}

void VistraViewController::centerCurrentCamera() {
  Camera* camera = m_pipeline ? m_pipeline->get_camera() : nullptr;
  if (!camera) return;
  // Furnishings near the walls are framed with them, and a furnishing has
  // its box once its first prepare loaded its model: those no pass has
  // prepared yet (a plan just opened) are prepared first.
  for (scene::SceneNode* node : scene::framed_nodes_without_bounds(m_scene)) {
    if (IVisual* visual = node->get_visual()) {
      visual->m_render_kind = pipeline::k_render_main;
      visual->prepare(m_renderer.get(), m_pipeline.get());
    }
  }
  const float distance = scene::center_plan_camera(m_scene, *camera);
  if (std::shared_ptr<CameraFramingDelegate> framing = m_camera_framing.lock()) framing->setCameraDistance(distance);
}

void VistraViewController::centerShadowCamera(bool) {
  if (!m_pipeline) return;
  scene::fit_shadow_camera(m_scene, *m_pipeline->get_shadow_camera());
}

void VistraViewController::updateFrame(int kind) {
  if (!m_pipeline) return;
  pipeline::Pipeline& pipe = *m_pipeline;
  // Centred before anything is collected: a pass prepares and draws only
  // what its camera shows, and one culled for where the camera was before
  // would leave out what the centring brings into view.
  if (m_trigger_center_camera) {
    centerCurrentCamera();
    m_trigger_center_camera = false;
  }
  Camera* camera = pipe.get_camera();
  const float ratio = camera ? camera->m_perspective_ratio : 0.0f;
  // Nodes choose their 2D or 3D look by the main camera's ratio: thumbnails
  // take their own look whatever the main view shows.
  auto set_look = [camera](float look_ratio) {
    if (!camera) return;
    camera->m_perspective_ratio = look_ratio;
    camera->m_in_transition = false;
  };

  switch (kind) {
    case pipeline::k_render_main:
      m_mesh_budget.begin_frame();
      pipe.disable_all_passes();
      pipe.enable_pass(pipeline::k_pass_main);
      renderVisuals(scene::k_flag_visual, kind);
      break;
    case pipeline::k_render_preview_2d:
      preparePreviewCamera(kind);
      pipe.disable_all_passes();
      pipe.enable_pass(pipeline::k_pass_preview_2d);
      set_look(0.0f);
      renderVisuals(scene::k_flag_thumbnail, kind);
      break;
    case pipeline::k_render_preview_3d:
      preparePreviewCamera(kind);
      pipe.disable_all_passes();
      pipe.enable_pass(pipeline::k_pass_preview_3d);
      set_look(1.0f);
      renderVisuals(scene::k_flag_thumbnail, kind);
      break;
    case pipeline::k_render_template:
      preparePreviewCamera(kind);
      pipe.disable_all_passes();
      pipe.enable_pass(pipeline::k_pass_template);
      set_look(1.0f);
      drawPreviewTemplate();
      break;
    case pipeline::k_render_shadow:
      pipe.disable_all_passes();
      pipe.enable_pass(pipeline::k_pass_shadow);
      if (camera) camera->m_perspective_ratio = 1.0f;
      centerShadowCamera(false);
      renderVisuals(scene::k_flag_shadow, kind);
      break;
    case pipeline::k_render_shadow2:
      pipe.disable_all_passes();
      pipe.enable_pass(pipeline::k_pass_shadow2);
      if (camera) camera->m_perspective_ratio = 1.0f;
      renderVisuals(scene::k_flag_shadow, kind);
      break;
    default:
      vistra::hal::log_line("ERROR");
      break;
  }
  switch (kind) {
    case pipeline::k_render_main:
    case pipeline::k_render_preview_2d:
    case pipeline::k_render_preview_3d:
      for (IVisual* visual : visualsInView(scene::k_flag_overlay, kind)) {
        // Written before it is read: the overlay knows which pass it ends.
        visual->m_render_kind = kind;
        visual->prepare(m_renderer.get(), m_pipeline.get());
        visual->render(m_pipeline.get());
      }
      break;
    case pipeline::k_render_template:
    case pipeline::k_render_shadow:
    case pipeline::k_render_shadow2:
      break;
    default:
      vistra::hal::log_line("ERROR");
      break;
  }
  pipe.build();
  if (camera) {
    camera->m_perspective_ratio = ratio;
    camera->m_in_transition = ratio != 0.0f && ratio != 1.0f;
  }
  pipe.execute();
  // Once drawn, nothing points at the meshes of what this frame left out.
  // Only in the plan view: the 3D look's shadow map is cast from every wall,
  // and a wall rebuilt on sight would have it cast again.
  if (kind == pipeline::k_render_main && ratio == 0.0f && m_mesh_budget.over()) {
    const std::size_t dropped = m_mesh_budget.drop_oldest(
        scene::collect_visuals(m_scene, scene::k_flag_visual | scene::k_flag_shadow | scene::k_flag_thumbnail));
    // What they held goes back to the system, not only to the heap.
    if (dropped > 0) malloc_trim(0);
  }
  if (std::shared_ptr<LoadingDelegate> delegate = m_loading_delegate.lock()) {
    if (delegate->respondsToOnEndLoad()) delegate->onEndLoad(false, true);
  }
}

// --- the PDF page --------------------------------------------------------------

bool VistraViewController::exportPDF(bool debug) {
  if (!m_pipeline) {
    vistra::hal::log_line("[WARNING] VistraViewController::exportPDF called before setupGL");
    return false;
  }
  if (!m_scene_export) {
    vistra::hal::log_line("[WARNING] VistraViewController::exportPDF without an export scene");
    return false;
  }
  if (!m_pdf_page || !m_pdf_page->page_ready()) {
    vistra::hal::log_line("[WARNING] VistraViewController::exportPDF without an open PDF page");
    return false;
  }
  context().makeCurrent();
  vistra::hal::Renderer* renderer = m_renderer.get();
  pipeline::Pipeline* pipe = m_pipeline.get();
  PdfExportPage& page = *m_pdf_page;

  // Nodes prepare their plan look.
  Camera* camera = pipe->get_camera();
  const float ratio = camera ? camera->m_perspective_ratio : 0.0f;
  if (camera) {
    camera->m_perspective_ratio = 0.0f;
    camera->m_in_transition = false;
  }
  auto visuals = [this](const char* name) {
    std::vector<IVisual*> out;
    for (scene::SceneNode* node : scene::collect_nodes_by_name(m_scene_export, name)) {
      if (IVisual* visual = node->get_visual()) out.push_back(visual);
    }
    return out;
  };
  // A large plan takes long to draw: once the export is given up (the
  // application ends) the drawing stops at the next item, and what was
  // prepared is released.
  bool given_up = page.giving_up();
  const auto prepare = [&](const std::vector<IVisual*>& items) {
    std::size_t prepared = 0;
    for (; prepared < items.size() && !given_up; ++prepared) {
      items[prepared]->prepare(renderer, pipe);
      given_up = page.giving_up();
    }
    return prepared;
  };
  const std::vector<IVisual*> walls = visuals(k_wall_node);
  const std::vector<IVisual*> furnishings = visuals(k_furniture_node);
  const std::size_t walls_prepared = prepare(walls);
  const std::size_t furnishings_prepared = prepare(furnishings);

  const scene::PdfPlanMapping mapping = scene::pdf_plan_mapping(m_scene_export);
  const float s = mapping.m_scale;
  page.set_plan_mapping(mapping.m_origin, s);
  page.draw_page_line({k_scale_bar_x, k_scale_bar_y}, {k_scale_bar_x + s, k_scale_bar_y});
  page.draw_page_line({k_scale_bar_x + 0.5f, k_scale_bar_y}, {k_scale_bar_x + 0.5f, k_scale_bar_y - k_scale_bar_tick});
  page.draw_page_line({k_scale_bar_x - 0.5f + s, k_scale_bar_y},
                      {k_scale_bar_x - 0.5f + s, k_scale_bar_y - k_scale_bar_tick});
  page.draw_page_text(page.format_length(1.0f), {k_scale_bar_x + s / 2.0f, k_scale_bar_label_y}, true,
                      k_scale_bar_label_size);

  // Walls draw their openings; furnishings draw nothing of their own.
  for (std::size_t i = 0; i < walls_prepared; ++i) {
    if (!given_up) {
      walls[i]->draw_pdf(debug);
      given_up = page.giving_up();
    }
    walls[i]->release(renderer);
  }
  for (std::size_t i = 0; i < furnishings_prepared; ++i) furnishings[i]->release(renderer);
  if (!given_up) {
    for (IVisual* room : visuals(k_room_node)) {
      room->prepare(renderer, pipe);
      room->draw_pdf(debug);
      room->release(renderer);
      if ((given_up = page.giving_up())) break;
    }
  }

  if (camera) {
    camera->m_perspective_ratio = ratio;
    camera->m_in_transition = ratio != 0.0f && ratio != 1.0f;
  }
  if (given_up) return false;
  if (!page.page_ready()) {
    vistra::hal::log_line("[WARNING] VistraViewController::exportPDF: the PDF page could not be written");
    return false;
  }
  return true;
}

// --- developer list ----------------------------------------------------------

void VistraViewController::createFurnishingList(bool furnishings) {
  m_isDebugFurnishing = furnishings;
  if (m_furnishing_list_hidden) {
    m_debugArray.clear();
    if (furnishings) {
      for (scene::SceneNode* node : scene::collect_nodes_by_name(m_scene, k_furniture_node)) {
        auto* furnishing = dynamic_cast<scene::IFramedFurnishing*>(node);
        if (!furnishing || !node->get_visual()) continue;
        const glm::vec3 position = furnishing->node_position();
        m_debugArray.push_back(
            {furnishing->catalogue_name() + " (" + six_decimals(position.x) + ";" + six_decimals(position.z) + ")",
             position});
      }
    } else {
      for (scene::SceneNode* node : scene::collect_nodes_by_name(m_scene, k_wall_node)) {
        auto* wall = dynamic_cast<scene::IFramedWall*>(node);
        if (!wall || !node->get_visual()) continue;
        const glm::vec3 centre = wall->world_bounds().get_center();
        m_debugArray.push_back({"wall:" + six_decimals(centre.x) + ":" + six_decimals(centre.z), centre});
      }
    }
  }
  m_furnishing_list_hidden = !m_furnishing_list_hidden;
}

void VistraViewController::selectFurnishingListRow(int row) {
  Camera* camera = m_pipeline ? m_pipeline->get_camera() : nullptr;
  if (!camera || row < 0 || static_cast<std::size_t>(row) >= m_debugArray.size()) return;
  const glm::vec3& target = m_debugArray[static_cast<std::size_t>(row)].m_position;
  camera->set_position({target.x, camera->get_position().y, target.z});
}

// --- images --------------------------------------------------------------------

platform::Image VistraViewController::createImageFromTexture2D(vistra::hal::Texture2D* texture) const {
  platform::Image image;
  if (!texture || !m_renderer) return image;
  const std::uint8_t* pixels = m_renderer->texture_pixels(*texture);
  if (!pixels || texture->m_width == 0 || texture->m_height == 0) return image;
  const int width = texture->m_width;
  const int height = texture->m_height;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  image.width = width;
  image.height = height;
  image.premultiplied = true;
  image.flipped = false;
  image.pixels.resize(row * static_cast<std::size_t>(height));
  // GL rows come bottom first; images are top first.
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * row,
                pixels + static_cast<std::size_t>(height - 1 - y) * row, row);
  }
  return image;
}

void VistraViewController::updatePreview() {
  if (!m_pipeline) return;
  m_preview3D = createImageFromTexture2D(m_pipeline->get_preview_3d_target()->m_texture.get());
  m_preview2D = createImageFromTexture2D(m_pipeline->get_preview_2d_target()->m_texture.get());
}

platform::Image VistraViewController::getPreviewTemplateImage() const {
  if (!m_pipeline) return {};
  return createImageFromTexture2D(m_pipeline->get_template_target()->m_texture.get());
}
