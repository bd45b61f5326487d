#pragma once
// What the main editing screen asks of the root screen that holds the menus.
namespace ui {
class View;
}

class MainMenus {
 public:
  virtual ~MainMenus() = default;
  virtual void openProjectMenuiPhone(ui::View& sender) = 0;
  virtual void openBrowserMenu(ui::View& sender) = 0;
  virtual void openTextureBrowserMenu(ui::View& sender) = 0;
  // Closes the options menu when it is open.
  virtual void closeOptionMenu() = 0;
};
