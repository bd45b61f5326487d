#include "Library/PlanDocument.h"

#include <iostream>
#include <utility>

#include "GeneratedInterface/Plan.pb.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/services/CrashLogger.h"
#include "Serialization/Codec.h"

namespace {

using platform::FileWrapper;

constexpr const char* kEmptyDescription = "Empty project";
constexpr int kPlanId = 1;
constexpr int kPlanVersion = 2;

void logMissingEntry(std::string_view entry) {
  std::cerr << "Unexpected error: Couldn't find " << entry << " in file wrapper!\n";
}

ImagePtr thumbnailSized(const ImagePtr& image) {
  if (!image) return nullptr;
  platform::Image small =
      platform::scaled(*image, PlanMetaData::kThumbnail2DWidth, PlanMetaData::kThumbnail2DHeight);
  return small.valid() ? std::make_shared<const platform::Image>(std::move(small)) : nullptr;
}

std::string jpegOf(const ImagePtr& image) {
  if (!image || !image->valid()) return {};
  return platform::encodeJpeg(*image, 1.0f);
}

}  // namespace

PlanDocument::PlanDocument(std::filesystem::path fileURL) : Document(std::move(fileURL)) {}

PlanDocument::~PlanDocument() = default;

std::optional<std::filesystem::path> PlanDocument::packageURL(const std::filesystem::path& folder,
                                                              std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string file(name);
  file += '.';
  file += kExtension;
  return platform::childPath(folder, file);
}

std::string PlanDocument::name() const { return fileURL().stem().string(); }

const FileWrapper* PlanDocument::entry(std::string_view name) {
  if (!m_file_wrapper) return nullptr;
  const FileWrapper* found = m_file_wrapper->entry(name);
  if (!found || !found->isRegularFile()) return nullptr;
  if (!found->isDeferred()) return found;
  auto read = m_read_entries.find(name);
  if (read == m_read_entries.end()) {
    std::error_code ec;
    FileWrapper::Ptr contents;
    if (auto path = platform::childPath(fileURL(), name)) contents = FileWrapper::read(*path, ec);
    if (contents && !contents->isRegularFile()) contents = nullptr;
    if (!contents)
      CrashLogger::instance().log("%s of %s is unreadable: %s", std::string(name).c_str(),
                                  fileURL().string().c_str(), ec.message().c_str());
    read = m_read_entries.emplace(std::string(name), std::move(contents)).first;
  }
  return read->second.get();
}

FileWrapper::ReadLimits PlanDocument::readLimits() const {
  FileWrapper::ReadLimits limits;
  limits.readAtOnce = std::vector<std::string>{std::string(kMetadataEntry)};
  limits.onlyEntries = {std::string(kPlanEntry), std::string(kMetadataEntry),
                        std::string(kScreenshot2DEntry), std::string(kScreenshot3DEntry)};
  return limits;
}

std::shared_ptr<void> PlanDocument::prepareContents(const FileWrapper& contents) const {
  const FileWrapper* archive = contents.entry(kMetadataEntry);
  if (!archive || !archive->isRegularFile() || archive->isDeferred()) return nullptr;
  // Unreadable metadata is left to metadata(), which reports it.
  auto metadata = PlanMetaData::fromArchivedData(archive->regularFileContents());
  if (metadata) metadata->prepareThumbnail2D();
  return metadata;
}

void PlanDocument::adoptPreparedContents(std::shared_ptr<void> prepared) {
  m_metadata = std::static_pointer_cast<PlanMetaData>(std::move(prepared));
}

// ---- plan ------------------------------------------------------------------------

protocol::Plan* PlanDocument::getPlan() {
  if (m_plan) return m_plan.get();
  if (!m_file_wrapper) {
    initPlan();
    return m_plan.get();
  }
  const FileWrapper* data = entry(kPlanEntry);
  if (!data) {
    logMissingEntry(kPlanEntry);
    return nullptr;
  }
  auto plan = std::make_unique<protocol::Plan>();
  if (!serialization::parse(*plan, data->regularFileContents())) {
    // Keep what was read, and give it what a plan can't be saved without.
    if (!plan->has_id()) plan->set_id(kPlanId);
    if (!plan->has_version()) plan->set_version(kPlanVersion);
    if (!plan->has_name()) plan->set_name(name());
    if (!plan->has_description()) plan->set_description(kEmptyDescription);
    CrashLogger::instance().log("plan.data of %s is damaged: kept what could be read",
                                fileURL().string().c_str());
    m_plan_damaged = true;
  }
  m_plan = std::move(plan);
  return m_plan.get();
}

void PlanDocument::setPlan(std::unique_ptr<protocol::Plan> plan) {
  m_plan = std::move(plan);
  m_plan_damaged = false;
}

