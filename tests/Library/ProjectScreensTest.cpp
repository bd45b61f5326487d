// The device screens over the projects screen: what they show of the
// library and how their fields and lists drive it.
#include <filesystem>
#include <functional>

#include "Library/iPadProjectViewController.h"
#include "Library/iPhoneProjectDetailViewController.h"
#include "Library/iPhoneProjectViewController.h"
#include "Model/Units/UnitSystem.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/Keyboard.h"
#include "Platform/ui/TouchDriver.h"
#include "Platform/ui/Window.h"
#include "ProjectFixture.h"

namespace {

namespace fs = std::filesystem;
using platform::localizedString;

// Metadata rooms for a plan, written into its package.
void giveRooms(const fs::path& package, std::vector<std::pair<std::string, double>> rooms) {
  // ASSERT inside a void helper only returns from the helper, so a failure here is recorded and
  // the calling test goes on.
  auto doc = librarytest::opened(package);
  ASSERT_TRUE(doc);
  MeasuredArray list;
  for (auto& [name, area] : rooms) list.push_back(std::make_shared<MeasuredPair>(name, area));
  // The room list is replaced rather than appended to. The comment "Notes of <name>" is what the
  // description fields are expected to show.
  doc->metadata()->setMeasuredArray(std::move(list));
  doc->metadata()->setComment("Notes of " + doc->name());
  ASSERT_TRUE(librarytest::save(*doc, platform::SaveOperation::ForOverwriting));
}

class iPadScreenTest : public librarytest::ProjectTestOf<iPadProjectViewController> {
 protected:
  // Metric units are forced so the formatted areas below are predictable. Kitchen gets two rooms,
  // 12.25 + 3.5 = 15.75; Loft gets none.
  void SetUp() override {
    ProjectTestOf::SetUp();
    UnitSystem::set_metric(true);
    defaults().setBool(true, settings::kFirstTimeLaunch);
    makePlan(documents.path(), "Kitchen", 1);
    makePlan(documents.path(), "Loft", 1);
    giveRooms(documents / "Kitchen.tsy", {{"Kitchen", 12.25}, {"Pantry", 3.5}});
    launch();
  }
  // Asks the data source for item `item` in section 0. When the cell is not a ProjectBrowseCell,
  // it returns an empty string, so a wrong type shows up as a failed comparison instead of a null
  // dereference.
  std::string cellTitle(int item) {
    auto cell = std::dynamic_pointer_cast<ProjectBrowseCell>(
        screen->collectionView_cellForItemAtIndexPath(*screen->collectionView, ui::IndexPath{0, item}));
    return cell ? cell->projectTitleLabel->text() : std::string();
  }
};

TEST_F(iPadScreenTest, TheGridShowsEveryPlanAndASelectionFillsTheDetail) {
  ASSERT_EQ(screen->collectionView_numberOfItemsInSection(*screen->collectionView, 0), 2);
  EXPECT_EQ(cellTitle(0), "Kitchen");
  EXPECT_EQ(cellTitle(1), "Loft");
  auto cell = std::dynamic_pointer_cast<ProjectBrowseCell>(
      screen->collectionView_cellForItemAtIndexPath(*screen->collectionView, ui::IndexPath{0, 0}));
  EXPECT_FALSE(cell->behindImageView->image().empty());

  // Selecting Kitchen fills the detail. The info line joins the room count with the total
  // formatted in the current units: 2 rooms and 15.75.
  screen->selectViewControllerElement(indexOf("Kitchen"), false);
  EXPECT_EQ(screen->selectedPlan(), indexOf("Kitchen"));
  EXPECT_EQ(screen->selectedProjectTitleTextField->text(), "Kitchen");
  EXPECT_EQ(screen->projectInfoLabel->text(), localizedString("RoomNumber") + ": 2, " +
                                                 localizedString("OverallSurface") + " " +
                                                 UnitSystem::format_area(15.75f));
  EXPECT_EQ(screen->tableView_numberOfRowsInSection(*screen->tableView, 0), 2);
  auto room = std::dynamic_pointer_cast<PlanMeasuredCell>(
      screen->tableView_cellForRowAtIndexPath(*screen->tableView, ui::IndexPath{0, 1}));
  EXPECT_EQ(room->roomNameLabel->text(), "Pantry");
  EXPECT_EQ(screen->projectDescriptionTextView->text(), "Notes of Kitchen");
  EXPECT_TRUE(screen->open_plan_button->isEnabled());

  // A change of units reformats the totals at once.
  UnitSystem::set_metric(false);
  EXPECT_NE(screen->projectInfoLabel->text().find("ft²"), std::string::npos);
  UnitSystem::set_metric(true);

  // Reset empties the title and disables the open and share buttons.
  screen->resetDetailView();
  EXPECT_TRUE(screen->selectedProjectTitleTextField->text().empty());
  EXPECT_FALSE(screen->open_plan_button->isEnabled());
  EXPECT_FALSE(screen->shareMailButton->isEnabled());
}

TEST_F(iPadScreenTest, TheTitleFieldRenamesAndPutsBackRefusedNames) {
  screen->selectViewControllerElement(indexOf("Kitchen"), false);
  auto& field = *screen->selectedProjectTitleTextField;
  // textChanged puts back "Kitchen" for a taken name and for an empty one. Return with a free name
  // renames the package on disk and updates the grid cell at the plan's new index.
  field.setText("Loft");
  screen->textChanged(field);
  EXPECT_EQ(field.text(), "Kitchen") << "a taken name is put back";
  field.setText("");
  screen->textChanged(field);
  EXPECT_EQ(field.text(), "Kitchen");
  field.setText("Cellar");
  EXPECT_TRUE(screen->textFieldShouldReturn(field));
  EXPECT_TRUE(fs::exists(documents / "Cellar.tsy"));
  EXPECT_EQ(cellTitle(static_cast<int>(indexOf("Cellar"))), "Cellar");

  // The description is saved as the plan's comment.
  screen->projectDescriptionTextView->setText("South facing");
  screen->textViewDidEndEditing(*screen->projectDescriptionTextView);
  // Pending work runs before the package is reopened from disk to read its comment.
  settle();
  EXPECT_EQ(librarytest::opened(documents / "Cellar.tsy")->metadata()->comment(), "South facing");
}

// Typing not confirmed by Return renames nothing, however the typing ends
// (Escape, a tap on a button or elsewhere): the field shows the plan's name.
TEST_F(iPadScreenTest, ATitleTypedButNotConfirmedIsDroppedWhenEditingEnds) {
  screen->selectViewControllerElement(indexOf("Kitchen"), false);
  auto& field = *screen->selectedProjectTitleTextField;
  // Two ways of ending the edit, run in turn on the same field. Each round starts editing afresh
  // and appends text to "Kitchen".
  const std::pair<const char*, std::function<void()>> endings[] = {
      {"resigned", [&] { field.resignFirstResponder(); }},
      {"given up", [&] { field.cancelEditing(); }},
  };
  for (const auto& [how, end] : endings) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(field.becomeFirstResponder());
    field.insertText(" and cellar");
    end();
    EXPECT_FALSE(field.isEditing());
    EXPECT_EQ(field.text(), "Kitchen");
    // Kitchen.tsy is still on disk, so no rename happened.
    EXPECT_TRUE(fs::exists(documents / "Kitchen.tsy"));
  }
}

