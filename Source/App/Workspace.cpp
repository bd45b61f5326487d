#include "App/Workspace.h"

#include "App/PlanSession.h"
#include "Editor/Context/ContextViewController.h"
#include "Editor/Main/MainMenus.h"
#include "Editor/Main/MainViewController.h"
#include "Editor/Tessary.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Engine/view/VistraViewController.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/Paths.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"

namespace app {

// The menus the main screen's buttons open are not there yet: the buttons
// do nothing.
class NoMenus : public MainMenus {
 public:
  void openProjectMenuiPhone(ui::View&) override {}
  void openBrowserMenu(ui::View&) override {}
  void openTextureBrowserMenu(ui::View&) override {}
  void closeOptionMenu() override {}
};

Workspace::Workspace(VistraViewController& renderer) : m_renderer(renderer) {
  m_tessary = std::make_unique<Tessary>(platform::Bundle::main(), platform::preferredLanguages());
  m_session = std::make_shared<PlanSession>(*m_tessary->getPlanInventory(), UserDefaultManager::sharedInstance(),
                                            platform::paths::documentsDirectory());

  // The screens over the plan view, bottom to top: the main editing screen,
  // the touch pad, the context bar (hidden until something is selected).
  m_interface = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  m_interface->setRootViewController(root);
  const std::shared_ptr<ui::View> root_view = root->view();
  m_menus = std::make_shared<NoMenus>();
  m_screen = std::make_shared<MainViewController>();
  m_tessary->setMainViewController(m_screen);
  m_screen->setMainView(m_menus);
  root_view->addSubview(m_screen->view());
  m_touch_pad = std::make_shared<TouchPadViewController>();
  m_touch_pad->setViewForSize(m_screen->touchPadView());
  m_tessary->setTouchPadViewController(m_touch_pad);
  root_view->addSubview(m_touch_pad->view());
  m_context = std::make_shared<ContextViewController>();
  m_context->view()->setHidden(true);
  root_view->addSubview(m_context->view());
  m_screen->view()->setFrame(root_view->bounds());
  m_tessary->mainViewDidResize();
  // The bar keeps clear of the buttons along the edges.
  m_context->setVerticalPadding(static_cast<int>(m_screen->wallCreationButton()->bounds().height() + 5));
  m_context->setHorizontalPadding(static_cast<int>(m_screen->projectMenuButton()->bounds().width() + 5));

  m_tessary->setContextViewController(m_context);
  // Every completed edit is saved.
  m_tessary->setProjectViewController(m_session);
  m_tessary->setVistraViewController(&m_renderer);
  m_interface->makeKeyAndVisible();
}

Workspace::~Workspace() {
  m_interface->setHidden(true);
  m_screen->setPresentation_model(nullptr);
  m_tessary->setVistraViewController(nullptr);
  m_tessary.reset();
  m_session.reset();
}

bool Workspace::openPlan(std::string* error) {
  if (!m_session->open(error)) return false;
  // The first frame frames the plan from above.
  m_renderer.triggerCenterCamera();
  m_screen->resetUI();
  return true;
}

bool Workspace::savePlan(std::string* error) { return m_session->save(error); }

void Workspace::screenDidResize() { m_tessary->mainViewDidResize(); }

}  // namespace app
