/*
 * Builds the application's interface around the central object. The constructor registers the
 * screen factories and creates the main editing screen and the Tessary; viewDidLoad then makes
 * each menu screen through the storyboard, stacks its view on the root and wires it to the
 * presenter, catalogues, plan inventory and sibling screens. The projects screen reaches the rest
 * through the adapters kept in this object's fields, and the presenter's two handlers hold their
 * screens weakly. The destructor undoes that wiring before the central object is freed, and the
 * menu, resize and save methods forward to the screens built at load.
 */
#include "Shell/ViewController.h"

#include <algorithm>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Main/MainViewController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Tessary.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Engine/view/VistraViewController.h"
#include "Library/DebugPDFViewController.h"
#include "Library/iPadProjectViewController.h"
#include "Library/iPhoneProjectViewController.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/ui/Window.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "Shell/AppDelegate.h"
#include "Shell/BrowserViewController.h"
#include "Shell/HelpPageViewController.h"
#include "Shell/OptionViewController.h"
#include "Shell/ProjectServiceAdapters.h"
#include "Shell/TextureBrowserViewController.h"

namespace shell {

// Registers only once: finding "OptionMenu" stands for the whole set, so a second root screen
// reuses the factories. Screens that differ by device choose the phone or tablet class each time
// one is made, not at registration.
void registerStoryboard() {
  ui::Storyboard& storyboard = ui::Storyboard::main();
  if (storyboard.hasIdentifier("OptionMenu")) return;
  storyboard.registerViewController("OptionMenu", [] { return std::make_shared<OptionViewController>(); });
  auto phone = [] { return ui::Application::shared().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone; };
  storyboard.registerViewController("BrowserMenu", [phone]() -> std::shared_ptr<ui::ViewController> {
    if (phone()) return std::make_shared<iPhoneBrowserViewController>();
    return std::make_shared<iPadBrowserViewController>();
  });
  storyboard.registerViewController("TextureBrowserMenu", [phone]() -> std::shared_ptr<ui::ViewController> {
    if (phone()) return std::make_shared<iPhoneTextureBrowserViewController>();
    return std::make_shared<iPadTextureBrowserViewController>();
  });
  storyboard.registerViewController("ProjectMenu", [phone]() -> std::shared_ptr<ui::ViewController> {
    if (phone()) return std::make_shared<iPhoneProjectViewController>();
    return std::make_shared<iPadProjectViewController>();
  });
  storyboard.registerViewController("ContextMenu", [] { return std::make_shared<ContextViewController>(); });
  storyboard.registerViewController("HelpContainer", [] { return std::make_shared<HelpPageViewController>(); });
  storyboard.registerViewController("TouchPad", [] { return std::make_shared<TouchPadViewController>(); });
  storyboard.registerViewController(DebugPDFViewController::kStoryboardIdentifier,
                                    [] { return std::make_shared<DebugPDFViewController>(); });
  // The three help pages share one class; only their identifiers tell them apart.
  for (const char* page : {"Help01", "Help02", "Help03"})
    storyboard.registerViewController(page, [] { return std::make_shared<HelpViewController>(); });
}

}  // namespace shell

namespace {

// Falls back to a default-made T when the storyboard makes nothing or a screen of another type, so
// every screen field set in viewDidLoad is non-null.
template <class T>
std::shared_ptr<T> instantiate(const char* identifier) {
  auto screen = std::dynamic_pointer_cast<T>(ui::Storyboard::main().instantiateViewControllerWithIdentifier(identifier));
  return screen ? screen : std::make_shared<T>();
}

}  // namespace

ViewController::ViewController(VistraViewController& renderer, std::weak_ptr<AppDelegate> appDelegate,
                               const platform::Bundle& bundle)
    : vistra_view_controller(renderer), m_app_delegate(std::move(appDelegate)) {
  // The factories are registered before anything else so viewDidLoad can make screens by
  // identifier; the main screen exists before the central object so it can be handed over at once.
  shell::registerStoryboard();
  main_view_controller = std::make_shared<MainViewController>();
  tessary = std::make_unique<Tessary>(bundle, platform::preferredLanguages());
  tessary->setMainViewController(main_view_controller);
}

