/*
 * The catalogue browser panel. It lists the selected category's records from an Object3DCollector
 * in a collection view and adds a search tab, made of a button and a text field, at the right end
 * of the tab row. A pan that starts on a preview floats its image under the finger. Once the
 * finger leaves the panel, the presentation model makes the furnishing or opening, and dragChanged
 * moves it with the finger. dropEnded then commits the drop, clears the drag state, saves the plan
 * and may tell why an opening was refused. Tapping a template's favourite button offers to remove
 * it, and keyboard notifications slide the panel up while the search field edits.
 */
#include "Shell/BrowserViewController.h"

#include "Editor/Presentation/PresentationModel.h"
#include "Library/ProjectViewController.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Units/UnitSystem.h"
#include "Platform/foundation/Localization.h"
#include "Platform/services/CrashLogger.h"
#include "Platform/ui/DAAlertController.h"
#include "Platform/ui/Keyboard.h"
#include "Scene/Nodes/HFurnitureNode.h"

namespace {
// The reuse identifier must match between the registration in loadView and the dequeue in
// cellForItem; if they differ, dequeue gives nothing and a fresh cell is built every time.
constexpr char kCellIdentifier[] = "browserCellID";
}

std::vector<std::string> BrowserViewController::categoryKeys() const {
  // BrowserSearch sits at position 7, the value of k_search_category that the rest of this class
  // uses for the search tab, button and transient category.
  return {"BrowserLivingRoom", "BrowserBedRoom", "BrowserBathRoom", "BrowserKitchen",
          "BrowserDoor",       "BrowserWindow",  "BrowserOutdoor",  "BrowserSearch"};
}

void BrowserViewController::loadView() {
  // The base panel loads first; the code below uses its view, tab buttons and collection view.
  BrowserPanel::loadView();
  const BrowserMetrics& metrics = BrowserMetrics::current();
  // The search tab holds the search button and the field; the row of tabs
  // places it at its right end.
  searchTabView = std::make_shared<ui::View>(ui::Rect(0, 0, 0, metrics.tabHeight));
  // This must be the search tab's first subview, because dressSearchTab finds it as
  // subviews().front() to give it its image.
  auto background = std::make_shared<ui::ImageView>(searchTabView->bounds());
  background->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
  // Taps go to the search button and field stacked above the background, not to the background
  // itself.
  background->setUserInteractionEnabled(false);
  searchTabView->addSubview(background);
  view()->addSubview(searchTabView);
  // The search tab button moves into the tab only when the button array reaches index 7.
  if (buttonArray.size() > k_search_category) searchTabView->addSubview(buttonArray[k_search_category]);
  // The field gets no frame here; placeTabs sizes it from the trailing rect.
  researchTextField = std::make_shared<ui::TextField>();
  researchTextField->setBackgroundColor(ui::Color::white());
  researchTextField->layer().cornerRadius = 6;
  researchTextField->setPlaceholder(platform::localizedString("BrowserSearchPlaceholder"));
  researchTextField->setFont(ui::Font::helvetica(metrics.tabFontSize + 1));
  searchTabView->addSubview(researchTextField);
  // placeTabs frames both the search tab and the field, and skips whichever is still null, so the
  // tabs are laid out only after both exist.
  layoutTabs();
  collectionView->registerCell(
      kCellIdentifier, [] { return std::make_shared<BrowserCell>(ui::Rect({0, 0}, BrowserMetrics::current().cell)); });
}

double BrowserViewController::trailingTabSpace() const {
  // Trailing space for the search field: 90 points on a phone, 160 otherwise.
  return ui::Application::shared().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone ? 90 : 160;
}

