/*
 * Archives and restores plan metadata with the platform keyed archiver, and serves its thumbnails
 * lazily. Reading keeps each thumbnail's JPEG bytes as stored, together with whether version 1
 * marked them as shown flipped; the getters decode them on first call and otherwise fall back to a
 * bundle image, which is then kept. Writing reuses the stored bytes while the version's
 * orientation matches them, else encodes the current image once and caches the JPEG per image and
 * orientation. The room list travels as a nested archive of MeasuredPair objects, and any decoding
 * failure leaves the whole object unread.
 */
#include "Library/PlanMetaData.h"

#include <mutex>
#include <set>

#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/Localization.h"

namespace {

using platform::ArchiveValue;
using platform::Image;

constexpr const char* kVersionKey = "Version";
constexpr const char* kThumbnail2DKey = "Thumbnail2D";
constexpr const char* kThumbnail3DKey = "Thumbnail3D";
constexpr const char* kMeasuredArrayKey = "MeasuredArray";
constexpr const char* kCommentKey = "Comment";
constexpr const char* kPreviewedPlanKey = "PreviewedPlan";
constexpr const char* kRoomNameKey = "RoomName";
constexpr const char* kRoomSurfaceKey = "RoomSurface";
constexpr const char* kRootKey = "data";

// call_once lets concurrent readers register the two factories exactly once before any archive
// names these classes.
void registerClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::KeyedUnarchiver::registerClass("MeasuredPair", [](platform::KeyedDecoder& coder) {
      return std::shared_ptr<const platform::ArchiveObject>(MeasuredPair::initWithCoder(coder));
    });
    platform::KeyedUnarchiver::registerClass("PlanMetaData", [](platform::KeyedDecoder& coder) {
      return std::shared_ptr<const platform::ArchiveObject>(PlanMetaData::initWithCoder(coder));
    });
  });
}

std::string defaultComment() { return platform::localizedString("PlanDescription"); }

// Looks for the PNG in the bundle's /Data/test/ folder; null when it is absent or can't be
// decoded.
ImagePtr fallbackImage(const char* name) {
  auto path = platform::Bundle::main().pathForResource(name, "png", "/Data/test/");
  if (!path) return nullptr;
  auto image = platform::loadImage(*path);
  return image ? std::make_shared<const Image>(std::move(*image)) : nullptr;
}

ImagePtr scaledTo(const ImagePtr& image, int width, int height) {
  if (!image) return nullptr;
  Image small = platform::scaled(*image, width, height);
  return small.valid() ? std::make_shared<const Image>(std::move(small)) : nullptr;
}

// Thumbnails come from outside with the package: a few times the size they
// are shown at is plenty, and a small file can't unpack into a huge image.
constexpr std::int64_t kMaxThumbnailPixels =
    std::int64_t{4 * PlanMetaData::kThumbnail3DWidth} * (4 * PlanMetaData::kThumbnail3DHeight);

// The pixel limit works out to 1200 x 876 = 1,051,200 pixels; a larger or unreadable image gives
// null, which the getters then replace with the fallback image.
ImagePtr decodeThumbnail(const std::string& bytes, bool shownFlipped) {
  auto image = platform::decodeImage(bytes, nullptr, kMaxThumbnailPixels);
  if (!image) return nullptr;
  // Such thumbnails are shown upside down: the flag says so once, and
  // encoding (which writes rows upright) keeps the picture as it is shown.
  if (shownFlipped) image->flipped = !image->flipped;
  return std::make_shared<const Image>(std::move(*image));
}

// JPEG at full quality, in the orientation that `version` tells the reader.
std::string encodeThumbnail(const ImagePtr& image, std::int64_t version) {
  if (!image || !image->valid()) return {};
  // Version 1 readers show the stored picture flipped, so the image is flipped before encoding to
  // make it appear as it does now; every other version stores rows as they are.
  if (version != 1) return platform::encodeJpeg(*image, 1.0f);
  Image stored = *image;
  stored.flipped = !stored.flipped;
  return platform::encodeJpeg(stored, 1.0f);
}

// A missing key gives no list without failing the coder; an unreadable nested archive, a non-array
// root or any element that is not a MeasuredPair marks the coder failed, which makes initWithCoder
// drop the whole metadata. A nil root also means no list.
std::optional<MeasuredArray> decodeMeasuredArray(platform::KeyedDecoder& coder) {
  auto bytes = coder.decodeBytes(kMeasuredArrayKey);
  if (!bytes) return std::nullopt;
  std::string error;
  // The nested archive is read with its own allow-list, so only pairs, arrays and strings may
  // appear in it.
  auto root = platform::KeyedUnarchiver::unarchivedObject(
      *bytes, {"MeasuredPair", "NSArray", "NSMutableArray", "NSString", "NSMutableString"}, "root",
      &error);
  if (!root) {
    coder.failWithError("unreadable room list: " + error);
    return std::nullopt;
  }
  if (root->isNil()) return std::nullopt;
  const auto* items = root->asArray();
  if (!items) {
    coder.failWithError("the room list is not an array");
    return std::nullopt;
  }
  MeasuredArray list;
  for (const auto& item : items->items) {
    auto pair = item.as<MeasuredPair>();
    if (!pair) {
      coder.failWithError("the room list holds something else than rooms");
      return std::nullopt;
    }
    // Decoded objects are new and ours alone.
    list.push_back(std::const_pointer_cast<MeasuredPair>(pair));
  }
  return list;
}

}  // namespace

