/*
 * Adapts the renderer, the presenter's camera controller, the root screen, the projects screen and
 * the scene's PDF functions to the narrow interfaces that the projects screen and its helpers
 * call. Cameras cross as opaque PreviewCamera objects: PresenterAdapter::captureSnapshot fills an
 * AimedCamera, and RendererAdapter unwraps it before handing it to the renderer. Frame reports
 * travel from the engine through a FrameListener to the projects screen. The root and projects
 * screens are held weakly, so each NeighboursAdapter and ProjectScreenAdapter call does nothing
 * once they are gone. ScenePdfPageWriter forwards each call to the global pdf functions.
 */
#include "Shell/ProjectServiceAdapters.h"

#include <cstdio>
#include <cstdlib>

#include "Editor/Camera/CameraController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/view/ViewDelegates.h"
#include "Engine/view/VistraViewController.h"
#include "Library/ProjectViewController.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Responder.h"
#include "Platform/ui/TouchDispatcher.h"
#include "Platform/ui/Window.h"
#include "Scene/PdfDrawing.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Shell/BrowserViewController.h"
#include "Shell/OptionViewController.h"
#include "Shell/OutsideServices.h"
#include "Shell/TextureBrowserViewController.h"
#include "Shell/ViewController.h"

namespace shell {

namespace {

// A camera the presenter aimed, handed through the projects screen.
struct AimedCamera : PreviewCamera {
  // Made at construction, so captureSnapshot always has a camera to fill and cameraOf never gives
  // null for an AimedCamera.
  std::shared_ptr<vistra::pipeline::Camera> camera = std::make_shared<vistra::pipeline::Camera>();
};

// Only an AimedCamera carries a renderer camera; a null or any other PreviewCamera gives null,
// which reaches the renderer as is.
std::shared_ptr<vistra::pipeline::Camera> cameraOf(const std::shared_ptr<PreviewCamera>& preview) {
  auto aimed = std::dynamic_pointer_cast<AimedCamera>(preview);
  return aimed ? aimed->camera : nullptr;
}

// An empty image becomes null, so callers test the pointer rather than the image; otherwise the
// image is copied into a shared const one.
ImagePtr imageOf(const platform::Image& image) {
  if (image.empty()) return nullptr;
  return std::make_shared<const platform::Image>(image);
}

// The renderer's report of each frame drawn, passed on to the projects screen.
class FrameListener : public LoadingDelegate {
 public:
  // Held weakly so the listener does not keep the projects screen alive; reports that arrive after
  // it is gone are dropped.
  explicit FrameListener(std::weak_ptr<ProjectLoadingDelegate> screen) : m_screen(std::move(screen)) {}
  void onEndLoad(bool planLoaded, bool vistraLoaded) override {
    if (auto screen = m_screen.lock()) screen->onEndLoad_vistraLoaded(planLoaded, vistraLoaded);
  }

