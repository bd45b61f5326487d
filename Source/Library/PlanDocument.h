#pragma once
// The document of one plan: a "<name>.tsy" package folder holding exactly
// "plan.data" (the plan message), "plan.metadata" (a keyed archive of its
// PlanMetaData) and the two full-size JPEG screenshots. Everything is read
// lazily from the contents the last open left in memory.
//
// An entry that did not change since it was read or last encoded is saved
// as the very same bytes: the plan's, the screenshots' (a JPEG decoded and
// encoded again loses a little each time) and the thumbnails'.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Library/PlanMetaData.h"
#include "Platform/document/Document.h"

namespace protocol {
class Plan;
}

namespace vault {
class PlanBytes;
}

class PlanDocument : public platform::Document {
 public:
  static constexpr std::string_view kExtension = "tsy";
  static constexpr std::string_view kMimeType = "application/tsy";
  static constexpr std::string_view kPlanEntry = "plan.data";
  static constexpr std::string_view kMetadataEntry = "plan.metadata";
  static constexpr std::string_view kScreenshot2DEntry = "plan.screenshot2D";
  static constexpr std::string_view kScreenshot3DEntry = "plan.screenshot3D";

  using PlanBytesPtr = std::shared_ptr<const vault::PlanBytes>;

  explicit PlanDocument(std::filesystem::path fileURL);
  ~PlanDocument() override;

  // folder / "<name>.tsy", or nullopt when the name would leave the folder
  // or can't be a file name.
  static std::optional<std::filesystem::path> packageURL(const std::filesystem::path& folder,
                                                         std::string_view name);

  // The plan, parsed on first use; the document keeps ownership. A new
  // document gets initPlan's plan. Null, with a console line, when the
  // package has no "plan.data": such a plan can't be loaded or saved. The
  // caller may change it: a save then encodes this message.
  protocol::Plan* getPlan();
  // The same, to read only: the plan's bytes stay what a save writes.
  const protocol::Plan* plan();
  void setPlan(std::unique_ptr<protocol::Plan> plan);
  // True once getPlan found "plan.data" damaged and kept only what it could
  // read: saving that plan over the package would lose the rest.
  bool planDamaged() const { return m_plan_damaged; }
  // A new plan: id 1, version 2, the document's name, "Empty project".
  void initPlan();
  // Parses "plan.data" on the document's queue (a plan about to be opened),
  // then runs `done` on the main thread; getPlan finds it parsed.
  void preparePlan(std::function<void()> done = {});
  // The plan's "plan.data" bytes, shared, for readers on any thread; null
  // without a plan.
  PlanBytesPtr planBytes();
  // The plan as the editing model saves it: `contents` are what Vault::save
  // writes of a message (as PlanInventory gives them), put under this
  // plan's own id, name and description; the bytes are those of that
  // message. The parsed plan goes, parsed again from them when asked for.
  // False, with nothing changed, when the document has no plan.
  bool setPlanContents(const vault::PlanBytes& contents);
  // Drops the parsed plan when only read since it was parsed (a loaded
  // plan lives in the model: held twice it costs twice); its bytes stay.
  void releasePlan();

  // Decoded or made on first use; never null. A package whose metadata is
  // missing or unreadable gets fresh metadata, which the next save writes.
  std::shared_ptr<PlanMetaData> metadata();
  void setMetadata(std::shared_ptr<PlanMetaData> metadata);

  // Full-size screenshots: as set, else from the package (null when its
  // entry is empty or unreadable), else the metadata's thumbnail when the
  // package has no such entry.
  ImagePtr screenShot2D();
  ImagePtr screenShot3D();
  // Keeps the image as the screenshot and a 171 x 125 copy as thumbnail.
  void setPreview2D(const ImagePtr& image);
  void setPreview3D(const ImagePtr& image);
  // A screenshot with what setPreview2D or setPreview3D makes of it (the
  // thumbnail and the JPEG entry), made on any thread: scaling and
  // encoding a large picture take long.
  struct Preview {
    ImagePtr shot;
    ImagePtr thumbnail;
    platform::FileWrapper::Ptr entry;
  };
  static Preview makePreview2D(const ImagePtr& image);
  static Preview makePreview3D(const ImagePtr& image);
  // Main thread: what setPreview2D or setPreview3D does, with it made.
  void setPreview(Preview preview, bool is3D);
  // The source's two screenshots, as its package holds them, for a copy of
  // its plan: saved as the very same bytes.
  void copyScreenshots(PlanDocument& source);