// ---- MeasuredPair ----------------------------------------------------------------

void MeasuredPair::encodeWithCoder(platform::KeyedEncoder& coder) const {
  coder.encodeInt32(1, kVersionKey);
  coder.encodeObject(m_room_name, kRoomNameKey);
  coder.encodeFloat(static_cast<float>(m_room_surface), kRoomSurfaceKey);
}

std::shared_ptr<MeasuredPair> MeasuredPair::initWithCoder(platform::KeyedDecoder& coder) {
  // The version is read but not acted on.
  coder.decodeInt32(kVersionKey);
  const ArchiveValue name = coder.decodeObject(kRoomNameKey);
  // A missing name becomes the empty string; any non-text value fails the decode.
  if (!name.isNil() && !name.asString()) {
    coder.failWithError("room name is not text");
    return nullptr;
  }
  const float surface = coder.decodeFloat(kRoomSurfaceKey);
  // A failed float read, or any earlier failure on this coder, yields null instead of a pair.
  if (coder.failed()) return nullptr;
  return std::make_shared<MeasuredPair>(name.asString() ? *name.asString() : std::string(), surface);
}

// ---- PlanMetaData ----------------------------------------------------------------

PlanMetaData::PlanMetaData() : PlanMetaData(nullptr, nullptr, std::nullopt, defaultComment()) {}

PlanMetaData::PlanMetaData(ImagePtr thumbnail2D, ImagePtr thumbnail3D,
                           std::optional<MeasuredArray> measuredArray, std::string comment)
    : m_thumbnail2D(std::move(thumbnail2D)),
      m_thumbnail3D(std::move(thumbnail3D)),
      m_measured_array(std::move(measuredArray)),
      m_comment(std::move(comment)) {}

std::shared_ptr<PlanMetaData> PlanMetaData::initWithPlanMetadata(const PlanMetaData& other) {
  // Images never change once made, so the copy may share them; it shows
  // them as the original does.
  auto copy = std::make_shared<PlanMetaData>(other.thumbnail2D(), other.thumbnail3D(), other.m_measured_array,
                                             other.m_comment);
  // The digest is copied since the shared images still show the same plan; the version is not, so
  // the copy starts at 0 with no stored bytes and writes its thumbnails upright.
  copy->m_previewed_plan = other.m_previewed_plan;
  return copy;
}

void PlanMetaData::prepareThumbnail2D() const {
  // Only decodes when nothing is cached, so a failed decode is tried again on the next call, until
  // thumbnail2D stores the fallback in its place.
  if (!m_thumbnail2D && m_stored2D) m_thumbnail2D = decodeThumbnail(m_stored2D->bytes, m_stored_flipped);
}

ImagePtr PlanMetaData::thumbnail2D() const {
  prepareThumbnail2D();
  if (!m_thumbnail2D) m_thumbnail2D = fallbackImage("Empty2D");
  return m_thumbnail2D;
}

ImagePtr PlanMetaData::thumbnail3D() const {
  if (!m_thumbnail3D && m_stored3D) m_thumbnail3D = decodeThumbnail(m_stored3D->bytes, m_stored_flipped);
  if (!m_thumbnail3D) m_thumbnail3D = fallbackImage("Empty3D");
  return m_thumbnail3D;
}

ImagePtr PlanMetaData::thumbnail2DOf(const ImagePtr& image) {
  return scaledTo(image, kThumbnail2DWidth, kThumbnail2DHeight);
}

ImagePtr PlanMetaData::thumbnail3DOf(const ImagePtr& image) {
  return scaledTo(image, kThumbnail3DWidth, kThumbnail3DHeight);
}

void PlanMetaData::setThumbnail2D(const ImagePtr& image) { setPreparedThumbnail2D(thumbnail2DOf(image)); }

void PlanMetaData::setThumbnail3D(const ImagePtr& image) { setPreparedThumbnail3D(thumbnail3DOf(image)); }

void PlanMetaData::setPreparedThumbnail2D(ImagePtr thumbnail) {
  m_thumbnail2D = std::move(thumbnail);
  // Dropping the stored bytes makes the next save encode this image; a null image leaves neither,
  // so the getter will return the fallback.
  m_stored2D.reset();
  // Version 2 means the new image is stored upright, and the old previewed-plan digest no longer
  // describes it.
  m_version = 2;
  m_previewed_plan.reset();
}

void PlanMetaData::setPreparedThumbnail3D(ImagePtr thumbnail) {
  m_thumbnail3D = std::move(thumbnail);
  m_stored3D.reset();
  m_version = 2;
  m_previewed_plan.reset();
}