// A name is mended as New mends it, or refused with an alert saying why;
// either way the field then shows the plan's real name.
TEST_F(iPadScreenTest, TheTitleFieldShowsThePlansRealNameAfterARenameMendedOrRefused) {
  screen->selectViewControllerElement(indexOf("Kitchen"), false);
  auto& field = *screen->selectedProjectTitleTextField;
  // The slash is replaced with an underscore without an alert. The package becomes the directory
  // Loft_2.tsy, and Kitchen.tsy is gone.
  field.setText("Loft/2");
  EXPECT_TRUE(screen->textFieldShouldReturn(field));
  EXPECT_FALSE(topAlert());
  EXPECT_EQ(field.text(), "Loft_2");
  EXPECT_TRUE(fs::is_directory(documents / "Loft_2.tsy"));
  EXPECT_FALSE(fs::exists(documents / "Kitchen.tsy"));
  EXPECT_EQ(cellTitle(static_cast<int>(indexOf("Loft_2"))), "Loft_2");

  // A taken name and an unusable one are each refused with an alert quoting the typed text. The
  // field goes back to "Loft_2", and choose("OK") dismisses each alert before the next attempt.
  const std::pair<const char*, std::string> refused[] = {
      {"Loft", "\"Loft\" " + localizedString("NameAlreadyExist")},
      {" ..", "\" ..\" " + localizedString("NameCannotBeUsed")},
  };
  for (const auto& [typed, message] : refused) {
    field.setText(typed);
    EXPECT_TRUE(screen->textFieldShouldReturn(field));
    ASSERT_TRUE(topAlert()) << typed;
    EXPECT_EQ(topAlert()->message(), message);
    EXPECT_EQ(field.text(), "Loft_2") << typed;
    EXPECT_TRUE(choose("OK"));
  }
}

