/*
 * Builds the projects screen's cells and small views. The large screen's browse card lays the
 * thumbnail under a frame image, with the name centred below it; the phone's row shows a preview,
 * the name, the room count and the surface, with a disclosure button; a measured row pairs a
 * room's name with its surface. The library helpers total the measured rooms, make the measure
 * header and the share and image buttons, and choose a plan's thumbnail or a fallback image.
 * ProjectView answers touches only through its visible children that take touches.
 */
#include "Library/ProjectCells.h"

#include "Model/Units/UnitSystem.h"
#include "Platform/foundation/Localization.h"
#include "Platform/ui/Control.h"

// A point is inside only where a visible child that takes touches holds it, tested in that child's
// own coordinates; the view's bare area lets touches through to what lies beneath.
bool ProjectView::pointInside(ui::Point p, const ui::Event* event) const {
  for (const auto& child : subviews()) {
    if (child->isHidden() || !child->isUserInteractionEnabled()) continue;
    if (child->pointInside(child->convertPointFromView(p, this), event)) return true;
  }
  return false;
}

// The card is the frame image's size plus 24 points of height for the name. An image with no width
// gives 185 by 135, so the card is 185 by 159.
ui::Size ProjectBrowseCell::cellSize() {
  const ui::Size frame = ui::Image::named("GUI_IPAD_MP_thumbnail_background").size();
  const ui::Size size = frame.width > 0 ? frame : ui::Size{185, 135};
  return {size.width, size.height + 24};
}

ProjectBrowseCell::ProjectBrowseCell() : ui::CollectionViewCell(ui::Rect{{0, 0}, cellSize()}, kIdentifier) {
  const ui::Image frame = ui::Image::named("GUI_IPAD_MP_thumbnail_background");
  auto background = std::make_shared<ui::ImageView>(ui::Rect{0, 0, frame.size().width, frame.size().height});
  background->setImage(frame);
  setBackgroundView(background);
  auto selected = std::make_shared<ui::ImageView>(background->frame());
  selected->setImage(ui::Image::named("GUI_IPAD_MP_thumbnail_background_SEL"));
  setSelectedBackgroundView(selected);
  // The thumbnail goes under the frame image, which lies over its edges.
  behindImageView = std::make_shared<ui::ImageView>(ui::Rect{7, 5, 171, 125});
  insertSubviewBelow(behindImageView, background.get());
  // The name on the card's light ground, between the thumbnail's window and
  // the frame's lower edge, both stretched with the frame to the cell's
  // height: lower, a name's descenders (Arabic dots) would lie on the frame.
  constexpr double kWindowBottom = 130, kFrameEdge = 6, kTitleHeight = 20;
  const ui::Size cell = cellSize();
  // The stretch is the cell's height over the frame image's height, so the window's bottom and the
  // frame's edge are placed on the stretched frame. A frame image with no height keeps the stretch
  // at 1.
  const double stretch = frame.size().height > 0 ? cell.height / frame.size().height : 1;
  const double ground = kWindowBottom * stretch, edge = cell.height - kFrameEdge * stretch;
  // The label's top is half of ground plus edge less its own height, which centres it on the
  // midpoint between the two.
  projectTitleLabel =
      std::make_shared<ui::Label>(ui::Rect{0, (ground + edge - kTitleHeight) / 2, cell.width, kTitleHeight});
  projectTitleLabel->setTextAlignment(ui::TextAlignment::Center);
  projectTitleLabel->setFont(ui::Font::helvetica(14));
  projectTitleLabel->setTextColor(ui::Color{0.19f, 0.42f, 0.52f, 1});
  contentView()->addSubview(projectTitleLabel);
}

iPhoneProjectBrowseCell::iPhoneProjectBrowseCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kIdentifier) {
  setFrame(ui::Rect{0, 0, 480, 70});
  auto background = std::make_shared<ui::ImageView>(bounds());
  // The cap insets leave 20 points at each end unstretched as the row image widens; the highlight
  // keeps 8.
  background->setImage(ui::Image::named("MP_cell~iphone").resizableImageWithCapInsets({0, 20, 0, 20}));
  setBackgroundView(background);
  auto selected = std::make_shared<ui::ImageView>(bounds());
  selected->setImage(ui::Image::named("MP_cell_highlight").resizableImageWithCapInsets({0, 8, 0, 8}));
  setSelectedBackgroundView(selected);
  setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  setBackgroundColor(ui::Color::clear());

  preview2DImageView = std::make_shared<ui::ImageView>(ui::Rect{10, 5, 82, 60});
  projectTitleLabel = std::make_shared<ui::Label>(ui::Rect{104, 6, 300, 22});
  roomNumber = std::make_shared<ui::Label>(ui::Rect{104, 28, 300, 18});
  totalSurface = std::make_shared<ui::Label>(ui::Rect{104, 46, 300, 18});
  // The two lower labels share a smaller font.
  for (const auto& label : {roomNumber, totalSurface}) {
    label->setFont(ui::Font::helvetica(12));
    // A grey that still reads on the light row.
    label->setTextColor(ui::Color::grey(0.36f));
  }
  for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{preview2DImageView, projectTitleLabel,
                                                                          roomNumber, totalSurface})
    contentView()->addSubview(view);

  const ui::Image disclosure = ui::Image::named("MP_disclosure_EN");
  // The button takes the normal image's size; as the accessory view it sits at the row's right.
  disclosureButton = std::make_shared<ui::Button>(ui::Rect{0, 0, disclosure.size().width, disclosure.size().height});
  disclosureButton->setImage(disclosure, ui::ControlStateNormal);
  disclosureButton->setImage(ui::Image::named("MP_disclosure_PRSD"), ui::ControlStateHighlighted);
  disclosureButton->setBackgroundColor(ui::Color::clear());
  setAccessoryView(disclosureButton);
}

