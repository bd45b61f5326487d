#pragma once
// Helpers of the plan-library tests: pictures whose orientation shows, and
// running document operations to their completion on the main queue.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Library/PlanDocument.h"
#include "Platform/foundation/RunLoop.h"
#include "Platform/image/Image.h"

namespace librarytest {

// Red top half, blue bottom half (as displayed).
inline std::shared_ptr<const platform::Image> twoTone(int width, int height) {
  platform::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      const bool top = y < height / 2;
      p[0] = top ? 220 : 20;
      p[1] = 30;
      p[2] = top ? 20 : 220;
      p[3] = 255;
    }
  }
  return std::make_shared<const platform::Image>(std::move(image));
}

// Whether the picture, as displayed, has its red half on top.
inline bool redOnTop(const platform::Image& image) {
  auto redAt = [&](int displayRow) {
    const int row = image.flipped ? image.height - 1 - displayRow : displayRow;
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(row) * image.width + image.width / 2) * 4];
    return p[0] > p[2];
  };
  return redAt(image.height / 8) && !redAt(image.height - 1 - image.height / 8);
}

inline bool isJpeg(const std::string& bytes) {
  return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8;
}

// Runs one document operation to its completion on the main queue.
template <typename Start>
bool complete(platform::Document& document, Start start) {
  std::optional<bool> result;
  start([&](bool ok) { result = ok; });
  document.waitForFileAccess();
  platform::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(result.has_value()) << "no completion";
  return result.value_or(false);
}

inline bool save(PlanDocument& doc, platform::SaveOperation operation) {
  return complete(doc, [&](auto done) { doc.saveToURL(doc.fileURL(), operation, done); });
}

inline bool open(PlanDocument& doc) {
  return complete(doc, [&](auto done) { doc.openWithCompletionHandler(done); });
}

// A document opened on the package, or null when it doesn't open.
inline std::shared_ptr<PlanDocument> opened(const std::filesystem::path& package) {
  auto doc = std::make_shared<PlanDocument>(package);
  return open(*doc) ? doc : nullptr;
}

}  // namespace librarytest