void BrowserViewController::placeTabs(const std::vector<ui::Rect>& frames, ui::Rect trailing) {
  if (searchTabView && frames.size() > k_search_category) {
    const ui::Rect search = frames[k_search_category];
    // The tab runs from the search button's x to 4 past the trailing rect's right end, down to the
    // button's bottom. For example, search x 600 and maxY 40 with trailing maxX 860 give the frame
    // (600, 0, 264, 40).
    searchTabView->setFrame({search.x(), 0, trailing.maxX() + 4 - search.x(), search.maxY()});
  }
  // The base places the buttons once the search tab's frame is known.
  BrowserPanel::placeTabs(frames, trailing);
  // The trailing rect is in the panel's coordinates, but the field is a subview of the tab, so the
  // rect is converted after a 2-point inset at top and bottom. Continuing the example, a trailing
  // rect of (604, 4, 256, 32) becomes (4, 6, 256, 28) in the tab.
  if (researchTextField && searchTabView)
    researchTextField->setFrame(searchTabView->convertRectFromView(trailing.insetBy(0, 2), view().get()));
}

void BrowserViewController::dressSearchTab(ui::EdgeInsets capInsets) {
  // Without the tab or its background from loadView there is nothing to dress.
  if (!searchTabView || searchTabView->subviews().empty()) return;
  if (auto* background = dynamic_cast<ui::ImageView*>(searchTabView->subviews().front().get()))
    background->setImage(ui::Image::named("OB_TEX_search_background").resizableImageWithCapInsets(capInsets));
  // Z-order: the tab goes above the rest of the panel, then the button and field go above the
  // tab's background.
  view()->bringSubviewToFront(searchTabView.get());
  if (buttonArray.size() > k_search_category) searchTabView->bringSubviewToFront(buttonArray[k_search_category].get());
  searchTabView->bringSubviewToFront(researchTextField.get());
}

void iPadBrowserViewController::layoutPanel(ui::View&) {
  layoutForPad();
  // The tablet's cap insets for the stretched search background.
  dressSearchTab({14, 24, 0, 14});
}

void iPhoneBrowserViewController::layoutPanel(ui::View&) {
  layoutForPhone();
  // The phone's cap insets for the same background.
  dressSearchTab({0, 15, 0, 0});
}

void BrowserViewController::viewDidLoad() {
  BrowserPanel::viewDidLoad();
  auto self = std::static_pointer_cast<BrowserViewController>(shared_from_this());
  // Every listener and observer below holds this weak pointer, so none of them keeps the
  // controller alive, and each does nothing once the controller is gone.
  std::weak_ptr<BrowserViewController> weak = self;
  // A change of unit system reloads the cells, so the dimension texts are redrawn in the new
  // units.
  UnitSystem::add_listener([weak] {
    if (auto s = weak.lock()) s->updateLocale();
  });
  auto& center = platform::NotificationCenter::defaultCenter();
  m_observers.push_back(center.addObserver(this, ui::KeyboardWillShowNotification, nullptr,
                                           [weak](const platform::Notification&) {
                                             if (auto s = weak.lock()) s->keyboardWillShow();
                                           }));
  m_observers.push_back(center.addObserver(this, ui::KeyboardWillHideNotification, nullptr,
                                           [weak](const platform::Notification&) {
                                             if (auto s = weak.lock()) s->keyboardWillHide();
                                           }));
  tapRecognizer = std::make_shared<ui::TapGestureRecognizer>();
  tapRecognizer->setNumberOfTapsRequired(1);
  tapRecognizer->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
  tapRecognizer->addTarget(self, &BrowserViewController::handle_single_touch_single_tap_gesture);
  // The single tap on the collection view is how favourite buttons are pressed; the buttons
  // themselves are disabled in cellForItem.
  collectionView->addGestureRecognizer(tapRecognizer);
  researchTextField->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(self));
  // The search runs on every edit of the field, not only on return.
  researchTextField->addTarget(self, &BrowserViewController::textFieldEdited, ui::ControlEventEditingChanged);
}

void BrowserViewController::updateLocale() {
  // Reloading rebuilds every visible cell's title, dimension text and preview.
  if (collectionView) collectionView->reloadData();
}

Object3DMetaData* BrowserViewController::recordAt(int item) const {
  if (!m_object3d_collector) return nullptr;
  // The item is looked up within the selected category only, so the same item index means
  // different records in different categories.
  return m_object3d_collector->item_at(static_cast<std::size_t>(item), static_cast<std::uint64_t>(selectedCategory));
}