ViewController::~ViewController() {
  // Nothing may call into the central object once it is gone.
  if (project_view_controller) project_view_controller->setVistraViewController(nullptr);
  m_renderer_adapter.reset();
  if (tessary) {
    // The presenter's handlers are cleared so they cannot call into screens while the central
    // object is torn down.
    tessary->getPresentationModel()->set_template_added_handler({});
    tessary->getPresentationModel()->set_level_height_handler({});
    tessary->setVistraViewController(nullptr);
  }
  if (main_view_controller) main_view_controller->setPresentation_model(nullptr);
  // The central object is freed only after the renderer and the main screen have let go of it.
  tessary.reset();
}

void ViewController::loadView() {
  // The root fills the screen and follows its size in both directions.
  auto root = std::make_shared<ui::View>(ui::Application::shared().screenBounds());
  root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  setView(root);
}

void ViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  const std::shared_ptr<ui::View> root = view();
  // Taking self as shared lets the main screen and the neighbours adapter hold the root, so this
  // screen must be owned by a shared_ptr when its view loads.
  auto self = std::static_pointer_cast<ViewController>(shared_from_this());

  // Every switch made from now on wears the application's look.
  ui::Switch::Look& look = ui::Switch::appearance();
  look.track = ui::Image::named("GUI_SW_track");
  look.overlay = ui::Image::named("GUI_SW_overlay");
  look.trackMask = ui::Image::named("GUI_SW_mask");
  look.thumb = ui::Image::named("GUI_SW_thumb_EN");
  look.thumbHighlighted = ui::Image::named("GUI_SW_thumb_PRSD");
  look.thumbInset = 4;
  look.thumbOffset = 4;

  // Every screen exists before any wiring below, since several are handed to each other.
  option_view_controller = instantiate<OptionViewController>("OptionMenu");
  browser_view_controller = instantiate<BrowserViewController>("BrowserMenu");
  texture_browser_view_controller = instantiate<TextureBrowserViewController>("TextureBrowserMenu");
  project_view_controller = instantiate<ProjectViewController>("ProjectMenu");
  context_view_controller = instantiate<ContextViewController>("ContextMenu");
  help_page_view_controller = instantiate<HelpPageViewController>("HelpContainer");
  touch_pad_view_controller = instantiate<TouchPadViewController>("TouchPad");
  debug_PDF_view_controller = instantiate<DebugPDFViewController>(DebugPDFViewController::kStoryboardIdentifier);

  PresentationModel* presenter = tessary->getPresentationModel();

  // The renderer draws the main world under every view (the compositor puts
  // the interface over it).
  tessary->setVistraViewController(&vistra_view_controller);

  // Main editing screen.
  main_view_controller->setMainView(std::static_pointer_cast<MainMenus>(self));
  // Views stack in the order they are added: the main screen lies at the bottom, and each later
  // menu lies over the ones before it.
  root->addSubview(main_view_controller->view());

  // Options menu.
  option_view_controller->setTouchPadViewController(touch_pad_view_controller);
  option_view_controller->setPresentationModel(presenter);
  option_view_controller->setPlanInventory(tessary->getPlanInventory());
  option_view_controller->setRootView(root);
  option_view_controller->setVistraViewController(&vistra_view_controller);
  root->addSubview(option_view_controller->view());
  std::weak_ptr<OptionViewController> options = option_view_controller;
  // The options screen is captured weakly, so a level height change after it is gone is dropped.
  presenter->set_level_height_handler([options](float metres) {
    if (auto o = options.lock()) o->setDefaultWallHeight(metres);
  });

  // Touch pad.
  touch_pad_view_controller->setViewForSize(main_view_controller->touchPadView());
  tessary->setTouchPadViewController(touch_pad_view_controller);
  root->addSubview(touch_pad_view_controller->view());
  // It keeps to its corner as its place on the main screen does.
  touch_pad_view_controller->view()->setAutoresizingMask(main_view_controller->touchPadView()->autoresizingMask());

  // Catalogue browser.
  root->addSubview(browser_view_controller->view());
  // The browser panels start hidden; openBrowserMenu and openTextureBrowserMenu toggle them.
  browser_view_controller->view()->setHidden(true);
  browser_view_controller->setPresentationModel(presenter);
  browser_view_controller->setObject3DCollector(tessary->getObject3DCollector());
  browser_view_controller->setOptionViewController(option_view_controller);
  browser_view_controller->setProjectViewController(project_view_controller);
  // The options screen and the browsers are linked both ways.
  option_view_controller->setBrowserViewController(browser_view_controller);
  std::weak_ptr<BrowserViewController> browser = browser_view_controller;
  presenter->set_template_added_handler([browser](std::uint32_t category, vistra::scene::SceneNode* node) {
    // Only a furniture node reaches the browser as one; for any other scene node the dynamic_cast
    // gives null.
    if (auto b = browser.lock()) b->postTemplateAddition(static_cast<int>(category), dynamic_cast<HFurnitureNode*>(node));
  });

  // Texture browser.
  root->addSubview(texture_browser_view_controller->view());
  texture_browser_view_controller->view()->setHidden(true);
  texture_browser_view_controller->setPresentationModel(presenter);
  texture_browser_view_controller->setTextureCollector(tessary->getTextureCollector());
  texture_browser_view_controller->setOptionViewController(option_view_controller);
  texture_browser_view_controller->setProjectViewController(project_view_controller);
  option_view_controller->setTextureBrowserViewController(texture_browser_view_controller);

  // Projects screen: the library's neighbours over the real objects.
  m_renderer_adapter = std::make_shared<shell::RendererAdapter>(vistra_view_controller, *tessary);
  m_presenter_adapter = std::make_shared<shell::PresenterAdapter>(presenter);
  // The neighbours adapter holds the root weakly, so the projects screen cannot keep it alive.
  m_neighbours = std::make_shared<shell::NeighboursAdapter>(self);
  project_view_controller->setPlanInventory(tessary->getPlanInventory());
  project_view_controller->setPresenter(m_presenter_adapter);
  project_view_controller->setNeighbours(m_neighbours);
  root->addSubview(project_view_controller->view());
  project_view_controller->view()->setHidden(true);
  // The application delegate is told of the projects screen only while it still exists.
  if (auto delegate = m_app_delegate.lock()) delegate->setProjectDelegate(project_view_controller);
  option_view_controller->setProjectViewController(project_view_controller);
  project_view_controller->setMainView(main_view_controller->view());
  project_view_controller->setVistraViewController(m_renderer_adapter);
  project_view_controller->setPdfPageWriter(std::make_shared<shell::ScenePdfPageWriter>());

  // The hidden projects panel keeps a strip at the left edge: the main
  // screen's left column stands beside it.
  if (auto pad = std::dynamic_pointer_cast<iPadProjectViewController>(project_view_controller);
      pad && pad->show_hide_button) {
    // For a 44 point strip, both browsers are inset by 44 and a left-column button at x 10 moves
    // to x 54.
    const double strip = pad->show_hide_button->frame().width();
    browser_view_controller->setLeftInset(strip);
    texture_browser_view_controller->setLeftInset(strip);
    for (const std::shared_ptr<ui::View>& column :
         std::initializer_list<std::shared_ptr<ui::View>>{
             main_view_controller->wallCreationButton(), main_view_controller->paintButton(),
             main_view_controller->flipViewContainer(), main_view_controller->undoButton(),
             main_view_controller->redoButton()}) {
      // Buttons the main screen lacks are skipped.
      if (!column) continue;
      ui::Rect frame = column->frame();
      frame.origin.x += strip;
      column->setFrame(frame);
    }
  }

  // Context bar.
  context_view_controller->view()->setHidden(true);
  root->addSubview(context_view_controller->view());

  // Help pages: they need the root and the projects screen before their view loads.
  help_page_view_controller->mainView = root;
  help_page_view_controller->project_view_controller = project_view_controller;
  root->addSubview(help_page_view_controller->view());

  // Developer PDF screen.
  debug_PDF_view_controller->view()->setHidden(true);
  root->addSubview(debug_PDF_view_controller->view());
  project_view_controller->setDebugPDFViewController(debug_PDF_view_controller);

  // Frames and the camera's shape.
  main_view_controller->view()->setFrame(root->bounds());
  // The main screen takes the root's size first, so the camera's shape comes from the final frame.
  tessary->mainViewDidResize();

  // The context bar keeps clear of the wall button and the options tab.
  const auto wall = main_view_controller->wallCreationButton();
  // For a 50 point tall wall button and a 40 point wide options tab, the paddings are 55
  // vertically and 45 horizontally; with no wall button the vertical padding is 5.
  context_view_controller->setVerticalPadding(static_cast<int>((wall ? wall->bounds().height() : 0) + 5));
  context_view_controller->setHorizontalPadding(
      static_cast<int>(option_view_controller->show_hide_button->bounds().width() + 5));
  // Where the bar is taller than the room beside the object (a phone), it
  // goes beside the screen's buttons rather than over them.
  std::vector<std::weak_ptr<ui::View>> buttons;
  for (const std::shared_ptr<ui::View>& button : std::initializer_list<std::shared_ptr<ui::View>>{
           main_view_controller->wallCreationButton(), main_view_controller->paintButton(),
           main_view_controller->flipViewContainer(), main_view_controller->undoButton(),
           main_view_controller->redoButton(), main_view_controller->projectMenuButton(),
           main_view_controller->browserMenuButton(), option_view_controller->show_hide_button})
    if (button) buttons.push_back(button);
  context_view_controller->setViewsToKeepClear(std::move(buttons));

  // The context bar and the save adapter go to the central object last, once every screen is
  // wired.
  tessary->setContextViewController(context_view_controller);
  // The save adapter holds the projects screen weakly.
  m_project_screen = std::make_shared<shell::ProjectScreenAdapter>(project_view_controller);
  tessary->setProjectViewController(m_project_screen);
}

