// The storage choice over a scriptable cloud.
#include <filesystem>
#include <optional>
#include <string>

#include "CloudFixture.h"
#include "Library/CloudSettings.h"
#include "Platform/settings/UserDefaultManager.h"

using platform::cloud::IdentityToken;

namespace {

class CloudSettingsTest : public CloudTest {
 protected:
  // The settings are released before the base tear-down resets the manager they were made over and
  // clears the shared application.
  void TearDown() override {
    settings.reset();
    CloudTest::TearDown();
  }

  UserDefaultManager& defaults() { return UserDefaultManager::sharedInstance(); }
  // A nullopt choice leaves the key as it is, which is why the case loop removes it first.
  void store(std::optional<const char*> choice, bool cloudSwitch) {
    if (choice) defaults().setObject(platform::PlistValue(*choice), "UseICloudStorage");
    defaults().setBool(cloudSwitch, "settingsCloudEnable");
  }
  std::optional<std::string> choice() { return defaults().stringForKey("UseICloudStorage"); }
  bool cloudSwitch() { return defaults().boolForKey("settingsCloudEnable"); }

  bool update() {
    return settings->updateCloud([this] { ++completions; });
  }
  void expectAlert(const char* title, const char* message) {
    ASSERT_EQ(alertCount(), 1u);
    EXPECT_EQ(topAlert()->alertTitle(), text(title));
    EXPECT_EQ(topAlert()->message(), text(message));
  }

  std::shared_ptr<CloudSettings> settings = CloudSettings::create(manager);
  int completions = 0;
};

}  // namespace

TEST_F(CloudSettingsTest, FirstStartLocalOnlyChoosesTheDevice) {
  // A stale token is registered first, so the LocalOnly test below also shows that choosing the
  // device removes any registered token.
  settings->registeriCloudToken(IdentityToken("stale"));
  EXPECT_FALSE(update());
  expectAlert("ChooseStorageOption", "ShouldDocumentsBeStorediniCloud");
  const auto& actions = topAlert()->actions();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0]->title(), text("UseiCloud"));
  EXPECT_EQ(actions[1]->title(), text("LocalOnly"));
  EXPECT_EQ(completions, 0);

  ASSERT_TRUE(choose("LocalOnly"));
  EXPECT_EQ(choice(), "NO");
  EXPECT_FALSE(cloudSwitch());
  EXPECT_EQ(defaults().objectForKey("UbiquityToken"), std::nullopt);
  // Choosing the device runs the completion at once, and the later settle does not run it a second
  // time.
  EXPECT_EQ(completions, 1);
  settle();
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(manager->isCloudEnabled());
  EXPECT_EQ(events(), std::vector<std::string>{"Use Local selected"});
  EXPECT_EQ(alertCount(), 0u);
}

TEST_F(CloudSettingsTest, FirstStartUseICloudRegistersTheAccount) {
  EXPECT_FALSE(update());
  ASSERT_TRUE(choose("UseiCloud"));
  EXPECT_EQ(choice(), "YES");
  EXPECT_TRUE(cloudSwitch());
  EXPECT_EQ(settings->getRegisteredToken(), IdentityToken("alice"));
  // The completion waits for the global-queue container lookup, which settle lets finish.
  EXPECT_EQ(completions, 0);  // the container is looked up first
  settle();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(manager->isCloudEnabled());
  EXPECT_TRUE(std::filesystem::is_directory(container.path() / "Documents"));
  EXPECT_EQ(events(), std::vector<std::string>{"Use Icloud selected"});
}

