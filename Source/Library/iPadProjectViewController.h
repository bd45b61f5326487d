/*
 * Declares the large-screen projects controller. It acts as data source and delegate for both the
 * plan grid and the measured-rooms table, and as delegate for the name field and the description
 * view, so all four call back into this one object. It overrides ProjectViewController's view
 * hooks so that changes the base class makes to the plan list (insertions, deletions, moves,
 * selection, loading) show up in the grid and the detail panel. Notification center registrations
 * are held as tokens in m_observers. Sharing goes through a PlanSharing that the controller owns.
 */
#pragma once
// The projects screen on a large screen: a grid of plan thumbnails on the
// left; on the right the selected plan's name, 3D thumbnail, measured rooms
// with their totals, description, and the action and share buttons.
#include <memory>

#include "Library/PlanSharing.h"
#include "Library/ProjectCells.h"
#include "Library/ProjectViewController.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/TextField.h"

// Every interface listed here is implemented by this same object, so the grid, the rooms table and
// the text views never need a second controller to answer them.
class iPadProjectViewController : public ProjectViewController,
                                  public ui::CollectionViewDataSource,
                                  public ui::CollectionViewDelegate,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::TextFieldDelegate,
                                  public ui::TextViewDelegate {
 public:
  iPadProjectViewController();
  ~iPadProjectViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // Places the panel's views for its current size.
  void viewWillLayoutSubviews() override;
  void layoutPanel();

  // ---- view hooks ----
  void insertViewControllerElement(const std::vector<ui::IndexPath>& paths) override;
  void deleteViewControllerItem(const std::vector<ui::IndexPath>& paths) override;
  // A move is given as one source and one target index path, both passed by value, rather than as
  // two lists like the insert and delete hooks take.
  void deleteAndInsertViewControllerItem(ui::IndexPath from, ui::IndexPath to) override;
  // These hooks name a plan by its 64-bit position in the list instead of by an index path; the
  // flag is passed through to each hook.
  void selectViewControllerElement(std::int64_t index, bool animated) override;
  void updateViewControllerAfterAddition(std::int64_t index, bool animated) override;
  void updateViewControllerAfterDeletion(std::int64_t index, bool animated) override;
  void updateViewControllerInfo(std::int64_t index, bool animated) override;
  void updateViewControllerOnLoad() override;
  void updateMeasured() override;
  void updateComment() override;
  void resetDetailView() override;
  void enableDetailView() override;
  void disableDetailView() override;

  // ---- grid ----
  int collectionView_numberOfItemsInSection(ui::CollectionView&, int) override;
  // Returns a shared cell, so the grid and this controller may both hold the same cell object.
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(ui::CollectionView&,
                                                                                ui::IndexPath path) override;
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath path) override;
  // A double tap on a thumbnail opens its plan.
  void handleTapGesture(ui::GestureRecognizer& gesture);

  // ---- measured rooms ----
  int tableView_numberOfRowsInSection(ui::TableView&, int) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
  std::shared_ptr<ui::View> tableView_viewForHeaderInSection(ui::TableView& table, int) override;
  // Every section header of the rooms table is a fixed 30 points tall, whatever view
  // tableView_viewForHeaderInSection returns for it.
  double tableView_heightForHeaderInSection(ui::TableView&, int) override { return 30; }

  // ---- name and description ----
  void textChanged(ui::TextField& field);
  // Returns a bool to the text field, as the delegate interface requires, to say whether it should
  // act on the return key.
  bool textFieldShouldReturn(ui::TextField& field) override;
  // However editing ends, a name not confirmed by the return key is dropped.
  void textFieldDidEndEditing(ui::TextField& field) override;
  void textViewDidEndEditing(ui::TextView& view) override;
  void dismissKeyboard();
  void keyboardWillShow();
  void keyboardWillHide();

  // Outlets, for the views and tests.
  std::shared_ptr<ui::CollectionView> collectionView;
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<IndentUITextField> selectedProjectTitleTextField;
  std::shared_ptr<ui::Label> projectInfoLabel;
  std::shared_ptr<ui::TextView> projectDescriptionTextView;
  std::shared_ptr<ui::ImageView> preview3DImageView;
  std::shared_ptr<ui::ImageView> firstHalfBackground, secondHalfBackground, staticHeaderCollectionView,
      paperclipImageView, projectDescriptionBackgroundImage;
  std::shared_ptr<ui::View> testInfoPaperBoardView;
  std::shared_ptr<ui::Button> show_hide_button, create_plan_button, erase_plan_button, duplicate_plan_button,
      open_plan_button, help_button, shareFaceBookButton, shareTwitterButton, shareSinaWeiboButton,
      shareMailButton, debugImportButton, debugPDFButton;
  std::shared_ptr<ui::TapGestureRecognizer> dismissKeyboardTapGesture;
  // Returns a non-owning pointer into m_sharing; it is null while m_sharing is empty and must not
  // be kept past this controller's lifetime.
  PlanSharing* sharing() const { return m_sharing.get(); }

  // The selected plan, shared.
  void share_mail();
  void share_facebook();
  void share_twitter();
  void share_sina_weibo();

 private:
  template <class T>
  std::shared_ptr<T> as() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }
  std::vector<std::shared_ptr<ui::Button>> detailButtons() const;
  // Registrations with the notification center, kept as tokens so they can be handed back to the
  // center later.
  std::vector<platform::NotificationCenter::Token> m_observers;
  std::shared_ptr<ui::ImageView> m_paper_board_image;
  // Owned exclusively by the controller and destroyed with it; while it is empty, sharing()
  // returns null.
  std::unique_ptr<PlanSharing> m_sharing;
};