class iPhoneScreenTest : public librarytest::ProjectTestOf<iPhoneProjectViewController> {
 protected:
  // Unlike the iPad fixture, units are left at their current setting. Kitchen gets one room; Loft
  // gets none.
  void SetUp() override {
    ProjectTestOf::SetUp();
    defaults().setBool(true, settings::kFirstTimeLaunch);
    makePlan(documents.path(), "Kitchen", 1);
    makePlan(documents.path(), "Loft", 1);
    giveRooms(documents / "Kitchen.tsy", {{"Kitchen", 12.25}});
    launch();
  }
  ui::TableView& table() { return *screen->projectTableViewController()->tableView(); }
};

TEST_F(iPhoneScreenTest, RowsShowThePlansAndTheMenuSlidesFully) {
  auto& list = *screen->projectTableViewController();
  ASSERT_EQ(list.tableView_numberOfRowsInSection(table(), 0), 2);
  // Row 1 is Loft, which has no rooms, so it shows 0 rooms and a zero area.
  auto row = std::dynamic_pointer_cast<iPhoneProjectBrowseCell>(list.tableView_cellForRowAtIndexPath(table(), {0, 1}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->projectTitleLabel->text(), "Loft");
  EXPECT_EQ(row->roomNumber->text(), localizedString("RoomNumber") + ": 0");
  EXPECT_EQ(row->totalSurface->text(), localizedString("OverallSurface") + ": " + UnitSystem::format_area(0));

  // When shouldShowMenu is false, the menu is open and the view sits at x=0. Selecting Loft loads
  // it and slides the view left by its own width.
  ASSERT_FALSE(screen->shouldShowMenu()) << "nothing loaded: the menu is open";
  EXPECT_EQ(screen->view()->frame().origin.x, 0);
  screen->show_hide_menu_animation(true);  // already open: nothing
  list.tableView_didSelectRowAtIndexPath(table(), {0, static_cast<int>(indexOf("Loft"))});
  settle();
  EXPECT_TRUE(screen->shouldShowMenu());
  EXPECT_EQ(screen->view()->frame().origin.x, -screen->view()->frame().size.width) << "leaves the display";
  EXPECT_EQ(screen->loadedPlan(), indexOf("Loft"));

  // Called with index 5, past the two plans, the screen is left with no selection (-1).
  screen->updateViewControllerAfterDeletion(5, false);
  EXPECT_EQ(screen->selectedPlan(), -1);
}

TEST_F(iPhoneScreenTest, APlanWithoutRoomsTotalsNoAreaInEitherUnit) {
  auto& list = *screen->projectTableViewController();
  const ui::IndexPath loft{0, static_cast<int>(indexOf("Loft"))};
  for (const auto& [metric, area] :
       {std::pair{true, "0.0 m\u00B2"}, std::pair{false, "0 ft\u00B2"}}) {
    UnitSystem::set_metric(metric);
    auto row = std::dynamic_pointer_cast<iPhoneProjectBrowseCell>(
        list.tableView_cellForRowAtIndexPath(table(), loft));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->totalSurface->text(), localizedString("OverallSurface") + ": " + area);
    EXPECT_EQ(
        library::measuredTotals(std::nullopt),
        localizedString("RoomNumber") + ": 0, " + localizedString("OverallSurface") + " " + area);
  }
  // The unit setting is global, so it is put back to metric for later tests.
  UnitSystem::set_metric(true);
}

