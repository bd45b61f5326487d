/*
 * Fills the texture browser with the collector's records for the selected category, shows each
 * preview in an image-only cell, and turns a pan out of the panel into a painting drag. The
 * collection view asks for counts and cells through the two collectionView_ methods, both keyed by
 * the base panel's selectedCategory. The pan handler builds the drag icon at Began, moves it on
 * Changed, and at Ended or Cancelled clears selectedIndexPath before it paints through the
 * presentation model and asks the projects screen to save. With no collector set, the browser
 * shows no items and a drop applies no texture.
 */
#include "Shell/TextureBrowserViewController.h"

#include <cstdio>

#include "Editor/Presentation/PresentationModel.h"
#include "Library/ProjectViewController.h"
#include "Model/Catalogue/TextureCollector.h"

namespace {
// One reuse identifier serves both the registration in loadView and the dequeue in
// cellForItemAtIndexPath, so the two always name the same factory.
constexpr char kCellIdentifier[] = "TextureBrowserCellID";
}

// Hides the base cell's title and dimension labels so only the image shows. The preview is inset 8
// points on every side, so a 100 by 100 cell shows an 84 by 84 image, filled and clipped rather
// than letterboxed.
TextureBrowserCell::TextureBrowserCell(ui::Rect frame) : BrowserCell(frame) {
  objectTitleLabel->setHidden(true);
  objectDimensionLabel->setHidden(true);
  previewImageView->setFrame({8, 8, frame.width() - 16, frame.height() - 16});
  previewImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
  previewImageView->setClipsToBounds(true);
  // The separator view is added last so it lies over the preview, and it ignores touches so they
  // still reach the cell.
  frontImageView = std::make_shared<ui::ImageView>(bounds());
  frontImageView->setImage(ui::Image::named("OB_TEX_cellule_separation").resizableImageWithCapInsets({0, 5, 0, 0}));
  frontImageView->setUserInteractionEnabled(false);
  addSubview(frontImageView);
}

// selectedCategory is passed straight to the collector as its category number, so the order of
// these seven keys must match the collector's categories.
std::vector<std::string> TextureBrowserViewController::categoryKeys() const {
  return {"TextureTile", "TextureWood", "TextureWallpaper", "TextureStone",
          "TextureFabric", "TextureMiscellaneous", "TextureColor"};
}

void TextureBrowserViewController::loadView() {
  BrowserPanel::loadView();
  // The factory reads the current metrics each time it runs, so cells made after a metrics change
  // take the new cell size.
  collectionView->registerCell(kCellIdentifier, [] {
    return std::make_shared<TextureBrowserCell>(ui::Rect({0, 0}, BrowserMetrics::current().cell));
  });
}

// Tapping the button of the category already shown skips the base panel: it stores the offset
// through saveOffset, then scrolls to the offset remembered for that category without animation.
// Any other button goes to the base panel's selection.
void TextureBrowserViewController::select_category(ui::Button& button) {
  // Selecting the shown category keeps its list and scroll position.
  std::fprintf(stderr, "POINT ORI : {%g, %g}\n", collectionView->contentOffset().x, collectionView->contentOffset().y);
  if (button.isSelected()) {
    saveOffset();
    const ui::Point offset = selectedOffsetFromCategory[selectedCategory];
    std::fprintf(stderr, "POINT : %f ; %f\n", offset.x, offset.y);
    collectionView->setContentOffset(offset, false);
    return;
  }
  BrowserPanel::select_category(button);
  const ui::Point offset = selectedOffsetFromCategory[selectedCategory];
  std::fprintf(stderr, "POINT : %f ; %f\n", offset.x, offset.y);
}

// The extension is swapped for jpg, so "wood/oak.png" is looked up as "wood/oak" of type jpg; a
// path with no dot serves whole as the stem. An image with an empty path counts as not found, and
// the original path then goes to bundleImage.
ui::Image TextureBrowserViewController::previewImage(const std::string& previewPath) {
  const std::size_t dot = previewPath.rfind('.');
  const std::string stem = dot == std::string::npos ? previewPath : previewPath.substr(0, dot);
  ui::Image jpeg = ui::Image::named(stem, "jpg");
  if (!jpeg.path().empty()) return jpeg;
  return bundleImage(previewPath);
}

int TextureBrowserViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, int) {
  // Zero when no collector is set, so the panel can load and lay out before setTextureCollector is
  // called.
  if (!m_texture_collector) return 0;
  return static_cast<int>(m_texture_collector->category_size(static_cast<std::uint64_t>(selectedCategory)));
}