Object3DMetaData* BrowserViewController::selectedRecord() const {
  // This is the record of the item being dragged; it is null after dropEnded resets the selection.
  return selectedIndexPath ? recordAt(selectedIndexPath->item) : nullptr;
}

int BrowserViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, int) {
  // Without a catalogue the collection is empty; the section argument is ignored.
  if (!m_object3d_collector) return 0;
  return static_cast<int>(m_object3d_collector->category_size(static_cast<std::uint64_t>(selectedCategory)));
}

std::shared_ptr<ui::CollectionViewCell> BrowserViewController::collectionView_cellForItemAtIndexPath(
    ui::CollectionView& collection, ui::IndexPath path) {
  auto cell = collection.dequeueCell<BrowserCell>(kCellIdentifier, path);
  // If the dequeue yields nothing, a cell is built directly with the current metrics' cell size.
  if (!cell) cell = std::make_shared<BrowserCell>(ui::Rect({0, 0}, BrowserMetrics::current().cell));
  const Object3DMetaData* record = recordAt(path.item);
  // Without a record, the cell is returned as dequeued, with no content set here.
  if (!record) return cell;
  if (record->is_template) {
    // Templates (favourites) have no bundle preview; the presentation model renders one from the
    // template's parent_id, and a missing render shows an empty image.
    ImagePtr preview = presentationModel() ? presentationModel()->template_preview(static_cast<std::int64_t>(record->parent_id)) : nullptr;
    cell->previewImageView->setImage(preview ? ui::Image::withPixels(preview) : ui::Image());
  } else {
    cell->previewImageView->setImage(bundleImage(record->preview_file));
  }
  cell->objectTitleLabel->setText(record->name);
  cell->objectDimensionLabel->setText(record->dimension_text());
  // Only templates show the favourite button.
  cell->favoriteButton->setHidden(!record->is_template);
  // The button is kept disabled; the collection view's tap recogniser checks whether a tap fell
  // inside its bounds and handles it there.
  cell->favoriteButton->setEnabled(false);
  return cell;
}

// ---- drag and drop ----

ui::Point BrowserViewController::dropPoint(ui::GestureRecognizer& pan) const {
  // The point is read in the floating image's superview, the same coordinates its frame uses.
  const ui::Point finger = pan.locationInView(draggableView ? draggableView->superview() : nullptr);
  return {static_cast<float>(finger.x), static_cast<float>(finger.y)};
}

void BrowserViewController::handle_single_touch_single_pan_gesture(ui::GestureRecognizer& pan) {
  switch (pan.state()) {
    case ui::GestureState::Began: {
      // Without a preview, nothing floats for this gesture.
      auto preview = beginDrag(pan);
      if (!preview) return;
      auto image = std::make_shared<ui::ImageView>(preview->bounds());
      image->setImage(preview->image());
      image->setContentMode(ui::ContentMode::ScaleAspectFit);
      draggableView->addSubview(image);
      // The image is centred on the finger: the drop lands where it shows.
      const double side = preview->bounds().width();
      const ui::Point finger = dropPoint(pan);
      // For example, side 80 and the finger at (300, 500) give the origin (260, 460).
      originalDraggablePoint = {finger.x - side / 2, finger.y - side / 2};
      draggableView->setFrame({originalDraggablePoint.x, originalDraggablePoint.y, side, side});
      // A visible floating image marks the phase where no object is shown in the plan; dragChanged
      // branches on this.
      draggableView->setHidden(false);
      if (auto* super = draggableView->superview()) super->bringSubviewToFront(draggableView.get());
      break;
    }
    case ui::GestureState::Changed: dragChanged(pan); break;
    // The point of the release decides last: moves arriving faster than the
    // frames may reach the recogniser only with the release.
    case ui::GestureState::Ended:
      dragChanged(pan);
      dropEnded(pan);
      break;
    // A drag the system cancels ends as a release does: the object made so
    // far is committed or, for an opening off every wall, removed.
    case ui::GestureState::Cancelled:
    // A failed gesture is treated as a cancelled one.
    case ui::GestureState::Failed: dropEnded(pan); break;
    default: break;
  }
}

