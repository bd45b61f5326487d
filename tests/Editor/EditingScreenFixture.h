#pragma once
// The presenter's world of the presenter tests behind the real main editing
// screen and context bar, laid out in a shown 1024 x 768 window as the root
// screen lays them out, with the object contexts installed. Touches go
// through the interface layer's dispatcher with a touch driver.
#include <memory>
#include <string>
#include <vector>

#include "Editor/Context/ContextViewController.h"
#include "Editor/Context/HObjectContext.h"
#include "Editor/Main/MainViewController.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/Window.h"
#include "PresenterFixture.h"

namespace editortest {

class EditingScreenTest : public PresenterWorld {
 protected:
  EditingScreenTest() : EditingScreenTest(fresh_main_screen()) {}
  explicit EditingScreenTest(std::shared_ptr<MainViewController> made)
      : PresenterWorld(made), main(std::move(made)) {
    window = std::make_shared<ui::Window>();
    window->setRootViewController(root);
    root->view()->addSubview(main->view());
    root->view()->addSubview(context_bar->view());
    window->makeKeyAndVisible();
    main->setPresentation_model(presenter.get());
    presenter->set_context_view_controller(context_bar);
    install_object_contexts(*presenter, context_bar, project);
    context_bar->setVerticalPadding(int(main->wallCreationButton()->bounds().height() + 5));
  }
  ~EditingScreenTest() override {
    presenter->set_context_factory({});
    ui::Application::shared().reset();
  }

  static std::shared_ptr<MainViewController> fresh_main_screen() {
    ui::Application::shared().reset();
    return std::make_shared<MainViewController>();
  }

  // One wall drawn through the presenter.
  void draw_wall(glm::vec2 from, glm::vec2 to) {
    ui::Button drawing;
    presenter->toggle_wall_drawing(drawing);
    pan(from, to);
    presenter->toggle_wall_drawing(drawing);
  }

  // Gestures through the recognisers, at plan points; time moves on after
  // each so that the next is a gesture of its own.
  void touch_tap(glm::vec2 at, int fingers = 1) {
    driver.tap(screen_point(at), fingers);
    driver.advance(1.0);
  }
  void touch_pan(glm::vec2 from, glm::vec2 to) {
    driver.pan(screen_point(from), screen_point(to));
    driver.advance(1.0);
  }
  // A tap on a view (a button, a row of the bar) at its centre.
  void touch_view(const ui::View& view) {
    const ui::Rect b = view.bounds();
    driver.tap(view.convertPointToView({b.midX(), b.midY()}, nullptr));
    driver.advance(1.0);
  }

  // The bar's rows top to bottom: a button's title, "slider" for the width row.
  std::vector<std::string> rows() const {
    std::vector<std::string> titles;
    for (const auto& row : context_bar->buttonStack()) {
      auto* button = dynamic_cast<ui::Button*>(row.get());
      const auto title = button ? button->attributedTitleForState(ui::ControlStateNormal) : std::nullopt;
      titles.push_back(title ? title->text : std::string("slider"));
    }
    return titles;
  }
  std::shared_ptr<ui::Button> row(std::size_t index) const {
    return std::dynamic_pointer_cast<ui::Button>(context_bar->buttonStack().at(index));
  }
  bool bar_open() const { return !context_bar->view()->isHidden(); }
  std::shared_ptr<HObjectContext> context() const {
    return std::dynamic_pointer_cast<HObjectContext>(context_bar->delegate());
  }
  std::string value_text() const { return context_bar->valueLabel()->text(); }

  std::shared_ptr<MainViewController> main;
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<ContextViewController> context_bar = std::make_shared<ContextViewController>();
  std::shared_ptr<ui::Window> window;
  ui::TouchDriver driver;
};

}  // namespace editortest
