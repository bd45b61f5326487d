#pragma once
// What the projects screens use of their neighbours: the renderer, the
// editor's presenter and camera, the root screen, the options screen, the
// browsers and the touch pad. Declared here so the library depends on none
// of them; the application installs adapters over the real objects.
#include <functional>
#include <memory>
#include <string>

#include "Library/PlanMetaData.h"

// A camera the presenter aimed for a preview; only the renderer looks inside.
class PreviewCamera {
 public:
  virtual ~PreviewCamera() = default;
};

// Told by the renderer after every frame pass it drew (false, true) and by
// the load task when the plan is in the model (true, false).
class ProjectLoadingDelegate {
 public:
  virtual ~ProjectLoadingDelegate() = default;
  virtual void onEndLoad_vistraLoaded(bool fileLoaded, bool vistraLoaded) = 0;
};

class ProjectRenderer {
 public:
  using PreviewEnded = std::function<void(bool withThumbnails)>;
  virtual ~ProjectRenderer() = default;

  virtual void setPaused(bool paused) = 0;
  virtual bool isPaused() const = 0;
  // One more frame is drawn (what it was asked for with it), then the
  // renderer pauses.
  virtual void setPauseNextFrame() { setPaused(true); }
  virtual void setPreview3DCamera(std::shared_ptr<PreviewCamera> camera) = 0;
  virtual void setPreview2DCamera(std::shared_ptr<PreviewCamera> camera) = 0;
  // The next frame draws both previews, then runs the preview-ended handler
  // on the main thread and waits for it. Several requests before that frame
  // make one.
  virtual void triggerPreviewRender() = 0;
  // Seconds the frame that drew the last previews held the main thread.
  virtual double lastPreviewSeconds() const { return 0.0; }
  // The next frame centres the main camera on the plan.
  virtual void triggerCenterCamera() = 0;
  // Turns the preview render targets into images.
  virtual void updatePreview() = 0;
  virtual ImagePtr preview2D() const = 0;
  virtual ImagePtr preview3D() const = 0;
  virtual void setOnEndedPreviewRender(PreviewEnded handler, bool withThumbnails) = 0;
  // Held weakly by the renderer.
  virtual void setLoadingDelegate(std::weak_ptr<ProjectLoadingDelegate> delegate) = 0;
  // Draws the export scene below the PDF page's title (debug: node outlines).
  // Main thread only, as every call here: it draws with the GL context.
  virtual void exportPDF(bool debug) = 0;
};

// The user's input as the window receives it. The previews of a save wait
// for a pause in it: drawn while the user drags, they would hold up the
// frames of the drag.
class ProjectInput {
 public:
  virtual ~ProjectInput() = default;
  // Seconds since the last input; zero while a finger or button is down.
  virtual double secondsSinceInput() const = 0;
};

// The presenter and its camera controller.
class ProjectPresenter {
 public:
  virtual ~ProjectPresenter() = default;
  virtual void reset_interaction() = 0;
  // A fresh camera aimed at the whole scene for a 3D or a top-down 2D preview.
  virtual std::shared_ptr<PreviewCamera> captureSnapshot(bool is3D) = 0;
  // 0 aerial, 1 orbital, 2 first person.
  virtual void setControlMode(int mode) = 0;
};

// The root screen, the options screen, the browsers and the touch pad, as
// the projects panel drives them when it opens and closes.
class ProjectNeighbours {
 public:
  virtual ~ProjectNeighbours() = default;
  // Root screen.
  virtual void resetUI() {}
  virtual void openHelpMenu() {}
  // Closes the keyboards of the whole window.
  virtual void endEditing() {}
  // Gives up what the user is doing in the window, as Escape does: a drag
  // ends as a cancelled one, a text being typed gets its text back, a
  // question about an object of the open plan gets its Cancel.
  virtual void cancelGestures() {}
  // Options screen.
  virtual void full_hide_menu(bool hide) { (void)hide; }
  virtual void setDefaultWallHeight(double metres) { (void)metres; }
  virtual void setOptionsButtonEnabled(bool enabled) { (void)enabled; }
  virtual void setOptionsInteractionEnabled(bool enabled) { (void)enabled; }
  // Catalogue and texture browsers.
  virtual void hideBrowserMenus() {}
  // Touch pad.
  virtual void setTouchPadHidden(bool hidden) { (void)hidden; }
  // The rating prompt counts the panel's opening as one significant event.
  virtual void userDidSignificantEvent() {}
  // The country of the user's locale ("CN" shows the Sina Weibo button).
  virtual std::string countryCode() const { return {}; }
  // The deep-link and referral service hears of an action the user completed.
  virtual void userCompletedAction(const std::string& action) { (void)action; }
};

// The PDF page the plan is drawn on: the plan scene's PDF primitives, which
// the renderer's PDF drawing shares. Page points from the top left corner.
class PdfPageWriter {
 public:
  virtual ~PdfPageWriter() = default;
  // The next document is given up once the check says so (any thread):
  // its drawing stops and its file is not completed.
  virtual void pdf_give_up_when(std::function<bool()> check) { (void)check; }
  virtual bool pdf_begin_document(const std::string& path) = 0;
  // A 612 x 792 page.
  virtual void pdf_begin_page() = 0;
  // Black Helvetica; centred on the point when asked. The text's height.
  virtual float pdf_draw_page_text(const std::string& text, float x, float y, bool centred, float fontSize) = 0;
  // The width that text would take on the open page (its widest line).
  virtual float pdf_measure_page_text(const std::string& text, float fontSize) = 0;
  // A black line 1 point wide.
  virtual void pdf_draw_page_line(float x1, float y1, float x2, float y2) = 0;
  // False when the file could not be completed.
  virtual bool pdf_end_document() = 0;
};