std::shared_ptr<ui::CollectionViewCell> TextureBrowserViewController::collectionView_cellForItemAtIndexPath(
    ui::CollectionView& collection, ui::IndexPath path) {
  auto cell = collection.dequeueCell<TextureBrowserCell>(kCellIdentifier, path);
  // When the dequeue gives back nothing, a new cell at the current metric size takes its place.
  if (!cell) cell = std::make_shared<TextureBrowserCell>(ui::Rect({0, 0}, BrowserMetrics::current().cell));
  const Texture3DMetaData* record =
      m_texture_collector ? m_texture_collector->item_at(static_cast<std::size_t>(path.item),
                                                         static_cast<std::uint64_t>(selectedCategory))
                          : nullptr;
  // A missing collector or record sets an empty image, so a reused cell never keeps an earlier
  // record's preview.
  cell->previewImageView->setImage(record ? previewImage(record->preview_file) : ui::Image());
  return cell;
}

void TextureBrowserViewController::handle_single_touch_single_pan_gesture(ui::GestureRecognizer& recognizer) {
  // The cast assumes only pan recognizers are routed to this handler.
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  switch (pan.state()) {
    case ui::GestureState::Began: {
      auto preview = beginDrag(pan);
      // With no preview from beginDrag, this step builds no icon.
      if (!preview) return;
      // The icon is a square as wide as the preview: for a 60 point preview and a finger at (200,
      // 300), its origin is (140, 240).
      const ui::Size size = preview->bounds().size;
      const ui::Point finger = pan.locationInView(draggableView->superview());
      // The icon sits above and left of the finger.
      originalDraggablePoint = {finger.x - size.width, finger.y - size.width};
      const ui::Rect frame(originalDraggablePoint.x, originalDraggablePoint.y, size.width, size.width);
      draggableView->setFrame(frame);
      // Later subviews draw on top: the masked texture goes in first, then the icon outline over
      // it.
      auto texture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.width));
      texture->setImage(preview->image());
      texture->setContentMode(ui::ContentMode::ScaleAspectFill);
      // The texture shows through the icon's shape.
      auto mask = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.width));
      mask->setImage(ui::Image::named("TXB_paint_icon_MASK"));
      texture->setMaskView(mask);
      draggableView->addSubview(texture);
      auto icon = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.width, size.width));
      icon->setImage(ui::Image::named("TXB_paint_icon"));
      draggableView->addSubview(icon);
      draggableView->setHidden(false);
      // Brought to the front so the icon draws over the panels and the main screen.
      if (auto* super = draggableView->superview()) super->bringSubviewToFront(draggableView.get());
      break;
    }
    case ui::GestureState::Changed: {
      // A pan that did not start on a preview leaves the icon where it is.
      if (!selectedIndexPath) return;
      // The translation counts from the gesture's start, so it is added to the origin fixed at
      // Began, not to the current frame.
      const ui::Point t = pan.translationInView(collectionView.get());
      const ui::Rect frame = draggableView->frame();
      draggableView->setFrame({originalDraggablePoint.x + t.x, originalDraggablePoint.y + t.y, frame.width(),
                               frame.height()});
      break;
    }
    case ui::GestureState::Ended:
    case ui::GestureState::Cancelled: {
      const ui::Point t = pan.translationInView(collectionView.get());
      const ui::Rect frame = draggableView->frame();
      // Both endings hide the icon and clear selectedIndexPath, so the next pan starts clean
      // whatever happens below.
      draggableView->setHidden(true);
      draggableView->setFrame({originalDraggablePoint.x + t.x, originalDraggablePoint.y + t.y, frame.width(),
                               frame.height()});
      const bool began_on_preview = selectedIndexPath.has_value();
      // The index is copied before the reset because the paint step still needs it.
      const auto index = selectedIndexPath;
      selectedIndexPath.reset();
      // A cancelled drag paints nothing.
      if (pan.state() == ui::GestureState::Cancelled || !began_on_preview) return;
      // The drop point is the icon's moved origin, in the same coordinates as
      // originalDraggablePoint.
      const ui::Point p{static_cast<float>(originalDraggablePoint.x + t.x),
                        static_cast<float>(originalDraggablePoint.y + t.y)};
      // A drop back over the panel neither paints nor saves.
      if (isOverPanel(p)) return;
      const Texture3DMetaData* record =
          m_texture_collector ? m_texture_collector->item_at(static_cast<std::size_t>(index->item),
                                                             static_cast<std::uint64_t>(selectedCategory))
                              : nullptr;
      if (record && presentationModel()) presentationModel()->apply_texture_at(*record, p);
      // The plan is saved whenever a projects screen is set, whether or not a texture was applied.
      if (auto screen = project()) screen->save_plan();
      break;
    }
    default: break;
  }
}
