#pragma once
// What the furniture and the texture browsers share: a panel that slides up
// from the bottom edge over the plan with one horizontal strip of previews
// per category and a tab per category, a floating view that follows a
// preview dragged up out of the panel, and the show/hide toggle.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/Controls.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/ViewController.h"
#include "Shell/PassThroughView.h"

class OptionViewController;
class PresentationModel;
class ProjectViewController;

// A point lies in the panel only over one of its touchable subviews; the
// plan behind takes the rest.
class BrowserView : public PassThroughView {
 public:
  using PassThroughView::PassThroughView;
};

// A selected tab ignores touches.
class TabButton : public ui::Button {
 public:
  using ui::Button::Button;
  std::shared_ptr<ui::View> hitTest(ui::Point p, const ui::Event* event) override;
};

class BrowserPanel : public ui::ViewController,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegate,
                     public ui::GestureRecognizerDelegate {
 public:
  // Layout of the panel (points).
  static constexpr double k_tab_height = 34;
  static constexpr double k_strip_height = 150;
  static constexpr double k_panel_height = k_tab_height + k_strip_height + 12;
  static constexpr double k_cell_width = 116;
  static constexpr double k_cell_height = 140;

  ~BrowserPanel() override;

  void setPresentationModel(PresentationModel* model) { m_presentation_model = model; }
  void setOptionViewController(std::weak_ptr<OptionViewController> options) { m_options = std::move(options); }
  void setProjectViewController(std::weak_ptr<ProjectViewController> project) { m_project = std::move(project); }
  // What the left edge of the screen keeps covered (the hidden projects
  // panel's strip): the tabs and the first preview start beside it.
  void setLeftInset(double inset);

  void loadView() override;
  void viewDidAppear(bool animated) override;

  // Toggles the panel; the completion runs after the animation.
  void show_hide_menu(ui::Control* sender, std::function<void()> completion = {});
  virtual void hide_menu(ui::Control* sender);
  void hideViewNotification() { hide_menu(nullptr); }
  virtual void select_category(ui::Button& button);
  void initContentOffset();

  // Horizontal swipes scroll the strip; mostly vertical drags pull a preview.
  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
  virtual void handle_single_touch_single_pan_gesture(ui::GestureRecognizer& pan) = 0;

  // A point of the panel's superview lies over the panel, widened by 5 on
  // each side and 10 below.
  bool isOverPanel(ui::Point p) const;

  bool shouldShowMenu() const { return m_should_show_menu; }
  int selectedCategory = 0;
  std::optional<ui::IndexPath> selectedIndexPath;
  ui::Point originalDraggablePoint;
  double showYPosition = 0;
  std::vector<std::shared_ptr<TabButton>> buttonArray;
  std::vector<ui::Point> selectedOffsetFromCategory;
  std::shared_ptr<ui::View> draggableView;
  std::shared_ptr<ui::CollectionView> collectionView;
  std::shared_ptr<ui::PanGestureRecognizer> panRecognizer;

 protected:
  // Category titles (localised keys), in index order.
  virtual std::vector<std::string> categoryKeys() const = 0;
  // The category whose offset is not kept (search results), or -1.
  virtual int transientCategory() const { return -1; }
  // Extra layout of the panel after the common one.
  virtual void layoutPanel(ui::View& panel) { (void)panel; }
  PresentationModel* presentationModel() const { return m_presentation_model; }
  std::shared_ptr<ProjectViewController> project() const { return m_project.lock(); }
  std::shared_ptr<OptionViewController> options() const { return m_options.lock(); }
  // Called when the panel is about to hide while shown.
  virtual void endEditingInPanel() {}
  // The image shown by the preview of a visible cell.
  static std::shared_ptr<ui::ImageView> previewOf(const std::shared_ptr<ui::CollectionViewCell>& cell);
  // The start of a drag: the floating view emptied, the item under the
  // finger remembered; its preview, or null (and no item) when the finger
  // is on none.
  std::shared_ptr<ui::ImageView> beginDrag(ui::GestureRecognizer& pan);
  // Takes out what the floating view showed for the last drag.
  void emptyDraggableView();
  void saveOffset();

  std::vector<platform::NotificationCenter::Token> m_observers;

 private:
  PresentationModel* m_presentation_model = nullptr;
  std::weak_ptr<OptionViewController> m_options;
  std::weak_ptr<ProjectViewController> m_project;
  bool m_should_show_menu = true;
  bool m_laid_out = false;
  double m_left_inset = 0;
};

// A preview cell of either browser.
class BrowserCell : public ui::CollectionViewCell {
 public:
  explicit BrowserCell(ui::Rect frame = {});
  std::shared_ptr<ui::ImageView> previewImageView;
  std::shared_ptr<ui::Label> objectTitleLabel;
  std::shared_ptr<ui::Label> objectDimensionLabel;
  std::shared_ptr<ui::Button> favoriteButton;
};

// Loads a bundle image by its path inside the bundle ("Data/.../x.png").
ui::Image bundleImage(const std::string& path);