platform::SharedData PlanMetaData::encodedThumbnail(bool is3D) const {
  const platform::SharedData& stored = is3D ? m_stored3D : m_stored2D;
  // The orientation the archive will claim: flipped only while the version is 1.
  const bool flipped = m_version == 1;
  // As read, while the orientation it was stored in still holds.
  if (stored && flipped == m_stored_flipped) return stored;
  const ImagePtr image = is3D ? thumbnail3D() : thumbnail2D();
  Encoded& encoded = is3D ? m_encoded3D : m_encoded2D;
  // The cache is keyed by image pointer and orientation, so saving twice without changes writes
  // identical bytes; an empty encoding caches null and is retried next time.
  if (encoded.image != image || encoded.flipped != flipped || !encoded.jpeg) {
    std::string jpeg = encodeThumbnail(image, m_version);
    encoded = {image, flipped, jpeg.empty() ? nullptr : std::make_shared<const platform::Data>(platform::Data{std::move(jpeg)})};
  }
  return encoded.jpeg;
}

void PlanMetaData::encodeWithCoder(platform::KeyedEncoder& coder) const {
  coder.encodeInt64(m_version, kVersionKey);
  // Thumbnails with no bytes are left out; the getters' fallback image counts as a thumbnail here
  // and is written.
  if (auto jpeg = encodedThumbnail(false); jpeg && !jpeg->bytes.empty()) coder.encodeObject(jpeg, kThumbnail2DKey);
  if (auto jpeg = encodedThumbnail(true); jpeg && !jpeg->bytes.empty()) coder.encodeObject(jpeg, kThumbnail3DKey);
  ArchiveValue list;
  if (m_measured_array) {
    ArchiveValue::Array items;
    for (const auto& pair : *m_measured_array) {
      // Null pairs are skipped, so they don't survive a round trip.
      if (pair) items.items.emplace_back(pair);
    }
    list = std::move(items);
  }
  // The key is written even when there is no list.
  coder.encodeObject(platform::Data{platform::KeyedArchiver::archivedData(list)}, kMeasuredArrayKey);
  coder.encodeObject(platform::Data{m_comment}, kCommentKey);
  // The unsigned digest is stored through int64 and cast back on reading, so all 64 bits survive.
  if (m_previewed_plan) coder.encodeInt64(static_cast<std::int64_t>(*m_previewed_plan), kPreviewedPlanKey);
}

std::shared_ptr<PlanMetaData> PlanMetaData::initWithCoder(platform::KeyedDecoder& coder) {
  const std::int32_t version = coder.decodeInt32(kVersionKey);
  auto list = decodeMeasuredArray(coder);
  // Thumbnails are decoded when first shown: a library lists many plans.
  auto thumbnail2D = coder.decodeData(kThumbnail2DKey);
  auto thumbnail3D = coder.decodeData(kThumbnail3DKey);
  auto comment = coder.decodeBytes(kCommentKey);
  // Only ever written as an integer: anything else records no plan, and the
  // previews are drawn again.
  std::optional<std::uint64_t> previewed;
  if (auto digest = coder.decodeInt64IfPresent(kPreviewedPlanKey)) previewed = static_cast<std::uint64_t>(*digest);
  // Any failure so far, from the room list to the digest, gives no metadata at all.
  if (coder.failed()) return nullptr;
  auto metadata = std::make_shared<PlanMetaData>(nullptr, nullptr, std::move(list),
                                                 comment ? std::move(*comment) : defaultComment());
  metadata->m_stored2D = std::move(thumbnail2D);
  metadata->m_stored3D = std::move(thumbnail3D);
  // Only version 1 marks the stored bytes as shown flipped.
  metadata->m_stored_flipped = version == 1;
  metadata->m_version = version;
  metadata->m_previewed_plan = previewed;
  return metadata;
}

std::string PlanMetaData::archivedData(const std::shared_ptr<const PlanMetaData>& metadata) {
  platform::KeyedArchiver archiver;
  archiver.encodeObject(metadata, kRootKey);
  return archiver.finishEncoding();
}

std::shared_ptr<PlanMetaData> PlanMetaData::fromArchivedData(std::string_view bytes, std::string* error) {
  // The factories must be registered before the unarchiver meets a class name.
  registerClasses();
  platform::KeyedUnarchiver unarchiver(bytes, platform::withFoundationClasses({"PlanMetaData"}));
  auto metadata = unarchiver.decodeObjectOfClass<PlanMetaData>(kRootKey);
  unarchiver.finishDecoding();
  if (!unarchiver.ok() || !metadata) {
    // A readable archive without the object under the root key still fails, with its own message.
    if (error) *error = unarchiver.ok() ? "no metadata in the archive" : unarchiver.error();
    return nullptr;
  }
  // Freshly decoded, so no one else holds it as const.
  return std::const_pointer_cast<PlanMetaData>(metadata);
}
