#include "Platform/document/ArchivedImage.h"

#include <mutex>

namespace platform {
namespace {
constexpr const char* kDataKey = "Data";
}

void ArchivedImage::encodeWithCoder(KeyedEncoder& coder) const {
  if (m_image && m_image->valid()) coder.encodeBytes(encodePng(*m_image), kDataKey);
}

void ArchivedImage::registerClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass(kClassName, [](KeyedDecoder& coder) -> std::shared_ptr<const ArchiveObject> {
      std::shared_ptr<const Image> image;
      if (auto bytes = coder.decodeBytes(kDataKey)) {
        if (auto decoded = decodeImage(*bytes)) image = std::make_shared<const Image>(std::move(*decoded));
      }
      return std::make_shared<ArchivedImage>(std::move(image));
    });
  });
}

}  // namespace platform
