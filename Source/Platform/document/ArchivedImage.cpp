/*
 * Writes the image as PNG bytes under a single key and registers, once per process, a decoder that
 * rebuilds the object from those bytes. The decoder keeps the object even when the bytes are
 * missing or unreadable, leaving its image null.
 */
#include "Platform/document/ArchivedImage.h"

#include <mutex>

namespace platform {
namespace {
constexpr const char* kDataKey = "Data";
// Archived images are previews; a small archive must not unpack into a huge
// picture.
constexpr std::int64_t kMaxArchivedPixels = 2048 * 2048;
}  // namespace

void ArchivedImage::encodeWithCoder(KeyedEncoder& coder) const {
  // An image that is null or not valid writes no key at all, so decoding it later gives an object
  // without an image.
  if (m_image && m_image->valid()) coder.encodeBytes(encodePng(*m_image), kDataKey);
}

void ArchivedImage::registerClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass(kClassName, [](KeyedDecoder& coder) -> std::shared_ptr<const ArchiveObject> {
      std::shared_ptr<const Image> image;
      if (auto bytes = coder.decodeBytes(kDataKey)) {
        if (auto decoded = decodeImage(*bytes, nullptr, kMaxArchivedPixels))
          image = std::make_shared<const Image>(std::move(*decoded));
      }
      return std::make_shared<ArchivedImage>(std::move(image));
    });
  });
}

}  // namespace platform