TEST_F(iPhoneScreenTest, TheDetailShowsThePlanAndRenamesThroughTheList) {
  screen->showPlanDetail(indexOf("Kitchen"));
  auto detail = screen->detail();
  ASSERT_TRUE(detail);
  detail->view();
  detail->viewWillAppear(false);
  // viewWillAppear runs twice, yet exactly one background image view is found, so appearing again
  // adds no second background.
  detail->viewWillAppear(false);
  EXPECT_EQ(detail->selectedProjectTitleTextField->text(), "Kitchen");
  EXPECT_EQ(detail->tableView_numberOfRowsInSection(*detail->tableView, 0), 1);
  EXPECT_EQ(detail->descriptionTextView->text(), "Notes of Kitchen");
  int backgrounds = 0;
  for (const auto& v : detail->view()->subviews())
    if (auto image = std::dynamic_pointer_cast<ui::ImageView>(v); image && image->image().name() == "MP_carton_background")
      ++backgrounds;
  EXPECT_EQ(backgrounds, 1);

  // Return in the description ends editing and types nothing.
  EXPECT_FALSE(detail->textView_shouldChangeTextInRange(*detail->descriptionTextView, {}, "\n"));

  // A refused name says why, and the field shows the plan's name again.
  auto& field = *detail->selectedProjectTitleTextField;
  // A taken name raises an alert and keeps both the title and the field at "Kitchen". A free name
  // renames at once through textChanged and updates the navigation title.
  field.setText("Loft");
  detail->textChanged(field);
  EXPECT_EQ(detail->navigationItem().title, "Kitchen") << "a refused name keeps the title";
  EXPECT_EQ(field.text(), "Kitchen");
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->message(), "\"Loft\" " + localizedString("NameAlreadyExist"));
  EXPECT_TRUE(choose("OK"));
  field.setText("Scullery");
  detail->textChanged(field);
  EXPECT_EQ(detail->navigationItem().title, "Scullery");
  EXPECT_TRUE(fs::exists(documents / "Scullery.tsy"));
  // Mended as New mends it.
  field.setText("Flat 2/3");
  detail->textChanged(field);
  EXPECT_FALSE(topAlert());
  EXPECT_EQ(field.text(), "Flat 2_3");
  EXPECT_EQ(detail->navigationItem().title, "Flat 2_3");
  EXPECT_TRUE(fs::is_directory(documents / "Flat 2_3.tsy"));

  // back() pops the detail, and the screen then holds no detail.
  detail->back();
  EXPECT_FALSE(screen->detail());
}

// The phone's list on a phone-sized window, driven by touches.
class iPhoneListTouchTest : public iPhoneScreenTest {
 protected:
  void SetUp() override {
    // Created before the base SetUp, so launch lists six plans on a 568x320 window.
    for (const char* name : {"Attic", "Barn", "Cellar", "Dairy"}) makePlan(documents.path(), name, 1);
    iPhoneScreenTest::SetUp();
    ui::Application::shared().setScreenBounds({0, 0, 568, 320});
    window->setFrame({0, 0, 568, 320});
    window->addSubview(screen->view());
    window->makeKeyAndVisible();
    screen->view()->setFrame({0, 0, 568, 320});
    ui::Application::shared().layoutIfNeeded();
  }
  void TearDown() override {
    window->setHidden(true);
    iPhoneScreenTest::TearDown();
  }
  // Returns null when the table gives no cell of this type for the row, which is why callers
  // ASSERT on it first.
  std::shared_ptr<iPhoneProjectBrowseCell> cell(std::int64_t row) {
    return std::dynamic_pointer_cast<iPhoneProjectBrowseCell>(table().cellForRowAtIndexPath(ui::IndexPath{0, static_cast<int>(row)}));
  }
  static ui::Point middleOf(const ui::View& view) {
    // The view's centre is converted with a null target view, the form hitView and the touch
    // driver are given.
    return view.convertPointToView({view.bounds().width() / 2, view.bounds().height() / 2}, nullptr);
  }
  // A plan opens: its file, then the first frame drawn with it.
  void openPlan(const std::string& name) {
    // Loading is not complete until the renderer draws a frame. After settling, the plan must be
    // loaded and the loading indicator gone.
    loadPlanNamed(name);
    renderer->frame();
    settle();
    ASSERT_EQ(screen->loadedPlan(), indexOf(name));
    ASSERT_FALSE(screen->loadingIndicator().isShown());
  }
  // The menu opens over the plan shown, as the projects button opens it.
  void openMenu() {
    // Precondition: the menu is closed (shouldShowMenu true). Afterwards it must be open.
    ASSERT_TRUE(screen->shouldShowMenu());
    screen->show_hide_menu();
    settle();
    ASSERT_FALSE(screen->shouldShowMenu());
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect{0, 0, 568, 320});
  ui::TouchDriver driver;
};

