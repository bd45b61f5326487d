#include "App/Workspace.h"

#include "App/PlanSession.h"
#include "Editor/Camera/CameraController.h"
#include "Editor/Tessary.h"
#include "Editor/TouchPad/TouchPadViewController.h"
#include "Engine/view/VistraViewController.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/Paths.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/ViewController.h"
#include "Platform/ui/Window.h"

namespace app {

Workspace::Workspace(VistraViewController& renderer) : m_renderer(renderer) {
  m_tessary = std::make_unique<Tessary>(platform::Bundle::main(), platform::preferredLanguages());
  m_session = std::make_unique<PlanSession>(*m_tessary->getPlanInventory(), UserDefaultManager::sharedInstance(),
                                            platform::paths::documentsDirectory());

  // The interface: the main view over the plan, the touch pad over it.
  m_interface = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  m_interface->setRootViewController(root);
  m_main_view = std::make_shared<ui::View>(root->view()->bounds());
  m_main_view->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  root->view()->addSubview(m_main_view);
  m_touch_pad = std::make_shared<TouchPadViewController>();
  m_touch_pad->setViewForSize(m_main_view);
  m_tessary->setTouchPadViewController(m_touch_pad);
  root->view()->addSubview(m_touch_pad->view());

  // The camera moves under one finger and the pinch until the main editing
  // screen hands these gestures to the presenter.
  m_pan = std::make_shared<ui::PanGestureRecognizer>();
  m_pan->setMinimumNumberOfTouches(1);
  m_pan->setMaximumNumberOfTouches(1);
  m_pan->addTarget([this](ui::GestureRecognizer& g) { pan(g); });
  m_main_view->addGestureRecognizer(m_pan);
  m_pinch = std::make_shared<ui::PinchGestureRecognizer>();
  m_pinch->addTarget([this](ui::GestureRecognizer& g) { pinch(g); });
  m_main_view->addGestureRecognizer(m_pinch);

  m_tessary->setMainView(m_main_view);
  m_tessary->setVistraViewController(&m_renderer);
  m_interface->makeKeyAndVisible();
}

Workspace::~Workspace() {
  m_interface->setHidden(true);
  m_tessary->setVistraViewController(nullptr);
  m_session.reset();
  m_tessary.reset();
}

void Workspace::pan(ui::GestureRecognizer& recognizer) {
  if (const auto& camera = m_tessary->cameraController()) camera->panDetected(recognizer);
}

void Workspace::pinch(ui::GestureRecognizer& recognizer) {
  const auto& camera = m_tessary->cameraController();
  if (!camera) return;
  const ui::Point p = recognizer.locationInView(m_main_view.get());
  camera->handlePinch(recognizer.state(), {float(p.x), float(p.y)}, float(m_pinch->scale()));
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