 private:
  std::weak_ptr<ProjectLoadingDelegate> m_screen;
};

}  // namespace

// Clears the engine's loading delegate only if setLoadingDelegate ran on this adapter; otherwise
// the engine's delegate is left as it is.
RendererAdapter::~RendererAdapter() {
  if (m_frame_listener) m_tessary.setLoadingDelegate({});
}

void RendererAdapter::setPaused(bool paused) {
  m_renderer.setPaused(paused);
}
bool RendererAdapter::isPaused() const { return m_renderer.isPaused(); }
void RendererAdapter::setPauseNextFrame() { m_renderer.setPauseNextFrame(); }
// Cameras not made by PresenterAdapter::captureSnapshot reach the renderer as null, here and in
// the 2D setter.
void RendererAdapter::setPreview3DCamera(std::shared_ptr<PreviewCamera> camera) {
  m_renderer.setPreview3DCamera(cameraOf(camera));
}
void RendererAdapter::setPreview2DCamera(std::shared_ptr<PreviewCamera> camera) {
  m_renderer.setPreview2DCamera(cameraOf(camera));
}
void RendererAdapter::triggerPreviewRender() { m_renderer.triggerPreviewRender(); }
double RendererAdapter::lastPreviewSeconds() const { return m_renderer.lastPreviewSeconds(); }
void RendererAdapter::triggerCenterCamera() { m_renderer.triggerCenterCamera(); }
void RendererAdapter::updatePreview() { m_renderer.updatePreview(); }
// Read straight from the renderer's current preview fields on each call; an empty preview returns
// null.
ImagePtr RendererAdapter::preview2D() const { return imageOf(m_renderer.m_preview2D); }
ImagePtr RendererAdapter::preview3D() const { return imageOf(m_renderer.m_preview3D); }

void RendererAdapter::setOnEndedPreviewRender(PreviewEnded handler, bool withThumbnails) {
  m_renderer.setOnEndedPreviewRenderSelector(m_preview_target, std::move(handler), withThumbnails);
}

// Each call makes a new listener and replaces the previous one, which is both kept in
// m_frame_listener and given to the engine.
void RendererAdapter::setLoadingDelegate(std::weak_ptr<ProjectLoadingDelegate> delegate) {
  auto listener = std::make_shared<FrameListener>(std::move(delegate));
  m_frame_listener = listener;
  m_tessary.setLoadingDelegate(listener);
}

void RendererAdapter::exportPDF(bool debug) { m_renderer.exportPDF(debug); }

// ---- presenter ----

void PresenterAdapter::reset_interaction() {
  if (m_presenter) m_presenter->reset_interaction();
}

// Always returns an AimedCamera; without a presenter or camera controller, its camera stays
// default-constructed rather than captured.
std::shared_ptr<PreviewCamera> PresenterAdapter::captureSnapshot(bool is3D) {
  auto aimed = std::make_shared<AimedCamera>();
  if (m_presenter && m_presenter->camera_controller())
    m_presenter->camera_controller()->captureSnapshot(aimed->camera, is3D);
  return aimed;
}

void PresenterAdapter::setControlMode(int mode) {
  // Ignored when there is no presenter or camera controller.
  if (m_presenter && m_presenter->camera_controller()) m_presenter->camera_controller()->setControlMode(mode);
}

// ---- root screen ----

void NeighboursAdapter::resetUI() {
  if (auto root = m_root.lock()) root->resetUI();
}
void NeighboursAdapter::openHelpMenu() {
  if (auto root = m_root.lock()) root->openHelpMenu();
}
void NeighboursAdapter::endEditing() {
  // Checked first, so the call does nothing for a root screen whose view was never loaded.
  if (auto root = m_root.lock(); root && root->isViewLoaded()) root->view()->endEditing(true);
}
void NeighboursAdapter::cancelGestures() {
  // As Escape: fingers taken away end their drags as cancelled ones, and a
  // text being typed gets back what it had; a question's field is its own.
  ui::Application& app = ui::Application::shared();
  app.touchDispatcher().cancelAllTouches();
  // A question about an object of the plan being replaced has nothing left
  // to answer for: it ends as its Cancel. The library's questions stay.
  const auto alerts = app.presentedAlerts();
  // The alerts are copied first, so the loop walks a fixed list even if cancelling an alert
  // changes what is presented.
  for (const auto& alert : alerts)
    if (alert->isAboutOpenDocument()) alert->cancel();
  if (app.topAlert()) return;
  // Only a first responder that is a KeyInput has its edit cancelled; any other responder is left
  // alone.
  if (auto* typing = dynamic_cast<ui::KeyInput*>(ui::Responder::firstResponder())) typing->cancelEditing();
}
void NeighboursAdapter::full_hide_menu(bool hide) {
  if (auto root = m_root.lock(); root && root->option_view_controller) root->option_view_controller->full_hide_menu(hide);
}
void NeighboursAdapter::setDefaultWallHeight(double metres) {
  if (auto root = m_root.lock(); root && root->option_view_controller)
    root->option_view_controller->setDefaultWallHeight(metres);
}
void NeighboursAdapter::setOptionsButtonEnabled(bool enabled) {
  // Every link is checked, so before the options controller or its tab button exists the call is
  // dropped and the enabled state is not remembered.
  if (auto root = m_root.lock(); root && root->option_view_controller && root->option_view_controller->show_hide_button)
    root->option_view_controller->show_hide_button->setEnabled(enabled);
}
void NeighboursAdapter::setOptionsInteractionEnabled(bool enabled) {
  if (auto root = m_root.lock(); root && root->option_view_controller && root->option_view_controller->isViewLoaded())
    root->option_view_controller->view()->setUserInteractionEnabled(enabled);
}
void NeighboursAdapter::hideBrowserMenus() {
  auto root = m_root.lock();
  if (!root) return;
  // Each browser is hidden on its own, and a missing one is skipped.
  if (root->browser_view_controller) root->browser_view_controller->hide_menu(nullptr);
  if (root->texture_browser_view_controller) root->texture_browser_view_controller->hide_menu(nullptr);
}
void NeighboursAdapter::setTouchPadHidden(bool hidden) {
  auto root = m_root.lock();
  if (!root || !root->touch_pad_view_controller) return;
  // Shown again only when the user wants the pad.
  if (!hidden && !root->option_view_controller->padOnOffSwitchIsOn()) return;
  root->touch_pad_view_controller->setHidden(hidden);
}
// Counts the event in the shared rating prompt, which may then show its alert.
void NeighboursAdapter::userDidSignificantEvent() { RatingPrompt::shared().userDidSignificantEvent(); }

std::string NeighboursAdapter::countryCode() const {
  // "fr_FR.UTF-8" -> "FR".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string locale(value);
    const auto underscore = locale.find('_');
    if (underscore == std::string::npos) return {};
    const auto end = locale.find_first_of(".@", underscore);
    return locale.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
  }
  return {};
}

void NeighboursAdapter::userCompletedAction(const std::string& action) {
  // Goes through whatever OutsideServices is installed; the default one only writes the action to
  // the journal.
  OutsideServices::shared().deepLinkUserCompletedAction(action);
}

void ProjectScreenAdapter::save_plan() {
  // Dropped once the projects screen is gone.
  if (auto screen = m_screen.lock()) screen->save_plan();
}

void ScenePdfPageWriter::pdf_give_up_when(std::function<bool()> check) { ::pdf_give_up_when(std::move(check)); }
bool ScenePdfPageWriter::pdf_begin_document(const std::string& path) { return ::pdf_begin_document(path); }
void ScenePdfPageWriter::pdf_begin_page() { ::pdf_begin_page(); }
float ScenePdfPageWriter::pdf_draw_page_text(const std::string& text, float x, float y, bool centred,
                                             float fontSize) {
  // The coordinates are packed into a point for the scene function, and its float result is
  // returned unchanged.
  return ::pdf_draw_page_text(text, {x, y}, centred, fontSize);
}
float ScenePdfPageWriter::pdf_measure_page_text(const std::string& text, float fontSize) {
  return ::pdf_measure_page_text(text, fontSize);
}
// Each end's coordinates are packed into a point before being passed on.
void ScenePdfPageWriter::pdf_draw_page_line(float x1, float y1, float x2, float y2) {
  ::pdf_draw_page_line({x1, y1}, {x2, y2});
}
bool ScenePdfPageWriter::pdf_end_document() { return ::pdf_end_document(); }

}  // namespace shell