TEST_F(iPhoneListTouchTest, TheDisclosureButtonShowsTheRowsDetailWhereverTheListIsScrolled) {
  openPlan("Kitchen");
  for (int opened = 0; opened < 3; ++opened) {
    // Each opening of the menu reloads the list.
    openMenu();
    // Each row is scrolled to the bottom and must then be hit at its disclosure button's centre,
    // so nothing covers the button at that offset. Pressing highlights the button; releasing
    // pushes exactly one detail for that row. The menu stays open and Kitchen stays loaded.
    for (const std::string name : {"Attic", "Loft", "Dairy"}) {
      SCOPED_TRACE(name + ", menu opened " + std::to_string(opened + 1) + " times");
      const std::int64_t row = indexOf(name);
      table().scrollToRowAtIndexPath(ui::IndexPath{0, static_cast<int>(row)}, ui::ScrollPosition::Bottom, false);
      ui::Application::shared().layoutIfNeeded();
      ASSERT_TRUE(cell(row));
      const auto& button = cell(row)->disclosureButton;
      ASSERT_EQ(ui::TouchDispatcher::hitView(middleOf(*button)), button)
          << "at offset " << table().contentOffset().y;
      driver.advance(1);
      driver.down(1, middleOf(*button));
      EXPECT_TRUE(button->isHighlighted()) << "the pressed image shows";
      driver.up(1);
      settle();
      EXPECT_EQ(screen->getNavigationController()->viewControllers().size(), 2u) << "one detail pushed";
      ASSERT_TRUE(screen->detail());
      EXPECT_EQ(screen->detail()->planDocument()->name(), name);
      EXPECT_FALSE(screen->shouldShowMenu()) << "the menu stays open";
      EXPECT_EQ(screen->loadedPlan(), indexOf("Kitchen")) << "no plan opened";
      // The detail is dismissed before the next row, so each release should push onto the list
      // alone.
      screen->detail()->back();
    }
    // The menu is closed again so the next round's openMenu finds it closed.
    screen->close_project_menu();
    settle();
  }
}

// The keyboard moves the detail while a field is edited; whichever way the
// editing ends, the detail comes back in place when the keyboard goes.
TEST_F(iPhoneListTouchTest, TheDetailComesBackInPlaceWhenTheKeyboardGoes) {
  screen->showPlanDetail(indexOf("Kitchen"));
  settle();
  auto detail = screen->detail();
  ASSERT_TRUE(detail);
  ui::Application::shared().layoutIfNeeded();
  // The detail's frame at rest, recorded after layout. Every way of ending an edit below must
  // bring the frame back to exactly this.
  const ui::Rect rest = detail->view()->frame();
  auto& field = *detail->selectedProjectTitleTextField;
  auto& description = *detail->descriptionTextView;

  ASSERT_TRUE(field.becomeFirstResponder());
  ASSERT_TRUE(ui::Keyboard::isVisible());
  EXPECT_NE(detail->view()->frame(), rest) << "moved for the keyboard";
  field.setText("Scullery");
  // Return renames to Scullery and hides the keyboard.
  EXPECT_TRUE(detail->textFieldShouldReturn(field));
  EXPECT_FALSE(ui::Keyboard::isVisible());
  EXPECT_EQ(detail->view()->frame(), rest) << "after Return";
  EXPECT_TRUE(fs::exists(documents / "Scullery.tsy"));

  ASSERT_TRUE(description.becomeFirstResponder());
  EXPECT_NE(detail->view()->frame(), rest);
  description.insertText("\n");
  EXPECT_FALSE(ui::Keyboard::isVisible());
  EXPECT_EQ(detail->view()->frame(), rest) << "after Return in the description";

  // From the name to the description, then a tap outside.
  ASSERT_TRUE(field.becomeFirstResponder());
  ASSERT_TRUE(description.becomeFirstResponder());
  detail->dismissKeyboard();
  EXPECT_FALSE(ui::Keyboard::isVisible());
  EXPECT_EQ(detail->view()->frame(), rest) << "after a tap outside";
}

