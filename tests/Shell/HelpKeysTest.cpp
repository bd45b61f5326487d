// The help on the desktop: Return (or the keypad's Enter) is the page's Start
// button, and leaves the help as a click on it would.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/ui/AlertController.h"
#include "Platform/ui/SdlInput.h"
#include "ShellFixture.h"
#include "Shell/HelpPageViewController.h"

namespace {

struct HelpKey {
  const char* name;
  int page;
  SDL_Keycode key;
};

class HelpKeysTest : public shelltest::ShellTest, public ::testing::WithParamInterface<HelpKey> {
 protected:
  static SDL_Event keyDown(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = KMOD_NONE;
    return e;
  }
};

TEST_P(HelpKeysTest, ReturnIsTheStartButton) {
  launch();
  HelpPageViewController& help = *root->help_page_view_controller;
  ASSERT_FALSE(help.view()->isHidden()) << "a first launch shows the help";
  // To the page, as its dot takes the user there.
  help.pageControl->setCurrentPage(GetParam().page);
  help.changePage(help.pageControl.get());
  settle();
  ASSERT_FALSE(help.viewControllers().empty());
  auto* page = dynamic_cast<HelpViewController*>(help.viewControllers().front().get());
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->m_index, static_cast<std::uint64_t>(GetParam().page));
  ASSERT_EQ(ui::Application::shared().topAlert(), nullptr);

  ui::SdlInput input;
  EXPECT_TRUE(input.handle(keyDown(GetParam().key)));
  settle();
  EXPECT_TRUE(help.view()->isHidden());
  // The library's first loading has begun: it asks where plans are kept.
  EXPECT_NE(ui::Application::shared().topAlert(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpKeysTest,
                         ::testing::Values(HelpKey{"LastPageReturn", 2, SDLK_RETURN},
                                           HelpKey{"LastPageKeypadEnter", 2, SDLK_KP_ENTER},
                                           HelpKey{"FirstPageReturn", 0, SDLK_RETURN}),
                         [](const ::testing::TestParamInfo<HelpKey>& info) { return std::string(info.param.name); });

}  // namespace
