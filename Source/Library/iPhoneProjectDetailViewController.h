#pragma once
// One plan on a phone: its editable name, 3D thumbnail, measured rooms,
// editable description, Open and the share buttons. Document work is asked
// of the projects screen that pushed it.
#include <memory>
#include <optional>

#include "Library/PlanSharing.h"
#include "Library/ProjectCells.h"
#include "Platform/foundation/NotificationCenter.h"
#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/TextField.h"
#include "Platform/ui/ViewController.h"

class iPhoneProjectViewController;
class PlanDocument;

class iPhoneProjectDetailViewController : public ui::ViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public ui::TextFieldDelegate,
                                          public ui::TextViewDelegate {
 public:
  ~iPhoneProjectDetailViewController() override;
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Places the views for the screen's current size.
  void viewWillLayoutSubviews() override;
  void layoutDetail();

  void setRootViewController(std::weak_ptr<iPhoneProjectViewController> root) { m_root = std::move(root); }
  void setPlanDocument(std::weak_ptr<PlanDocument> document) { m_plan_document = std::move(document); }
  std::shared_ptr<PlanDocument> planDocument() const { return m_plan_document.lock(); }

  void updateMeasured(MeasuredArray rooms);
  void enableButtons(bool enabled);
  void back();
  // The frame the view takes while the keyboard of that height is up, or,
  // when it goes, the frame it had before.
  ui::Rect rectForKeyboardHeight(double height, bool showKeyboard) const;
  void moveKeyboard(double keyboardHeight, double duration, unsigned curve, bool shouldShow);
  void keyboardWillShow(const platform::Notification& note);
  void keyboardWillHide(const platform::Notification& note);
  void dismissKeyboard();
  void textChanged(ui::TextField& field);
  bool textFieldShouldReturn(ui::TextField& field) override;
  // However editing ends, a name not confirmed by the return key is dropped.
  void textFieldDidEndEditing(ui::TextField& field) override;
  bool textView_shouldChangeTextInRange(ui::TextView& view, ui::TextRange, std::string_view text) override;
  void textViewDidEndEditing(ui::TextView& view) override;

  int tableView_numberOfRowsInSection(ui::TableView&, int) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView&, ui::IndexPath path) override;
  std::shared_ptr<ui::View> tableView_viewForHeaderInSection(ui::TableView& table, int) override;
  double tableView_heightForHeaderInSection(ui::TableView&, int) override { return 25; }

  const MeasuredArray& measuredObjects() const { return m_measured_objects; }

  // The plan shown, shared; the PDF and the wheel are the projects screen's.
  void share_mail();
  void share_facebook();
  void share_twitter();
  void share_sina_weibo();
  void debugImport();
  void debugPDF();
  PlanSharing* sharing() const { return m_sharing.get(); }

  std::shared_ptr<IndentUITextField> selectedProjectTitleTextField;
  std::shared_ptr<ui::TextView> descriptionTextView;
  std::shared_ptr<ui::Label> descriptionTitleLabel;
  std::shared_ptr<ui::ImageView> planPreviewUIImage, projectDescriptionBackgroundImage, meaterBackgroundImageView,
      pageFoldImageView;
  std::shared_ptr<ui::TableView> tableView;
  std::shared_ptr<ui::Button> openButtonDetailMenu, shareMailButton, shareFaceBookButton, shareTwitterButton,
      shareSinaWeiboButton, debugImportButton, debugPDFButton, closeButton, backButton;
  std::shared_ptr<ui::TapGestureRecognizer> dismissKeyboardTapGesture;

 protected:
  std::shared_ptr<iPhoneProjectViewController> root() const { return m_root.lock(); }

 private:
  std::weak_ptr<iPhoneProjectViewController> m_root;
  std::weak_ptr<PlanDocument> m_plan_document;
  MeasuredArray m_measured_objects;
  // Where the view was before the keyboard came up, while it is up.
  std::optional<double> m_resting_y;
  std::shared_ptr<ui::ImageView> m_background;
  std::vector<platform::NotificationCenter::Token> m_observers;
  std::unique_ptr<PlanSharing> m_sharing;
};
