#pragma once
// What the projects screens show of a plan without loading it: two
// thumbnails, the rooms with their floor areas and a comment. Stored as the
// keyed archive of a package's "plan.metadata" entry.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/KeyedArchive.h"
#include "Platform/image/Image.h"

using ImagePtr = std::shared_ptr<const platform::Image>;

// One room of a plan: its name and floor area in square metres.
class MeasuredPair : public platform::ArchiveObject {
 public:
  MeasuredPair() : MeasuredPair(std::string(), 0.0) {}
  MeasuredPair(std::string roomName, double roomSurface)
      : m_room_name(std::move(roomName)), m_room_surface(roomSurface) {}

  const std::string& roomName() const { return m_room_name; }
  void setRoomName(std::string name) { m_room_name = std::move(name); }
  double roomSurface() const { return m_room_surface; }
  void setRoomSurface(double surface) { m_room_surface = surface; }

  std::string archiveClassName() const override { return "MeasuredPair"; }
  // The area is stored as a 32-bit float.
  void encodeWithCoder(platform::KeyedEncoder& coder) const override;
  static std::shared_ptr<MeasuredPair> initWithCoder(platform::KeyedDecoder& coder);

 private:
  std::string m_room_name;
  double m_room_surface;
};

using MeasuredArray = std::vector<std::shared_ptr<MeasuredPair>>;

class PlanMetaData : public platform::ArchiveObject {
 public:
  static constexpr int kThumbnail2DWidth = 171;
  static constexpr int kThumbnail2DHeight = 125;
  static constexpr int kThumbnail3DWidth = 300;
  static constexpr int kThumbnail3DHeight = 219;

  // No thumbnails, no room list, the localised "PlanDescription" comment.
  PlanMetaData();
  // Stores the values as given: no scaling, version 0.
  PlanMetaData(ImagePtr thumbnail2D, ImagePtr thumbnail3D, std::optional<MeasuredArray> measuredArray,
               std::string comment);

  // A copy for a duplicated plan: the thumbnails as their getters give them
  // (fallbacks included), upright; the same pairs in a new list; version 0.
  static std::shared_ptr<PlanMetaData> initWithPlanMetadata(const PlanMetaData& other);

  // The thumbnail, or the bundle's fallback image, which is then kept.
  ImagePtr thumbnail2D() const;
  ImagePtr thumbnail3D() const;
  // Scale to 171 x 125 (3D: 300 x 219) and set version 2; null clears the
  // thumbnail and also sets version 2.
  void setThumbnail2D(const ImagePtr& image);
  // Decodes the stored 2D thumbnail now, without the fallback image: lets a
  // background queue do it before a grid shows it.
  void prepareThumbnail2D() const;
  void setThumbnail3D(const ImagePtr& image);
  // What the setters store for an image, made anywhere (scaling a large
  // picture takes long: a background queue makes them).
  static ImagePtr thumbnail2DOf(const ImagePtr& image);
  static ImagePtr thumbnail3DOf(const ImagePtr& image);
  // The setters' effect with the thumbnail already made by the above.
  void setPreparedThumbnail2D(ImagePtr thumbnail);
  void setPreparedThumbnail3D(ImagePtr thumbnail);

  // Null when the plan has no list.
  const std::optional<MeasuredArray>& measuredArray() const { return m_measured_array; }
  void setMeasuredArray(std::optional<MeasuredArray> list) { m_measured_array = std::move(list); }
  const std::string& comment() const { return m_comment; }
  void setComment(std::string comment) { m_comment = std::move(comment); }
  // 0: no thumbnail set since creation; 1: stored thumbnails are shown
  // flipped vertically; 2: a thumbnail was set through its setter.
  std::int64_t version() const { return m_version; }
  void setVersion(std::int64_t version) { m_version = version; }
  // A digest of the plan the thumbnails (and the package's screenshots)
  // were drawn from; none when not known. Setting a thumbnail forgets it
  // until whoever set it says.
  const std::optional<std::uint64_t>& previewedPlan() const { return m_previewed_plan; }
  void setPreviewedPlan(std::optional<std::uint64_t> digest) { m_previewed_plan = digest; }

  std::string archiveClassName() const override { return "PlanMetaData"; }
  void encodeWithCoder(platform::KeyedEncoder& coder) const override;
  static std::shared_ptr<PlanMetaData> initWithCoder(platform::KeyedDecoder& coder);

  // The archive of a "plan.metadata" entry: the object under "data".
  static std::string archivedData(const std::shared_ptr<const PlanMetaData>& metadata);
  // Reads such an archive strictly (only this class, its pairs and plain
  // values); null with `error` when it can't be read.
  static std::shared_ptr<PlanMetaData> fromArchivedData(std::string_view bytes,
                                                        std::string* error = nullptr);

 private:
  // A thumbnail's JPEG as the archive writes it, made once: saving again
  // writes the very same bytes, and a thumbnail read back is never encoded
  // anew (each round would lose a little of the picture).
  struct Encoded {
    ImagePtr image;
    bool flipped = false;
    platform::SharedData jpeg;
  };
  platform::SharedData encodedThumbnail(bool is3D) const;

  mutable ImagePtr m_thumbnail2D;
  mutable ImagePtr m_thumbnail3D;
  // The archive's thumbnails as read, sharing its bytes, until replaced.
  platform::SharedData m_stored2D;
  platform::SharedData m_stored3D;
  bool m_stored_flipped = false;
  mutable Encoded m_encoded2D;
  mutable Encoded m_encoded3D;
  std::optional<MeasuredArray> m_measured_array;
  std::string m_comment;
  std::int64_t m_version = 0;
  std::optional<std::uint64_t> m_previewed_plan;
};