TEST_F(CloudSettingsTest, StoredChoicesThatDisagreeOrCannotBeKeptAsk) {
  struct Case {
    std::optional<const char*> choice;
    bool cloudSwitch;
    bool signedIn;
    const char* title;
    const char* message;
    bool returns;
    const char* choiceAfterOk;
  };
  // Each row maps the stored choice, the switch and the sign-in state to an alert and a return
  // value. For example, "YES" with the switch off shows the switch-to-local alert, returns true,
  // and Ok stores "NO". A null choiceAfterOk means the first-start question, answered with
  // UseiCloud.
  const Case cases[] = {
      {std::nullopt, false, false, "ICloudNoAvailable", "DocumentStoreLocal", false, "NO"},
      {"YES", false, true, "switchToLocalTitle", "switchToLocalMessage", true, "NO"},
      {"NO", true, true, "switchToCloudTitle", "switchToCloudMessage", true, "YES"},
      {"YES", true, false, "ICloudNoAvailable", "DocumentStoreLocal", true, "NO"},
      // A value no version stores is no choice: the first-start question.
      {"MAYBE", true, true, "ChooseStorageOption", "ShouldDocumentsBeStorediniCloud", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.choice.value_or("missing")) + " " + c.title);
    // Removes the previous case's choice so that nullopt rows read as no stored choice.
    defaults().removeObjectForKey("UseICloudStorage");
    store(c.choice, c.cloudSwitch);
    if (c.signedIn) cloud->signIn("alice"); else cloud->signOut();
    completions = 0;

    EXPECT_EQ(update(), c.returns);
    expectAlert(c.title, c.message);
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(choose(c.choiceAfterOk ? "Ok" : "UseiCloud"));
    settle();
    EXPECT_EQ(choice(), c.choiceAfterOk ? c.choiceAfterOk : "YES");
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(alertCount(), 0u);
  }
}

TEST_F(CloudSettingsTest, AnotherAccountIsToldAndRegisteredOnOk) {
  store("YES", true);
  // Registered as "bob" while signed in as "alice": the account changed, so update returns true
  // and asks.
  settings->registeriCloudToken(IdentityToken("bob"));
  EXPECT_TRUE(update());
  expectAlert("iCloudSignOut", "YouHaveSignedOutFromiCloud");
  ASSERT_TRUE(choose("Ok"));
  settle();
  EXPECT_EQ(settings->getRegisteredToken(), IdentityToken("alice"));
  EXPECT_TRUE(manager->isCloudEnabled());
  EXPECT_EQ(completions, 1);

  // The same account next time: no question.
  EXPECT_FALSE(update());
  EXPECT_EQ(alertCount(), 0u);
  settle();
  EXPECT_EQ(completions, 2);
}

TEST_F(CloudSettingsTest, StoredICloudWithoutRegisteredTokenEnablesAtOnce) {
  store("YES", true);
  EXPECT_FALSE(update());
  EXPECT_EQ(alertCount(), 0u);
  EXPECT_EQ(settings->getRegisteredToken(), IdentityToken("alice"));
  settle();
  EXPECT_TRUE(manager->isCloudEnabled());
  EXPECT_EQ(completions, 1);
}

TEST_F(CloudSettingsTest, DisconnectedChoosesTheDeviceWhateverTheSwitch) {
  // "DISCONNECTED" is rewritten to "NO" with the switch off, and the completion runs before update
  // returns.
  store("DISCONNECTED", true);
  EXPECT_FALSE(update());
  EXPECT_EQ(alertCount(), 0u);
  EXPECT_EQ(choice(), "NO");
  EXPECT_FALSE(cloudSwitch());
  EXPECT_EQ(completions, 1);

  // The completion is kept: a later choice runs it again.
  settings->enableLocal();
  EXPECT_EQ(completions, 2);
}

TEST_F(CloudSettingsTest, AMissingContainerFallsBackToTheDeviceAfterTelling) {
  store("YES", true);
  // With no container the lookup fails after update has returned false. The alert comes only after
  // settle, and the completion waits for its Ok.
  cloud->setContainerURL(std::nullopt);
  EXPECT_FALSE(update());
  settle();
  EXPECT_FALSE(manager->isCloudEnabled());
  expectAlert("ICloudNoAvailable", "DocumentStoreLocal");
  EXPECT_EQ(completions, 0);
  ASSERT_TRUE(choose("Ok"));
  EXPECT_EQ(choice(), "NO");
  EXPECT_EQ(completions, 1);
}

TEST_F(CloudSettingsTest, AnUnreadableRegisteredTokenIsNoToken) {
  // Data that can't be unarchived reads as no token, so it can't count as an account change
  // either.
  defaults().setObject(platform::PlistValue(platform::Data{"not an archive"}), "UbiquityToken");
  EXPECT_EQ(settings->getRegisteredToken(), std::nullopt);
  EXPECT_FALSE(settings->checkIcloudAccountChanged());
  EXPECT_EQ(alertCount(), 0u);

  settings->registeriCloudToken(std::nullopt);
  EXPECT_EQ(defaults().objectForKey("UbiquityToken"), std::nullopt);
}