void PlanDocument::initPlan() {
  auto plan = std::make_unique<protocol::Plan>();
  plan->set_id(kPlanId);
  plan->set_version(kPlanVersion);
  plan->set_name(name());
  plan->set_description(kEmptyDescription);
  m_plan = std::move(plan);
}

// ---- metadata --------------------------------------------------------------------

std::shared_ptr<PlanMetaData> PlanDocument::metadata() {
  if (m_metadata) return m_metadata;
  if (!m_file_wrapper) {
    m_metadata = std::make_shared<PlanMetaData>();
    return m_metadata;
  }
  const FileWrapper* archive = entry(kMetadataEntry);
  if (!archive) {
    // Fresh metadata, so that edits to it are saved rather than dropped.
    logMissingEntry(kMetadataEntry);
    m_metadata = std::make_shared<PlanMetaData>();
    return m_metadata;
  }
  std::string error;
  m_metadata = PlanMetaData::fromArchivedData(archive->regularFileContents(), &error);
  if (!m_metadata) {
    CrashLogger::instance().log("plan.metadata of %s is unreadable (%s): default metadata used",
                                fileURL().string().c_str(), error.c_str());
    m_metadata = std::make_shared<PlanMetaData>();
  }
  return m_metadata;
}

void PlanDocument::setMetadata(std::shared_ptr<PlanMetaData> metadata) { m_metadata = std::move(metadata); }

// ---- screenshots -----------------------------------------------------------------

ImagePtr PlanDocument::readScreenshot(std::string_view entryName, bool is3D) {
  if (!m_file_wrapper) return nullptr;
  if (m_file_wrapper->entry(entryName)) {
    const FileWrapper* data = entry(entryName);
    if (!data || data->regularFileContents().empty()) return nullptr;
    auto image = platform::decodeImage(data->regularFileContents());
    return image ? std::make_shared<const platform::Image>(std::move(*image)) : nullptr;
  }
  return is3D ? metadata()->thumbnail3D() : metadata()->thumbnail2D();
}

ImagePtr PlanDocument::screenShot2D() {
  if (!m_screen_shot_2d) m_screen_shot_2d = readScreenshot(kScreenshot2DEntry, false);
  return m_screen_shot_2d;
}

ImagePtr PlanDocument::screenShot3D() {
  if (!m_screen_shot_3d) m_screen_shot_3d = readScreenshot(kScreenshot3DEntry, true);
  return m_screen_shot_3d;
}

void PlanDocument::setPreview2D(const ImagePtr& image) {
  m_screen_shot_2d = image;
  metadata()->setThumbnail2D(thumbnailSized(image));
}

void PlanDocument::setPreview3D(const ImagePtr& image) {
  m_screen_shot_3d = image;
  metadata()->setThumbnail3D(thumbnailSized(image));
}

std::optional<PlanDocument::TimePoint> PlanDocument::creationDate() {
  if (!m_creation_date) m_creation_date = platform::files::creationDate(fileURL());
  return m_creation_date;
}

// ---- reading and writing ---------------------------------------------------------

bool PlanDocument::loadFromContents(const FileWrapper::Ptr& contents, const std::string& /*typeName*/,
                                    std::string& error) {
  if (!contents || !contents->isDirectory()) {
    error = fileURL().string() + " is not a plan package";
    return false;
  }
  m_plan.reset();
  m_plan_damaged = false;
  m_metadata.reset();
  m_read_entries.clear();
  m_file_wrapper = contents;
  return true;
}

void PlanDocument::encodeObject(const platform::ArchiveValue& object, FileWrapper::Entries& wrappers,
                                std::string_view preferredFilename) {
  platform::KeyedArchiver archiver;
  archiver.encodeObject(object, "data");
  wrappers.emplace_back(std::string(preferredFilename), FileWrapper::regularFile(archiver.finishEncoding()));
}

FileWrapper::Ptr PlanDocument::contentsForType(const std::string& /*typeName*/, std::string& error) {
  // Checked first: without a plan nothing is written, so the package on disk
  // keeps whatever it has.
  protocol::Plan* plan = getPlan();
  if (!plan) {
    error = fileURL().string() + " has no plan to save";
    return nullptr;
  }
  FileWrapper::Entries entries;
  encodeObject(metadata(), entries, kMetadataEntry);
  entries.emplace_back(std::string(kScreenshot2DEntry), FileWrapper::regularFile(jpegOf(screenShot2D())));
  entries.emplace_back(std::string(kScreenshot3DEntry), FileWrapper::regularFile(jpegOf(screenShot3D())));
  // The plan goes in place last: a save cut short keeps the previous plan.
  entries.emplace_back(std::string(kPlanEntry), FileWrapper::regularFile(serialization::serialize(*plan)));
  return FileWrapper::directory(std::move(entries));
}
