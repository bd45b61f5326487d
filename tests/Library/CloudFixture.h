/*
 * Gives each cloud test a fresh setup: a scriptable ubiquity store signed in as "alice" whose
 * container is a temporary folder, a CloudManager made over that store, temporary settings and a
 * virtual main loop. SetUp clears the shared application and journal before signing in. TearDown
 * drops the manager before clearing them again, so alerts and journal entries never carry over
 * from one test to the next. The helpers read the top alert, press one of its buttons by its
 * localized title, and read crash keys and event names from the journal.
 */
#pragma once
// A scriptable cloud signed in as "alice" with a container in a temp folder,
// a cloud document store over it, temp settings, a virtual main loop and a
// fresh application and journal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Library/CloudManager.h"
#include "Platform/cloud/ScriptableUbiquityStore.h"
#include "Platform/foundation/DispatchQueue.h"
#include "Platform/foundation/Localization.h"
#include "Platform/services/Journal.h"
#include "Platform/ui/AlertController.h"
#include "Platform/ui/Window.h"
#include "support/TempDir.h"
#include "support/TempSettings.h"
#include "support/VirtualMainLoop.h"

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::Application::shared().reset();
    platform::services::Journal::shared().clear();
    cloud->signIn("alice");
    cloud->setContainerURL(container.path());
  }
  void TearDown() override {
    manager.reset();
    ui::Application::shared().reset();
    platform::services::Journal::shared().clear();
  }

  // Lets the container lookup finish and its completion run.
  void settle() {
    // Work on the global queue can post back to the main loop, and the other way round, so both
    // are drained in three rounds; work that needs more hops than that stays pending.
    for (int i = 0; i < 3; ++i) {
      platform::GlobalQueue::shared().waitUntilIdle();
      loop.runUntilIdle();
    }
  }

  std::shared_ptr<ui::AlertController> topAlert() const { return ui::Application::shared().topAlert(); }
  std::size_t alertCount() const { return ui::Application::shared().presentedAlerts().size(); }
  static std::string text(const char* key) { return platform::localizedString(key); }
  // False when no alert is shown or it has no action with that localized title, so a test can
  // assert that the button existed.
  bool choose(const char* buttonKey) {
    auto alert = topAlert();
    return alert && alert->chooseActionWithTitle(text(buttonKey));
  }

  std::optional<platform::services::Value> crashKey(const char* key) const {
    return platform::services::Journal::shared().key(key);
  }
  std::vector<std::string> events() const {
    std::vector<std::string> names;
    for (const auto& event : platform::services::Journal::shared().events()) names.push_back(event.name);
    return names;
  }

  testsupport::TempSettings tempSettings;
  testsupport::VirtualMainLoop loop;
  testsupport::TempDir container{"tessary-cloud"};
  std::shared_ptr<platform::cloud::ScriptableUbiquityStore> cloud =
      std::make_shared<platform::cloud::ScriptableUbiquityStore>();
  // Declared after cloud so the store exists when the manager is made over it, because members are
  // initialized in declaration order.
  std::shared_ptr<CloudManager> manager = CloudManager::create(cloud);
};
