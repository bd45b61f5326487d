#pragma once
// An image as an object of a keyed archive (class "UIImage"), its pixels
// kept as PNG so alpha survives. Used where whole images go into an archive,
// such as the favourite templates' previews.
#include <memory>
#include <string>

#include "Platform/foundation/KeyedArchive.h"
#include "Platform/image/Image.h"

namespace platform {

class ArchivedImage : public ArchiveObject {
 public:
  static constexpr const char* kClassName = "UIImage";

  explicit ArchivedImage(std::shared_ptr<const Image> image) : m_image(std::move(image)) {}

  // Null when the archived bytes were not a readable image.
  const std::shared_ptr<const Image>& image() const { return m_image; }

  std::string archiveClassName() const override { return kClassName; }
  void encodeWithCoder(KeyedEncoder& coder) const override;

  // Makes the class known to the unarchiver (once, from any thread). An
  // unreadable image decodes as an object without an image rather than
  // failing the whole archive.
  static void registerClass();

 private:
  std::shared_ptr<const Image> m_image;
};

}  // namespace platform
