#pragma once
// The furniture catalogue browser: the catalogue's furniture, doors and
// windows by category, a search tab, and the user's favourites first in
// their category. Dragging a preview up out of the panel places the object
// under the finger; it follows the finger and is committed when the finger
// lifts, after which the plan is saved.
#include <memory>
#include <optional>

#include "Platform/ui/TextField.h"
#include "Shell/BrowserPanel.h"

class Object3DCollector;
struct Object3DMetaData;

namespace vault {
class HFurnishing;
enum class OpeningFit;
}
class HFurnitureNode;

class BrowserViewController : public BrowserPanel, public ui::TextFieldDelegate {
 public:
  static constexpr int k_search_category = 7;

  void setObject3DCollector(Object3DCollector* collector) { m_object3d_collector = collector; }

  void loadView() override;
  void viewDidLoad() override;

  void hide_menu(ui::Control* sender) override;
  void postTemplateAddition(int category, HFurnitureNode* node);
  void updateLocale();

  // ---- collection ----
  int collectionView_numberOfItemsInSection(ui::CollectionView&, int) override;
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(ui::CollectionView&,
                                                                                ui::IndexPath path) override;

  // ---- gestures ----
  void handle_single_touch_single_pan_gesture(ui::GestureRecognizer& pan) override;
  void handle_single_touch_single_tap_gesture(ui::GestureRecognizer& tap);

  // ---- search ----
  bool textFieldShouldBeginEditing(ui::TextField& field) override;
  bool textFieldShouldReturn(ui::TextField& field) override;
  void textFieldEdited(ui::Control& field);
  void keyboardWillShow() { moveKeyboard(true); }
  void keyboardWillHide() { moveKeyboard(false); }
  void moveKeyboard(bool shouldShow);
  ui::Rect rectForKeyboardHeight(double height, bool showKeyboard) const;

  // The object the drag in progress made, if any.
  vault::HFurnishing* draggedFurnishing() const { return m_hfurnishing; }
  // The point of the panel's superview that decides a drop: the one under
  // the finger, where the floating image is centred.
  ui::Point dropPoint(ui::GestureRecognizer& pan) const;
  // The search tab: the search button and field over their background.
  std::shared_ptr<ui::View> searchTabView;
  std::shared_ptr<ui::TextField> researchTextField;
  std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer;

 protected:
  std::vector<std::string> categoryKeys() const override;
  int transientCategory() const override { return k_search_category; }
  void endEditingInPanel() override;
  double trailingTabSpace() const override;
  void placeTabs(const std::vector<ui::Rect>& frames, ui::Rect trailing) override;
  // The search tab's background, stretched with the device's cap insets.
  void dressSearchTab(ui::EdgeInsets capInsets);

 private:
  // The catalogue record of an item of the selected category; null without
  // a catalogue or past its end.
  Object3DMetaData* recordAt(int item) const;
  Object3DMetaData* selectedRecord() const;
  void dragChanged(ui::GestureRecognizer& pan);
  void dropEnded(ui::GestureRecognizer& pan);

  Object3DCollector* m_object3d_collector = nullptr;
  vault::HFurnishing* m_hfurnishing = nullptr;
  // Why the last try to make a door or window on a wall failed; none while
  // no wall was under the drop point.
  std::optional<vault::OpeningFit> m_drop_refusal;
};

// The tablet's and the phone's layouts of the panel.
class iPadBrowserViewController : public BrowserViewController {
 protected:
  void layoutPanel(ui::View& panel) override;
};

class iPhoneBrowserViewController : public BrowserViewController {
 protected:
  void layoutPanel(ui::View& panel) override;
};