  // A digest of a plan's bytes, as the metadata records the plan its
  // previews were drawn from.
  static std::uint64_t planDigest(const vault::PlanBytes& bytes);
  // The screenshots and thumbnails show another plan than "plan.data": the
  // plan was written again and the run ended before they were (the
  // previews of an edit wait for the user to pause). A package that
  // records no plan for them is outdated once they were ever drawn; a new
  // package's pictures are those of the plan it was made with.
  bool previewsOutdated();

  // The package's creation date, read once; nullopt when it can't be read.
  std::optional<TimePoint> creationDate();
  // The file name without its extension.
  std::string name() const;

  const platform::FileWrapper::Ptr& fileWrapper() const { return m_file_wrapper; }
  void setFileWrapper(platform::FileWrapper::Ptr wrapper) {
    m_file_wrapper = std::move(wrapper);
    m_read_entries.clear();
  }

 protected:
  bool loadFromContents(const platform::FileWrapper::Ptr& contents, const std::string& typeName,
                        std::string& error) override;
  platform::FileWrapper::Ptr contentsForType(const std::string& typeName, std::string& error) override;
  // Only the metadata is read at open: listing a library needs no more. The
  // plan and the screenshots are read when first asked for. Only these four
  // entries count against the reading bounds.
  platform::FileWrapper::ReadLimits readLimits() const override;
  // The metadata and its 2D thumbnail, which a library's grid shows at once,
  // are decoded on the queue.
  std::shared_ptr<void> prepareContents(const platform::FileWrapper& contents) const override;
  void adoptPreparedContents(std::shared_ptr<void> prepared) override;

 private:
  struct ParsedPlan;
  // The archive of `object` under "data" as a regular-file entry, made when
  // written.
  static void encodeObject(const platform::ArchiveValue& object, platform::FileWrapper::Entries& wrappers,
                           std::string_view preferredFilename);
  // "plan.data" parsed: the message, repaired when damaged.
  static std::shared_ptr<ParsedPlan> parsePlan(std::string_view bytes, const std::string& name);
  void adoptPlan(ParsedPlan& parsed);
  // A regular-file entry of the package, read now from the package's current
  // place when the open deferred it; null when missing or unreadable.
  platform::FileWrapper::Ptr entry(std::string_view name);
  ImagePtr readScreenshot(std::string_view entryName, bool is3D);
  // The entry a save writes for a screenshot.
  platform::FileWrapper::Ptr screenshotEntry(bool is3D);
  // id, name, description and the fields this version doesn't know, of the
  // plan as it is now; null without a plan.
  const protocol::Plan* planHeader();

  std::unique_ptr<protocol::Plan> m_plan;
  // m_plan was handed out to be changed, or given: a save encodes it.
  bool m_plan_given = false;
  // What a save writes for the plan when not m_plan_given: the package's
  // entry as read, or the model's contents.
  PlanBytesPtr m_plan_bytes;
  std::unique_ptr<protocol::Plan> m_plan_header;
  bool m_plan_damaged = false;
  platform::FileWrapper::Ptr m_file_wrapper;
  // Deferred entries as read since the last open.
  std::map<std::string, platform::FileWrapper::Ptr, std::less<>> m_read_entries;
  std::shared_ptr<PlanMetaData> m_metadata;
  ImagePtr m_screen_shot_2d;
  ImagePtr m_screen_shot_3d;
  // The entries of the screenshots held, once read or encoded.
  platform::FileWrapper::Ptr m_screen_shot_entry_2d;
  platform::FileWrapper::Ptr m_screen_shot_entry_3d;
  std::optional<TimePoint> m_creation_date;
};