void BrowserViewController::dragChanged(ui::GestureRecognizer& recognizer) {
  PresentationModel* presenter = presentationModel();
  if (!selectedIndexPath || !presenter) return;
  const ui::Point p = dropPoint(recognizer);
  const ui::Rect frame = draggableView->frame();
  // The floating image is re-centred on the finger at every move, whether it is shown or hidden.
  draggableView->setFrame({p.x - frame.width() / 2, p.y - frame.height() / 2, frame.width(), frame.height()});
  Object3DMetaData* record = selectedRecord();
  // This is null for furniture or when nothing has been made yet.
  auto* opening = dynamic_cast<vault::HOpening*>(m_hfurnishing);

  if (draggableView->isHidden()) {
    // The object is in the plan and follows the finger.
    if (!m_hfurnishing || !record) return;
    if (record->is_opening) {
      // An opening only follows walls. Off every wall it is hidden and the floating image shows
      // again, so later moves take the floating branch below until a wall is found.
      if (presenter->find_wall_at(p, true) && opening) {
        presenter->move_dropped_opening(*opening, p);
      } else {
        m_hfurnishing->set_visible(false);
        draggableView->setHidden(false);
      }
    } else {
      // Furniture follows the finger anywhere in the plan.
      presenter->move_dropped_furnishing(*m_hfurnishing, p);
    }
    return;
  }
  // Over the panel, or without a record, only the floating image moves; nothing is made.
  if (isOverPanel(p) || !record) return;
  if (record->is_opening) {
    vault::HWall* wall = presenter->find_wall_at(p, true);
    if (wall && opening) {
      // Back on a wall: the same opening moves to the wall's point.
      if (presenter->move_dropped_opening(*opening, p)) {
        draggableView->setHidden(true);
        opening->set_visible(true);
      }
    } else if (wall) {
      CrashLogger::instance().log("%s line %d $ m_object3d_collector %lx; index : %li; categorie : %i", __func__,
                                  __LINE__, reinterpret_cast<unsigned long>(m_object3d_collector),
                                  static_cast<long>(selectedIndexPath->item), selectedCategory);
      // drop_opening fills this with the reason when it refuses.
      vault::OpeningFit why;
      m_hfurnishing = presenter->drop_opening(*record, p, wall, &why);
      // The previous refusal is cleared before the attempt, so a success never carries an old
      // reason.
      m_drop_refusal.reset();
      // If an opening was made, it replaces the floating image; otherwise the reason is kept for
      // dropEnded to report.
      if (m_hfurnishing)
        draggableView->setHidden(true);
      else
        m_drop_refusal = why;
    } else if (m_hfurnishing) {
      // Off every wall, the opening made earlier is hidden, and dropEnded reports NoWall for it.
      m_hfurnishing->set_visible(false);
    } else {
      // With no wall and nothing made, dropEnded falls back to NoWall.
      m_drop_refusal.reset();
    }
    return;
  }
  CrashLogger::instance().log("%s line %d $ m_object3d_collector %lx; index : %li; categorie : %i", __func__, __LINE__,
                              reinterpret_cast<unsigned long>(m_object3d_collector),
                              static_cast<long>(selectedIndexPath->item), selectedCategory);
  // Furniture is made once, at the first move off the panel; later moves go through the
  // hidden-image branch above.
  if (!m_hfurnishing) m_hfurnishing = presenter->drop_furnishing(*record, p);
  draggableView->setHidden(true);
}

