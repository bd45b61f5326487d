#pragma once
// Owns the engine's device, renderer and pipeline and runs the frame: a
// one-shot template thumbnail, the shadow map, the main view and, when
// requested, the 2D and 3D plan thumbnails. Turns render targets into images,
// tells the loading delegate that a frame was drawn, and pauses itself after
// the next frame on request.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "Engine/pipeline/Pipeline.h"
#include "Engine/view/MeshBudget.h"
#include "Engine/view/PdfExportPage.h"
#include "Engine/view/ViewDelegates.h"
#include "Platform/gl/ViewController.h"
#include "Platform/image/Image.h"

class PresentationModel;

namespace vistra::hal {
class Renderer;
struct Texture2D;
namespace gles2 {
class GLES2Device;
}
}  // namespace vistra::hal

namespace vistra::pipeline {
class Camera;
class IVisual;
}  // namespace vistra::pipeline

namespace vistra::scene {
class Scene;
class SceneNode;
}  // namespace vistra::scene

class VistraViewController : public platform::gl::GLViewController {
 public:
  // Interface orientations (landscape left and right).
  static constexpr int k_orientation_landscape_left = 3;
  static constexpr int k_orientation_landscape_right = 4;
  static constexpr unsigned k_landscape_mask = 24;
  // Visuals that may keep their meshes while out of view.
  static constexpr std::size_t k_mesh_budget = 2048;

  // The context must outlive the controller. The sizes are the pipeline's
  // targets (tests make them small).
  explicit VistraViewController(platform::gl::Context& context,
                                const vistra::pipeline::PipelineSizes& sizes = {});
  // Releases the visuals of both scenes, then destroys the pipeline, the
  // renderer and the device, in that order. The scenes given must outlive
  // the controller or be unset first.
  ~VistraViewController() override;

  // 30 frames per second, no thumbnails yet, then setupGL.
  void viewDidLoad();
  // Device, renderer and pipeline anew (any earlier ones destroyed first,
  // after the scenes' visuals were released), the texture loader's
  // renderer, and shadows when OpenGL ES 3 exists.
  void setupGL();
  void tearDownGL();

  // The frame (glkView:drawInRect:). Public so that a host can draw one.
  void drawInRect() override;
  // Renders one pass of the given render kind (0 to 5).
  void updateFrame(int kind);

  void setCamera(vistra::pipeline::Camera* camera);
  void setPreview2DCamera(std::shared_ptr<vistra::pipeline::Camera> camera);
  void setPreview3DCamera(std::shared_ptr<vistra::pipeline::Camera> camera);
  // Releases the visuals of the scene drawn so far and prepares those of the
  // new one.
  void setScene(vistra::scene::Scene* scene);
  vistra::scene::Scene* scene() const { return m_scene; }
  // How many visuals may keep their meshes while out of view.
  void setMeshBudget(std::size_t visuals) { m_mesh_budget.set_budget(visuals); }
  void setSceneExport(vistra::scene::Scene* scene) { m_scene_export = scene; }
  vistra::scene::Scene* sceneExport() const { return m_scene_export; }
  void setPresentationModel(PresentationModel* model) { m_presentation_model = model; }
  PresentationModel* presentationModel() const { return m_presentation_model; }
  void setTouchPadViewController(std::shared_ptr<TouchPadRepeating> touchPad) { m_touch_pad = std::move(touchPad); }
  void setLoadingDelegate(std::weak_ptr<LoadingDelegate> delegate) { m_loading_delegate = std::move(delegate); }
  std::shared_ptr<LoadingDelegate> loadingDelegate() const { return m_loading_delegate.lock(); }
  // Reached through the presentation model in the application.
  void setCameraFramingDelegate(std::weak_ptr<CameraFramingDelegate> delegate) {
    m_camera_framing = std::move(delegate);
  }
  // Where exportPDF draws; the plan scene's PDF page.
  void setPdfExportPage(std::shared_ptr<PdfExportPage> page) { m_pdf_page = std::move(page); }

  // Thumbnails of the plan on the next frame.
  void triggerPreviewRender() { m_renderPreviews = true; }
  // Seconds the last frame that drew the previews took on this thread.
  double lastPreviewSeconds() const { return m_last_preview_seconds; }
  // Performed on the target, synchronously, right after a frame drew the
  // thumbnails, always with true. The target is kept.
  void setOnEndedPreviewRenderSelector(std::shared_ptr<void> target, std::function<void(bool)> selector,
                                       bool withThumbnails);
  template <class Target>
  void setOnEndedPreviewRenderSelector(const std::shared_ptr<Target>& target, void (Target::*selector)(bool),
                                       bool withThumbnails) {
    Target* receiver = target.get();
    setOnEndedPreviewRenderSelector(std::static_pointer_cast<void>(target),
                                    [receiver, selector](bool value) { (receiver->*selector)(value); },
                                    withThumbnails);
  }
  // False only while the 2D or 3D thumbnail pass is enabled.
  bool previewRenderEnded() const;
  // The last thumbnails as images: m_preview3D, then m_preview2D.
  void updatePreview();
  // The target texture's read-back pixels as an image, top row first; empty
  // when nothing was read back into it yet.
  platform::Image createImageFromTexture2D(vistra::hal::Texture2D* texture) const;
  platform::Image getPreviewTemplateImage() const;

