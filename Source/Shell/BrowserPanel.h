#pragma once
// What the furniture and the texture browsers share: a panel that slides up
// from the bottom edge over the plan with one horizontal strip of previews
// per category and a tab per category, a floating view that follows a
// preview dragged up out of the panel, and the show/hide toggle. The panel
// spans its superview's width and lays its tabs and strip out again when
// that width changes.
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

// Sizes of the panel for the kind of device (points).
struct BrowserMetrics {
  double tabHeight;
  double stripHeight;
  ui::Size cell;
  // Tabs narrower than this widen towards it where the row has room.
  double tabWidth;
  double tabFontSize;
  double titleFontSize;
  double dimensionFontSize;
  double panelHeight() const { return tabHeight + stripHeight + 12; }
  static const BrowserMetrics& current();
};

class BrowserPanel : public ui::ViewController,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegate,
                     public ui::GestureRecognizerDelegate {
 public:
  // Reuse identifiers of the strip's ends.
  static constexpr char k_header_identifier[] = "HeaderView";
  static constexpr char k_footer_identifier[] = "FooterView";

  ~BrowserPanel() override;

  void setPresentationModel(PresentationModel* model) { m_presentation_model = model; }
  void setOptionViewController(std::weak_ptr<OptionViewController> options) { m_options = std::move(options); }
  void setProjectViewController(std::weak_ptr<ProjectViewController> project) { m_project = std::move(project); }
  // What the left edge of the screen keeps covered (the hidden projects
  // panel's strip): the tabs and the first preview start beside it.
  void setLeftInset(double inset);

  void loadView() override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Toggles the panel; the completion runs after the animation.
  void show_hide_menu(ui::Control* sender, std::function<void()> completion = {});
  virtual void hide_menu(ui::Control* sender);
  void hideViewNotification() { hide_menu(nullptr); }
  virtual void select_category(ui::Button& button);
  void initContentOffset();

  // The strip's ends: the cells' background carried on past the first and
  // the last preview, seen when the strip is pulled beyond its ends.
  std::shared_ptr<ui::CollectionReusableView> collectionView_viewForSupplementaryElementOfKind(
      ui::CollectionView& collection, std::string_view kind, ui::IndexPath path) override;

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
  std::shared_ptr<ui::ImageView> foregroundView;
  std::shared_ptr<ui::PanGestureRecognizer> panRecognizer;

 protected:
  // Category titles (localised keys), in index order.
  virtual std::vector<std::string> categoryKeys() const = 0;
  // The category whose offset is not kept (search results), or -1.
  virtual int transientCategory() const { return -1; }
  // The device's own layout of the panel, when it appears and whenever its
  // width changes; the device browsers lay it out with the two below.
  virtual void layoutPanel(ui::View& panel) { (void)panel; }
  // The strip's frame on the tablet: the foreground framing the strip 5
  // points beyond it, 3 points of the header showing at rest.
  void layoutForPad();
  // On the phone: the foreground over the strip and 5 points above it, the
  // header hidden at rest.
  void layoutForPhone();
  // Room the tab row leaves at its right end (the search field), at least.
  virtual double trailingTabSpace() const { return 0; }
  // Puts the tabs at their frames (in the panel's coordinates); what is
  // left at the row's right end is `trailing`.
  virtual void placeTabs(const std::vector<ui::Rect>& frames, ui::Rect trailing);
  PresentationModel* presentationModel() const { return m_presentation_model; }
  std::shared_ptr<ProjectViewController> project() const { return m_project.lock(); }
  std::shared_ptr<OptionViewController> options() const { return m_options.lock(); }
  // Called when the panel is about to hide while shown.
  virtual void endEditingInPanel() {}
  // Whether hiding the panel also resets the presenter's interaction (it
  // always does on showing).
  virtual bool resetsInteractionOnHiding() const { return false; }
  // The image shown by the preview of a visible cell.
  static std::shared_ptr<ui::ImageView> previewOf(const std::shared_ptr<ui::CollectionViewCell>& cell);
  // The start of a drag: the floating view emptied, the item under the
  // finger remembered; its preview, or null (and no item) when the finger
  // is on none.
  std::shared_ptr<ui::ImageView> beginDrag(ui::GestureRecognizer& pan);
  // Takes out what the floating view showed for the last drag.
  void emptyDraggableView();
  void saveOffset();
  // The strip at rest at its start: its first preview shows, the header
  // before it stays beyond the resting range.
  void scrollToStart();

  // Lays the tabs along the top edge at the panel's width: each as wide as
  // its title, in one font size small enough for the row to fit.
  void layoutTabs();

  std::vector<platform::NotificationCenter::Token> m_observers;

 private:
  // Negative insets that keep the strip's header (W wide) and footer (2W)
  // beyond the resting scroll range; offsets follow a change of W.
  void setStripEnds(double left_inset);

  PresentationModel* m_presentation_model = nullptr;
  std::weak_ptr<OptionViewController> m_options;
  std::weak_ptr<ProjectViewController> m_project;
  bool m_should_show_menu = true;
  bool m_laid_out = false;
  double m_left_inset = 0;
  double m_laid_out_width = 0;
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