TEST_F(iPhoneListTouchTest, NewWorksAgainOnceTheMenuOpenedOverAnOpenedPlan) {
  // New is enabled both before and after a plan is opened and the menu reopened over it. Tapping
  // it asks for a name with an alert.
  EXPECT_TRUE(screen->create_plan_button->isEnabled());
  openPlan("Kitchen");
  openMenu();
  EXPECT_TRUE(screen->create_plan_button->isEnabled());
  driver.advance(1);
  driver.tap(middleOf(*screen->create_plan_button));
  settle();
  ASSERT_TRUE(topAlert()) << "New asks for the plan's name";
}

// The synced folder empty when the library is listed (a first start while
// it still arrives, every plan moved out), then filled again while the panel
// shows: a folder check lists the plans again. Then the plan opened goes
// with all the others ("Plan deleted"), and the folder is filled again.
template <class Screen>
class RefilledFolderTest : public librarytest::ProjectTestOf<Screen> {
 protected:
  using Base = librarytest::ProjectTestOf<Screen>;
  void SetUp() override {
    Base::SetUp();
    this->defaults().setBool(true, settings::kFirstTimeLaunch);
    // Cloud storage is switched on and a user signed in. The synced Documents folder is created
    // empty before launch, so the library starts with no plans.
    this->defaults().setObject(platform::PlistValue("YES"), settings::kUseICloudStorage);
    this->defaults().setBool(true, settings::kSettingsCloudEnable);
    this->cloud->signIn("alice");
    fs::create_directories(synced());
    this->launch();
    ASSERT_TRUE(this->manager->isCloudEnabled());
  }
  fs::path synced() const { return this->container / "Documents"; }
  // Plans arrive in the folder; its next check lists them.
  void fill() {
    for (const char* name : {"Kitchen", "Loft"}) {
      // Each plan is written into the synced folder and registered with the cloud as current. The
      // plans are listed only once the query update is delivered.
      this->makePlan(synced(), name, 1);
      this->cloud->addItem(std::string(name) + ".tsy", platform::cloud::DownloadingStatus::Current);
    }
    this->cloud->deliverQueryUpdate();
    this->settle();
  }
  // Every plan goes elsewhere, the one opened too.
  void empty() {
    for (const char* name : {"Kitchen", "Loft"}) {
      fs::remove_all(synced() / (std::string(name) + ".tsy"));
      // Plans are removed from disk and from the cloud. An alert, if one appears, must be the
      // remote-deletion one and is dismissed. Afterwards no plan is listed and the panel is open
      // over the editor.
      this->cloud->removeItem(this->cloud->documentURL(std::string(name) + ".tsy"));
    }
    this->cloud->deliverQueryUpdate();
    this->settle();
    if (this->topAlert()) {
      EXPECT_EQ(this->topAlert()->alertTitle(), this->text("RemoteDeletionTitle"));
      this->choose("Ok");
    }
    this->settle();
    ASSERT_TRUE(this->screen->planDocuments().empty());
    ASSERT_FALSE(this->screen->shouldShowMenu()) << "the panel is over the editor";
  }
  // A person's press: only an enabled button takes it.
  static bool press(const std::shared_ptr<ui::Button>& button) {
    // A disabled button returns false without sending any action, so callers' ASSERTs catch a
    // button that a person could not press.
    if (!button->isEnabled()) return false;
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    return true;
  }
  void expectOpened(const std::string& name) {
    // The plan counts as opened only after a frame is drawn. The loaded model must hold one wall,
    // and the panel must have closed.
    this->renderer->frame();
    this->settle();
    EXPECT_EQ(this->screen->loadedPlan(), this->indexOf(name));
    EXPECT_EQ(this->vault.land_surveyor().walls().size(), 1u);
    EXPECT_TRUE(this->screen->shouldShowMenu()) << "the panel closed over " << name;
  }
};