void BrowserViewController::dropEnded(ui::GestureRecognizer& pan) {
  // A door or a window that can't go where it is released is not placed:
  // the user is told why, unless the drag came back over the panel or was
  // taken away.
  const Object3DMetaData* record = selectedRecord();
  const bool told = pan.state() == ui::GestureState::Ended && record && record->is_opening &&
                    !isOverPanel(dropPoint(pan));
  // The reason is chosen in order. With no object, it is the stored refusal or NoWall. With a
  // hidden object (an opening left off every wall), it is NoWall. Otherwise it starts as Fits and
  // takes the presentation model's result.
  vault::OpeningFit why = vault::OpeningFit::Fits;
  if (!m_hfurnishing)
    why = m_drop_refusal.value_or(vault::OpeningFit::NoWall);
  else if (!m_hfurnishing->is_visible())
    why = vault::OpeningFit::NoWall;
  if (PresentationModel* presenter = presentationModel()) {
    // end_furnishing_drop is always called when a presentation model exists, but its result counts
    // only when no earlier reason was chosen.
    const vault::OpeningFit refused = presenter->end_furnishing_drop();
    if (why == vault::OpeningFit::Fits) why = refused;
  }
  // All drag state is reset, so the next pan starts fresh.
  m_hfurnishing = nullptr;
  m_drop_refusal.reset();
  selectedIndexPath.reset();
  if (draggableView) draggableView->setHidden(true);
  // The plan is saved after every drop, including cancelled ones and ones that made nothing.
  if (auto screen = project()) screen->save_plan();
  // The alert comes last, after the state is reset and the plan is saved.
  if (told && why != vault::OpeningFit::Fits) tell_opening_refused(why);
}

// ---- favourites ----

void BrowserViewController::handle_single_touch_single_tap_gesture(ui::GestureRecognizer& tap) {
  // A tap outside every item does nothing.
  const auto path = collectionView->indexPathForItemAtPoint(tap.locationInView(collectionView.get()));
  if (!path) return;
  Object3DMetaData* record = recordAt(path->item);
  auto cell = std::dynamic_pointer_cast<BrowserCell>(collectionView->cellForItemAtIndexPath(*path));
  // Only templates with a visible cell have a favourite button to hit.
  if (!record || !record->is_template || !cell) return;
  // The tap is taken in window coordinates and converted into the button's coordinates, so taps
  // outside its bounds are ignored.
  const ui::Point inButton = cell->favoriteButton->convertPointFromView(tap.locationInView(nullptr), nullptr);
  if (!cell->favoriteButton->bounds().contains(inButton)) return;
  std::weak_ptr<BrowserViewController> weak = std::static_pointer_cast<BrowserViewController>(shared_from_this());
  // The id and category are copied rather than the record pointer, because the record may no
  // longer exist when the user answers.
  const std::uint64_t template_id = record->parent_id;
  const int category = selectedCategory;
  DAAlertController::showAlertViewInViewController(
      nullptr, std::string("DeleteTemplateTitle"), std::string("DeleteTemplateMessage"),
      {DAAlertAction::actionWithTitle("Yes", DAAlertActionStyleDefault,
                                      [weak, template_id, category] {
                                        auto self = weak.lock();
                                        if (!self || !self->m_object3d_collector || !self->presentationModel()) return;
                                        // The record is found again: the list may have changed meanwhile.
                                        for (const auto& item : self->m_object3d_collector->category_items(category)) {
                                          if (item->is_template && item->parent_id == template_id) {
                                            self->presentationModel()->remove_template(*item);
                                            break;
                                          }
                                        }
                                        // The cells reload even when no match was found.
                                        self->updateLocale();
                                      }),
       DAAlertAction::actionWithTitle("No", DAAlertActionStyleDefault, nullptr)});
}

