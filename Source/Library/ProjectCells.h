#pragma once
// The small views of the projects screens: the indented name field, the
// pass-through container, and the cells of the plan grid, the plan list and
// the measured-room tables.
#include <memory>
#include <string>

#include "Library/PlanMetaData.h"
#include "Platform/ui/Control.h"
#include "Platform/ui/Label.h"
#include "Platform/ui/TableView.h"
#include "Platform/ui/TextField.h"

// A text field whose text sits 5 points in from the left.
class IndentUITextField : public ui::TextField {
 public:
  using ui::TextField::TextField;
  ui::Rect textRectForBounds(ui::Rect bounds) const override {
    bounds.origin.x += 5;
    return bounds;
  }
};

// Takes a touch only on a subview that takes touches, so its empty areas
// let touches through to the views below.
class ProjectView : public ui::View {
 public:
  using ui::View::View;
  bool pointInside(ui::Point p, const ui::Event* event) const override;
};

// A plan in the iPad grid: its framed 2D thumbnail and its name.
class ProjectBrowseCell : public ui::CollectionViewCell {
 public:
  static constexpr const char* kIdentifier = "cellID";
  ProjectBrowseCell();
  std::shared_ptr<ui::Label> projectTitleLabel;
  std::shared_ptr<ui::ImageView> behindImageView;
  // Size of a cell, from its frame image.
  static ui::Size cellSize();
};

// A plan in the iPhone list: name, room count, total area and thumbnail.
class iPhoneProjectBrowseCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "iphoneCellID";
  iPhoneProjectBrowseCell();
  std::shared_ptr<ui::Label> projectTitleLabel;
  std::shared_ptr<ui::Label> roomNumber;
  std::shared_ptr<ui::Label> totalSurface;
  std::shared_ptr<ui::ImageView> preview2DImageView;
  std::shared_ptr<ui::Button> disclosureButton;
};

// A measured room: its name and its area.
class PlanMeasuredCell : public ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "cellMeasuredID";
  explicit PlanMeasuredCell(std::string identifier = kIdentifier);
  std::shared_ptr<ui::Label> roomNameLabel;
  std::shared_ptr<ui::Label> surfaceLabel;
  // Fills the labels from the pair in the current units.
  void show(const MeasuredPair& pair);
};

class iPhonePlanMeasuredCell : public PlanMeasuredCell {
 public:
  static constexpr const char* kIdentifier = "cellMeasuredIphoneID";
  iPhonePlanMeasuredCell() : PlanMeasuredCell(kIdentifier) {}
};

namespace library {
// The rooms' areas added in single precision.
float measuredArea(const std::optional<MeasuredArray>& rooms);
// "Number of rooms: 2, Total area 31.5 m²": the totals line of a room list.
std::string measuredTotals(const std::optional<MeasuredArray>& rooms);
// A header for the measured-room tables: the image and the localised "Measure".
std::shared_ptr<ui::View> measureHeader(double width, double height, const char* image, ui::Size labelSize,
                                        ui::Color textColor = ui::Color::black());
// A share button: a plain title in a dark link colour that reads on the
// screens' light backgrounds.
std::shared_ptr<ui::Button> shareButton(const std::string& title);
// A button as large as its normal image, with its pressed image.
std::shared_ptr<ui::Button> imageButton(const char* normal, const char* pressed);
// The grid's picture of a plan: its 2D thumbnail, else the empty-project image.
ui::Image thumbnailImage(const ImagePtr& thumbnail, const char* fallback);
}  // namespace library
