#pragma once
// The texture browser: the catalogue's textures in seven categories. A
// preview dragged up out of the panel becomes a paint icon filled with the
// texture; released over the plan, it paints the surface under the icon's
// tip (a wall, a floor or a furnishing) and the plan is saved.
#include <memory>

#include "Shell/BrowserPanel.h"

class TextureCollector;

class TextureBrowserCell : public BrowserCell {
 public:
  explicit TextureBrowserCell(ui::Rect frame = {});
  std::shared_ptr<ui::ImageView> frontImageView;
};

class TextureBrowserViewController : public BrowserPanel {
 public:
  void setTextureCollector(TextureCollector* collector) { m_texture_collector = collector; }

  void loadView() override;
  void select_category(ui::Button& button) override;

  int collectionView_numberOfItemsInSection(ui::CollectionView&, int) override;
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(ui::CollectionView&,
                                                                                ui::IndexPath path) override;
  void handle_single_touch_single_pan_gesture(ui::GestureRecognizer& pan) override;

  // The preview image of a record: its "jpg" twin first, then the file
  // itself; empty when neither exists.
  static ui::Image previewImage(const std::string& previewPath);

 protected:
  std::vector<std::string> categoryKeys() const override;
  bool resetsInteractionOnHiding() const override { return true; }

 private:
  TextureCollector* m_texture_collector = nullptr;
};

// The tablet's and the phone's layouts of the panel.
class iPadTextureBrowserViewController : public TextureBrowserViewController {
 protected:
  void layoutPanel(ui::View&) override { layoutForPad(); }
};

class iPhoneTextureBrowserViewController : public TextureBrowserViewController {
 protected:
  void layoutPanel(ui::View&) override { layoutForPhone(); }
};
