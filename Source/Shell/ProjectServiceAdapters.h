#pragma once
// The projects screen's neighbours, over the real objects: the renderer's
// view controller, the presenter with its camera controller, the root
// screen, and the editor's view of the projects screen. Each holds what it
// serves weakly or by a reference that outlives it.
#include <memory>

#include "Editor/Operators/Screens.h"
#include "Library/ProjectServices.h"

class PresentationModel;
class ProjectViewController;
class Tessary;
class ViewController;
class VistraViewController;

namespace shell {

class RendererAdapter : public ProjectRenderer {
 public:
  // Both outlive the adapter.
  RendererAdapter(VistraViewController& renderer, Tessary& tessary) : m_renderer(renderer), m_tessary(tessary) {}
  ~RendererAdapter() override;

  void setPaused(bool paused) override;
  bool isPaused() const override;
  void setPauseNextFrame() override;
  void setPreview3DCamera(std::shared_ptr<PreviewCamera> camera) override;
  void setPreview2DCamera(std::shared_ptr<PreviewCamera> camera) override;
  void triggerPreviewRender() override;
  double lastPreviewSeconds() const override;
  void triggerCenterCamera() override;
  void updatePreview() override;
  ImagePtr preview2D() const override;
  ImagePtr preview3D() const override;
  void setOnEndedPreviewRender(PreviewEnded handler, bool withThumbnails) override;
  void setLoadingDelegate(std::weak_ptr<ProjectLoadingDelegate> delegate) override;
  void exportPDF(bool debug) override;

 private:
  VistraViewController& m_renderer;
  Tessary& m_tessary;
  // Tells the projects screen of every frame drawn.
  std::shared_ptr<void> m_frame_listener;
  std::shared_ptr<int> m_preview_target = std::make_shared<int>(0);
};

class PresenterAdapter : public ProjectPresenter {
 public:
  explicit PresenterAdapter(PresentationModel* presenter) : m_presenter(presenter) {}
  void reset_interaction() override;
  std::shared_ptr<PreviewCamera> captureSnapshot(bool is3D) override;
  void setControlMode(int mode) override;

 private:
  PresentationModel* m_presenter;
};

class NeighboursAdapter : public ProjectNeighbours {
 public:
  explicit NeighboursAdapter(std::weak_ptr<ViewController> root) : m_root(std::move(root)) {}
  void resetUI() override;
  void openHelpMenu() override;
  void endEditing() override;
  void cancelGestures() override;
  void full_hide_menu(bool hide) override;
  void setDefaultWallHeight(double metres) override;
  void setOptionsButtonEnabled(bool enabled) override;
  void setOptionsInteractionEnabled(bool enabled) override;
  void hideBrowserMenus() override;
  void setTouchPadHidden(bool hidden) override;
  void userDidSignificantEvent() override;
  std::string countryCode() const override;
  void userCompletedAction(const std::string& action) override;

 private:
  std::weak_ptr<ViewController> m_root;
};

// The projects screen writes its page title on the page the renderer draws
// the plan on: both go through the plan scene's one PDF page.
class ScenePdfPageWriter : public PdfPageWriter {
 public:
  void pdf_give_up_when(std::function<bool()> check) override;
  bool pdf_begin_document(const std::string& path) override;
  void pdf_begin_page() override;
  float pdf_draw_page_text(const std::string& text, float x, float y, bool centred, float fontSize) override;
  float pdf_measure_page_text(const std::string& text, float fontSize) override;
  void pdf_draw_page_line(float x1, float y1, float x2, float y2) override;
  bool pdf_end_document() override;
};

// The editor saves through the projects screen.
class ProjectScreenAdapter : public ProjectScreen {
 public:
  explicit ProjectScreenAdapter(std::weak_ptr<ProjectViewController> screen) : m_screen(std::move(screen)) {}
  void save_plan() override;

 private:
  std::weak_ptr<ProjectViewController> m_screen;
};

}  // namespace shell
