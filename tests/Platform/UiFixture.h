#pragma once
// A fresh application with one shown window of 1024 x 768 for each test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/Window.h"

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Application::shared().reset();
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
  }
  void TearDown() override { ui::Application::shared().reset(); }

  // A plain view added to the window.
  std::shared_ptr<ui::View> addView(ui::Rect frame, ui::View* parent = nullptr) {
    auto v = std::make_shared<ui::View>(frame);
    (parent ? parent : window.get())->addSubview(v);
    return v;
  }

  std::shared_ptr<ui::Window> window;
  ui::TouchDriver driver;
};

// Every action of a recogniser: its state and, for pans, its translation.
struct GestureLog {
  std::vector<ui::GestureState> states;
  std::vector<ui::Point> translations;
  std::vector<ui::Point> locations;

  template <class R>
  void attach(R& recognizer) {
    recognizer.addTarget([this](ui::GestureRecognizer& g) {
      states.push_back(g.state());
      locations.push_back(g.locationInView(nullptr));
      if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&g)) translations.push_back(pan->translationInView(nullptr));
    });
  }
  bool began() const {
    for (auto s : states)
      if (s == ui::GestureState::Began) return true;
    return false;
  }
};