  // A favourite-template thumbnail of the node on the next frame; the
  // completion runs on the main queue after that frame.
  void triggerPreviewTemplateRender(vistra::scene::SceneNode* node, std::function<void()> completion);
  // Centre the main camera over the plan on the next frame; the camera is in
  // plan view from now on.
  void triggerCenterCamera();

  // Draws the export scene into the open PDF page: the walls fitted to the
  // page, a one-metre scale bar, then the walls and rooms. False, with a
  // line on standard error, when there is no export scene or no open page,
  // or when the page failed while drawing.
  bool exportPDF(bool debug);

  // Developer list of the main scene's furnishings (true) or walls (false):
  // shown with fresh rows when hidden, hidden when shown.
  struct FurnishingListRow {
    std::string m_text;
    glm::vec3 m_position{0.0f};  // where selecting the row takes the camera (x, z)
  };
  void createFurnishingList(bool furnishings);
  bool isFurnishingListHidden() const { return m_furnishing_list_hidden; }
  const std::vector<FurnishingListRow>& furnishingListRows() const { return m_debugArray; }
  // Moves the main camera over the row's object, keeping its height.
  void selectFurnishingListRow(int row);

  void setShadowEnabled(bool enabled);
  void setAmbientLevel(float level);
  // A one-shot request waits for the next frame (thumbnails, a template
  // thumbnail, centring the camera, a pause): a host that skips frames while
  // nothing changes draws one.
  bool hasPendingRequest() const {
    return m_renderPreviews || m_renderPreviewTemplate || m_trigger_center_camera || m_trigger_pause;
  }
  // One more frame is drawn, then the view pauses.
  void setPauseNextFrame() { m_trigger_pause = true; }
  // Skips the shadow pass of the next frame only.
  void setPauseShadowCast(bool pause) { m_pause_shadow_cast = pause; }
  bool pauseShadowCast() const { return m_pause_shadow_cast; }
  bool isCamera3D() const;

  unsigned supportedInterfaceOrientations() const { return k_landscape_mask; }
  bool shouldAutorotateToInterfaceOrientation(int orientation) const {
    return orientation == k_orientation_landscape_left || orientation == k_orientation_landscape_right;
  }

  vistra::hal::gles2::GLES2Device* device() const { return m_device.get(); }
  vistra::hal::Renderer* renderer() const { return m_renderer.get(); }
  vistra::pipeline::Pipeline* pipeline() const { return m_pipeline.get(); }

  // The last plan thumbnails (empty until updatePreview).
  platform::Image m_preview3D;
  platform::Image m_preview2D;

 protected:
  // Only when the main pass drew: a still scene leaves the drawable as it is.
  bool presentDue() override;
  // What depends on the plan's content, called by the frame.
  // Top view over the whole plan; the camera controller learns the distance.
  virtual void centerCurrentCamera();
  // The shadow camera around the plan.
  virtual void centerShadowCamera(bool);
  // Before the thumbnail pass of kind 1, 2 or 3 is enabled: a fresh camera
  // aimed by the camera controller.
  virtual void preparePreviewCamera(int kind);
  // The template node, drawn with render kind 3; an invisible opening is
  // drawn by its wall.
  virtual void drawPreviewTemplate();

  vistra::scene::SceneNode* furniturePreviewTemplate() const { return m_furniture_preview_template; }

 private:
  void destroyGL();
  // The shadow map is sampled by what this frame draws and the scene
  // changed since it was drawn.
  bool shadowMapDue() const;
  void renderVisuals(std::uint32_t flag, int kind);
  // The camera a pass of that kind draws through; null for none.
  const vistra::pipeline::Camera* passCamera(int kind) const;
  // The scene's visuals with the flag that the pass's camera may show.
  std::vector<vistra::pipeline::IVisual*> visualsInView(std::uint32_t flag, int kind) const;

  vistra::pipeline::PipelineSizes m_sizes;
  vistra::scene::Scene* m_scene = nullptr;
  vistra::scene::Scene* m_scene_export = nullptr;
  PresentationModel* m_presentation_model = nullptr;
  std::unique_ptr<vistra::hal::gles2::GLES2Device> m_device;
  std::unique_ptr<vistra::hal::Renderer> m_renderer;
  std::unique_ptr<vistra::pipeline::Pipeline> m_pipeline;
  bool m_renderPreviews = false;
  double m_last_preview_seconds = 0.0;
  bool m_renderPreviewTemplate = false;
  bool m_trigger_center_camera = false;
  bool m_trigger_pause = false;
  std::shared_ptr<void> m_target;
  std::function<void(bool)> m_selector;
  bool m_withThumbnails = false;
  std::function<void()> m_completion_preview_template;
  vistra::scene::SceneNode* m_furniture_preview_template = nullptr;
  std::weak_ptr<LoadingDelegate> m_loading_delegate;
  bool m_pause_shadow_cast = false;
  // The map shows the scene of that revision.
  bool m_shadow_map_current = false;
  std::uint64_t m_shadow_map_revision = 0;
  // Visuals long out of view give up their meshes: a plan looked over
  // everywhere costs what a few views show, not all of it.
  vistra::view::MeshBudget m_mesh_budget{k_mesh_budget};
  std::shared_ptr<TouchPadRepeating> m_touch_pad;
  std::weak_ptr<CameraFramingDelegate> m_camera_framing;
  std::shared_ptr<PdfExportPage> m_pdf_page;
  bool m_isDebugFurnishing = false;
  bool m_furnishing_list_hidden = true;
  // Rows taken when the list is shown, so that none points at a node.
  std::vector<FurnishingListRow> m_debugArray;
};
