#include "Engine/view/VistraViewController.h"

#include <cstring>

#include "Engine/hal/Log.h"
#include "Engine/hal/Renderer.h"
#include "Engine/hal/gles2/GLES2Device.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/pipeline/TextureLoader.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/SceneWalk.h"
#include "Platform/foundation/RunLoop.h"

using vistra::pipeline::Camera;
using vistra::pipeline::IVisual;
namespace pipeline = vistra::pipeline;
namespace scene = vistra::scene;

VistraViewController::VistraViewController(platform::gl::Context& context, const pipeline::PipelineSizes& sizes)
    : platform::gl::GLViewController(context), m_sizes(sizes) {}

VistraViewController::~VistraViewController() {
  context().makeCurrent();
  destroyGL();
}

void VistraViewController::destroyGL() {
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
  if (m_renderPreviewTemplate) {
    updateFrame(pipeline::k_render_template);
    // Cleared first: the completion may ask for the next thumbnail.
    m_renderPreviewTemplate = false;
    if (m_completion_preview_template) platform::MainQueue::post(std::move(m_completion_preview_template));
    m_completion_preview_template = nullptr;
  }
  if (m_pipeline->get_shadows_enabled() && !m_pause_shadow_cast) updateFrame(pipeline::k_render_shadow);
  updateFrame(pipeline::k_render_main);
  if (m_renderPreviews) {
    updateFrame(pipeline::k_render_preview_2d);
    updateFrame(pipeline::k_render_preview_3d);
    m_renderPreviews = false;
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

void VistraViewController::renderVisuals(std::uint32_t flag, int kind) {
  for (IVisual* visual : scene::collect_visuals(m_scene, flag)) {
    visual->m_render_kind = kind;
    visual->prepare(m_renderer.get(), m_pipeline.get());
    visual->render(m_pipeline.get());
  }
}

void VistraViewController::drawPreviewTemplate() {
  if (!m_furniture_preview_template) return;
  IVisual* visual = m_furniture_preview_template->get_visual();
  if (!visual) return;
  visual->m_render_kind = pipeline::k_render_template;
  visual->prepare(m_renderer.get(), m_pipeline.get());
  visual->render(m_pipeline.get());
}

void VistraViewController::updateFrame(int kind) {
  if (!m_pipeline) return;
  pipeline::Pipeline& pipe = *m_pipeline;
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
  if (m_trigger_center_camera) {
    centerCurrentCamera();
    m_trigger_center_camera = false;
  }
  switch (kind) {
    case pipeline::k_render_main:
    case pipeline::k_render_preview_2d:
    case pipeline::k_render_preview_3d:
      for (IVisual* visual : scene::collect_visuals(m_scene, scene::k_flag_overlay)) {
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
  if (std::shared_ptr<LoadingDelegate> delegate = m_loading_delegate.lock()) {
    if (delegate->respondsToOnEndLoad()) delegate->onEndLoad(false, true);
  }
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