PlanMeasuredCell::PlanMeasuredCell(std::string identifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(identifier)) {
  setFrame(ui::Rect{0, 0, 400, 30});
  setBackgroundColor(ui::Color::clear());
  roomNameLabel = std::make_shared<ui::Label>(ui::Rect{8, 4, 250, 22});
  surfaceLabel = std::make_shared<ui::Label>(ui::Rect{260, 4, 132, 22});
  surfaceLabel->setTextAlignment(ui::TextAlignment::Right);
  // As the row widens, the name grows with it while the surface keeps its width and its right
  // edge.
  roomNameLabel->setAutoresizingMask(ui::FlexibleWidth);
  surfaceLabel->setAutoresizingMask(ui::FlexibleLeftMargin);
  contentView()->addSubview(roomNameLabel);
  contentView()->addSubview(surfaceLabel);
}

void PlanMeasuredCell::show(const MeasuredPair& pair) {
  roomNameLabel->setText(pair.roomName());
  // The surface is narrowed to float, then formatted in the current unit system.
  surfaceLabel->setText(UnitSystem::format_area(static_cast<float>(pair.roomSurface())));
}

namespace library {

// Entries that are null add nothing; no array, or an empty one, gives 0. The sum is narrowed to
// float after each addition.
float measuredArea(const std::optional<MeasuredArray>& rooms) {
  float total = 0;
  if (rooms)
    for (const auto& pair : *rooms)
      if (pair) total = static_cast<float>(total + pair->roomSurface());
  return total;
}

std::string measuredTotals(const std::optional<MeasuredArray>& rooms) {
  // The count takes every entry, null ones included, though they add no area: three entries, one
  // null and the others 10 and 12, count 3 with a surface of 22.
  const std::size_t count = rooms ? rooms->size() : 0;
  const float total = measuredArea(rooms);
  return platform::localizedString("RoomNumber") + ": " + std::to_string(count) + ", " +
         platform::localizedString("OverallSurface") + " " + UnitSystem::format_area(total);
}

// The image lies at its natural size at the header's corner, and the label lies over it at 5, 4.
std::shared_ptr<ui::View> measureHeader(double width, double height, const char* image, ui::Size labelSize,
                                        ui::Color textColor) {
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
  header->setBackgroundColor(ui::Color::clear());
  auto picture = std::make_shared<ui::ImageView>(ui::Image::named(image));
  header->addSubview(picture);
  auto label = std::make_shared<ui::Label>(ui::Rect{{5, 4}, labelSize});
  label->setText(platform::localizedString("Measure"));
  label->setTextColor(textColor);
  // The label takes no touches, so they go to the header; its font shrinks to fit the label's
  // width.
  label->setUserInteractionEnabled(false);
  label->setAdjustsFontSizeToFitWidth(true);
  label->setBackgroundColor(ui::Color::clear());
  header->addSubview(label);
  return header;
}

std::shared_ptr<ui::Button> shareButton(const std::string& title) {
  auto button = std::make_shared<ui::Button>();
  button->setTitle(title, ui::ControlStateNormal);
  button->setTitleColor(ui::Color{0.11f, 0.33f, 0.43f, 1}, ui::ControlStateNormal);
  button->setTitleColor(ui::Color{0.05f, 0.18f, 0.25f, 1}, ui::ControlStateHighlighted);
  return button;
}

std::shared_ptr<ui::Button> imageButton(const char* normal, const char* pressed) {
  const ui::Image image = ui::Image::named(normal);
  // The button is sized to the normal image; the pressed image is drawn in the same frame.
  auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, image.size().width, image.size().height});
  button->setBackgroundImage(image, ui::ControlStateNormal);
  button->setBackgroundImage(ui::Image::named(pressed), ui::ControlStateHighlighted);
  return button;
}

ui::Image thumbnailImage(const ImagePtr& thumbnail, const char* fallback) {
  // A plan without a thumbnail shows the named fallback image.
  return thumbnail ? ui::Image::withPixels(thumbnail) : ui::Image::named(fallback);
}

}  // namespace library