using iPadRefilledFolderTest = RefilledFolderTest<iPadProjectViewController>;
using iPhoneRefilledFolderTest = RefilledFolderTest<iPhoneProjectViewController>;

TEST_F(iPadRefilledFolderTest, AFolderFilledAgainOffersItsPlansAndATileChosenOpens) {
  // The first round starts from the empty folder. The second closes the panel onto the opened
  // Loft, then empties the folder. In both rounds, with no plans, the show/hide and open buttons
  // are disabled.
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "after the plan opened was deleted" : "empty at the start");
    if (deleted) {
      ASSERT_TRUE(press(screen->show_hide_button));
      settle();
      empty();
    }
    EXPECT_FALSE(screen->show_hide_button->isEnabled()) << "no plan to close the panel onto";
    EXPECT_FALSE(screen->open_plan_button->isEnabled());

    fill();
    ASSERT_EQ(listedNames().size(), 2u);
    // Once the folder is filled, a plan is selected without any tap. Choosing Loft then enables
    // every action button.
    EXPECT_GE(screen->selectedPlan(), 0) << "the folder's plans are offered";
    EXPECT_TRUE(screen->show_hide_button->isEnabled());
    screen->collectionView_didSelectItemAtIndexPath(*screen->collectionView,
                                                    ui::IndexPath{0, static_cast<int>(indexOf("Loft"))});
    EXPECT_EQ(screen->selectedProjectTitleTextField->text(), "Loft");
    for (const auto& button : {screen->open_plan_button, screen->erase_plan_button, screen->duplicate_plan_button,
                               screen->shareMailButton})
      EXPECT_TRUE(button->isEnabled());
    // Open, or the panel's ×: with no plan in the editor, either opens it.
    ASSERT_TRUE(press(deleted ? screen->show_hide_button : screen->open_plan_button));
    settle();
    expectOpened("Loft");
  }
}

TEST_F(iPhoneRefilledFolderTest, AFolderFilledAgainOffersItsPlansAndARowChosenOpens) {
  // As on the iPad: the first round opens Loft by tapping its row, the second through the Close
  // button of Loft's detail, after the opened plan was deleted.
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "after the plan opened was deleted" : "empty at the start");
    if (deleted) {
      screen->show_hide_menu();
      settle();
      empty();
    }
    EXPECT_FALSE(screen->close_button->isEnabled()) << "no plan to close the list onto";

    fill();
    ASSERT_EQ(listedNames().size(), 2u);
    EXPECT_TRUE(screen->close_button->isEnabled());
    if (!deleted) {
      // A row tapped opens its plan.
      screen->projectTableViewController()->tableView_didSelectRowAtIndexPath(
          *screen->projectTableViewController()->tableView(), ui::IndexPath{0, static_cast<int>(indexOf("Loft"))});
    } else {
      // The row's detail shown, then its Close: the list closes onto it.
      screen->showPlanDetail(indexOf("Loft"));
      settle();
      auto detail = screen->detail();
      ASSERT_TRUE(detail);
      detail->view();
      ASSERT_TRUE(press(detail->closeButton));
    }
    settle();
    expectOpened("Loft");
  }
}

// pointInside is true only over a subview that takes touches. (10,10) is over the active view,
// (55,55) over the inactive one, and (90,10) over bare view, which is not hit either.
TEST(ProjectViewTest, OnlySubviewsThatTakeTouchesAreHit) {
  ProjectView view(ui::Rect{0, 0, 100, 100});
  auto active = std::make_shared<ui::View>(ui::Rect{0, 0, 20, 20});
  auto inactive = std::make_shared<ui::View>(ui::Rect{50, 50, 20, 20});
  inactive->setUserInteractionEnabled(false);
  view.addSubview(active);
  view.addSubview(inactive);
  EXPECT_TRUE(view.pointInside({10, 10}, nullptr));
  EXPECT_FALSE(view.pointInside({55, 55}, nullptr));
  EXPECT_FALSE(view.pointInside({90, 10}, nullptr));
}

}  // namespace