void BrowserViewController::postTemplateAddition(int category, HFurnitureNode* node) {
  // The reload makes the new favourite appear before its category is selected.
  updateLocale();
  // The category is selected only when it indexes an existing tab button.
  if (category >= 0 && category < static_cast<int>(buttonArray.size())) select_category(*buttonArray[category]);
  // The favourite is the first preview. Offset 0 would be the strip's
  // header, before every preview: an empty strip, and kept for the category.
  scrollToStart();
  // With no node or presentation model, the flight starts at (0, 0).
  ui::Point centre{0, 0};
  // The start is the centre of the node's on-screen selection frame.
  if (node && presentationModel()) centre = presentationModel()->gui_selection_frame(node->world_bounds()).center();
  std::weak_ptr<BrowserViewController> weak = std::static_pointer_cast<BrowserViewController>(shared_from_this());
  auto fly = [weak, category, centre] {
    auto self = weak.lock();
    // Nothing flies into the search category.
    if (!self || category == k_search_category || !self->draggableView) return;
    // Item 0 of section 0 is the new favourite, shown first in its category.
    auto cell = self->collectionView->cellForItemAtIndexPath({0, 0});
    auto preview = previewOf(cell);
    if (!cell || !preview) return;
    // The target is converted into the floating image's superview, where its frame lives.
    const ui::Point target = self->collectionView->convertPointToView(cell->center(), self->draggableView->superview());
    self->emptyDraggableView();
    auto image = std::make_shared<ui::ImageView>(preview->bounds());
    image->setImage(preview->image());
    self->draggableView->addSubview(image);
    const double side = preview->bounds().width();
    const ui::Size cell_size = cell->frame().size;
    // The image starts offset from the centre by half the cell's size. For example, centre (400,
    // 300) with a 100×120 cell and side 90 give the frame (350, 240, 90, 90).
    self->draggableView->setFrame(
        {centre.x - cell_size.width / 2, centre.y - cell_size.height / 2, side, side});
    self->draggableView->setHidden(false);
    // The image moves to the cell for 0.5 s while touches stay allowed, and is hidden at the end.
    ui::View::animate(
        0.5, 0, ui::AnimationAllowUserInteraction, [self, target] { self->draggableView->setCenter(target); },
        [weak](bool) {
          if (auto s = weak.lock()) s->draggableView->setHidden(true);
        });
  };
  // When the menu must show first, the flight is handed to show_hide_menu; otherwise it starts at
  // once.
  if (shouldShowMenu()) show_hide_menu(nullptr, fly);
  else fly();
}

// ---- search and keyboard ----

bool BrowserViewController::textFieldShouldBeginEditing(ui::TextField&) {
  // Starting to type switches to the search category, so results show in the collection.
  if (buttonArray.size() > k_search_category) select_category(*buttonArray[k_search_category]);
  return true;
}

bool BrowserViewController::textFieldShouldReturn(ui::TextField& field) {
  // Return hides the keyboard.
  field.resignFirstResponder();
  return true;
}

void BrowserViewController::textFieldEdited(ui::Control& field) {
  if (!m_object3d_collector) return;
  // The control is the research field, the only control registered with this target in
  // viewDidLoad.
  m_object3d_collector->search_by_name(static_cast<ui::TextField&>(field).text());
  collectionView->reloadData();
  // New results show from their first, wherever the last ones were.
  scrollToStart();
}

void BrowserViewController::endEditingInPanel() { view()->endEditing(true); }

void BrowserViewController::hide_menu(ui::Control* sender) {
  // While the search field edits, the first hide only ends editing and the panel stays; a later
  // call hides it.
  if (researchTextField && researchTextField->isFirstResponder()) {
    view()->endEditing(true);
    return;
  }
  BrowserPanel::hide_menu(sender);
}

ui::Rect BrowserViewController::rectForKeyboardHeight(double height, bool showKeyboard) const {
  // viewIfLoaded does not force the view to load.
  ui::Rect frame = viewIfLoaded() ? viewIfLoaded()->frame() : ui::Rect();
  if (!researchTextField || !researchTextField->isFirstResponder()) return frame;
  // For example, with showYPosition 700 and a 300-point keyboard, showing gives y 400 and hiding
  // gives y 700.
  frame.origin.y = showKeyboard ? showYPosition - height : showYPosition;
  return frame;
}

void BrowserViewController::moveKeyboard(bool shouldShow) {
  const double height = ui::Keyboard::height();
  double duration = ui::Keyboard::animationDuration;
  // If the keyboard reports no duration, 0.25 s is used.
  if (duration == 0) duration = 0.25;
  // The animation holds a strong pointer, so the controller lives until it has run.
  auto self = std::static_pointer_cast<BrowserViewController>(shared_from_this());
  ui::View::animate(duration, 0, ui::AnimationNone,
                    [self, height, shouldShow] { self->view()->setFrame(self->rectForKeyboardHeight(height, shouldShow)); });
}
