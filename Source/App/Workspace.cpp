#include "App/Workspace.h"

#include "App/PlanScreen.h"
#include "App/PlanSession.h"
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

Workspace::Workspace(VistraViewController& renderer) : m_renderer(renderer) {
  m_tessary = std::make_unique<Tessary>(platform::Bundle::main(), platform::preferredLanguages());
  m_session = std::make_shared<PlanSession>(*m_tessary->getPlanInventory(), UserDefaultManager::sharedInstance(),
                                            platform::paths::documentsDirectory());

  // The interface: the main editing screen over the plan, the touch pad
  // over it.
  m_interface = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  m_interface->setRootViewController(root);
  m_screen = std::make_shared<PlanScreen>(root->view()->bounds());
  root->view()->addSubview(m_screen->view());
  m_touch_pad = std::make_shared<TouchPadViewController>();
  m_touch_pad->setViewForSize(m_screen->view());
  m_tessary->setTouchPadViewController(m_touch_pad);
  root->view()->addSubview(m_touch_pad->view());

  m_tessary->setMainViewController(m_screen);
  m_screen->setPresentationModel(m_tessary->getPresentationModel());
  // Every completed edit is saved.
  m_tessary->setProjectViewController(m_session);
  m_tessary->setVistraViewController(&m_renderer);
  m_interface->makeKeyAndVisible();
}

Workspace::~Workspace() {
  m_interface->setHidden(true);
  m_screen->setPresentationModel(nullptr);
  m_tessary->setVistraViewController(nullptr);
  m_tessary.reset();
  m_session.reset();
}

bool Workspace::openPlan(std::string* error) {
  if (!m_session->open(error)) return false;
  // The first frame frames the plan from above.
  m_renderer.triggerCenterCamera();
  return true;
}

bool Workspace::savePlan(std::string* error) { return m_session->save(error); }

void Workspace::screenDidResize() { m_tessary->mainViewDidResize(); }

}  // namespace app