// ---- menus ----

void ViewController::openOptionMenuiPhone(ui::View&) {
  // The options menu toggles with its own tab as sender, while the browsers are toggled with none.
  if (option_view_controller) option_view_controller->show_hide_menu(option_view_controller->show_hide_button.get());
}

void ViewController::openProjectMenuiPhone(ui::View&) {
  if (project_view_controller) project_view_controller->show_hide_menu();
}

void ViewController::openBrowserMenu(ui::View&) {
  if (browser_view_controller) browser_view_controller->show_hide_menu(nullptr);
}

void ViewController::openTextureBrowserMenu(ui::View&) {
  if (texture_browser_view_controller) texture_browser_view_controller->show_hide_menu(nullptr);
}

void ViewController::closeOptionMenu() {
  if (option_view_controller) option_view_controller->hide_menu();
}

void ViewController::openHelpMenu() {
  if (help_page_view_controller) help_page_view_controller->openHelpMenu();
}

void ViewController::resetUI() {
  if (main_view_controller) main_view_controller->resetUI();
  // A frame has been drawn: the annotation queue exists now.
  if (option_view_controller) option_view_controller->applyToAnnotationQueue();
}

void ViewController::viewDidResize() {
  // Only a loaded view is resized; the central object is told of the resize either way.
  if (isViewLoaded() && main_view_controller) main_view_controller->view()->setFrame(view()->bounds());
  if (tessary) tessary->mainViewDidResize();
}

bool ViewController::saveOpenPlan() {
  // With no projects screen there is nothing to write, so the answer is true.
  if (!project_view_controller) return true;
  // At most 100 rounds, each waiting on the file access of every document still in flight and then
  // running the main queue until idle. The loop ends early on the first round where no document
  // was pending and the queue run returned zero.
  for (int round = 0; round < 100; ++round) {
    const auto pending = project_view_controller->documentsInFlight();
    for (const auto& document : pending) document->waitForFileAccess();
    if (platform::MainQueue::runUntilIdle() == 0 && pending.empty()) break;
  }
  // Only a Failed status gives false, so a save still in flight after the last round counts as not
  // failed.
  return project_view_controller->saveStatus() != ProjectViewController::SaveStatus::Failed;
}
