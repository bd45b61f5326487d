/*
 * Keeps one plan package in memory and reads its entries lazily from the FileWrapper the last load
 * left, deferred entries being read once and cached until the next load. The plan is held as up to
 * three things kept in step: the parsed message m_plan, the bytes m_plan_bytes, and a header copy
 * m_plan_header; m_plan_given marks that the message, not the bytes, is what a save writes, and
 * each setter resets the others to match. Screenshots keep their package entry beside the decoded
 * image, so unchanged pictures are saved as the same bytes. contentsForType builds the save as a
 * directory of entries whose bytes are produced when the writer asks for them.
 */
#include "Library/PlanDocument.h"

#include <iostream>
#include <utility>

#include "GeneratedInterface/Plan.pb.h"
#include "Model/Persistence/PlanBytes.h"
#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Fnv1a.h"
#include "Platform/foundation/RunLoop.h"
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

std::string jpegOf(const ImagePtr& image) {
  if (!image || !image->valid()) return {};
  return platform::encodeJpeg(*image, 1.0f);
}

// Encoded when first written (on the writer's queue), then kept.
FileWrapper::Ptr jpegEntry(ImagePtr image) {
  return FileWrapper::regularFile([image = std::move(image)] { return jpegOf(image); });
}

// An entry's bytes as plan bytes, sharing them.
PlanDocument::PlanBytesPtr bytesOf(const FileWrapper::Ptr& entry) {
  vault::PlanBytes::Builder builder;
  // The aliasing constructor points at the entry's string while sharing ownership of the entry, so
  // the bytes are not copied and live as long as either holder.
  builder.append(std::shared_ptr<const std::string>(entry, &entry->regularFileContents()));
  return std::make_shared<const vault::PlanBytes>(builder.finish());
}

PlanDocument::PlanBytesPtr bytesOf(std::string bytes) {
  return std::make_shared<const vault::PlanBytes>(std::move(bytes));
}

// The plan's version field as a message writes it (field 2, varint 2).
const std::string& versionField() {
  // Built once from a message holding only the version, so setPlanContents can recognise the
  // contents' first piece by byte equality.
  static const std::string bytes = [] {
    protocol::Plan plan;
    plan.set_version(kPlanVersion);
    return plan.SerializePartialAsString();
  }();
  return bytes;
}

}  // namespace

PlanDocument::PlanDocument(std::filesystem::path fileURL) : Document(std::move(fileURL)) {}

PlanDocument::~PlanDocument() = default;

std::optional<std::filesystem::path> PlanDocument::packageURL(const std::filesystem::path& folder,
                                                              std::string_view name) {
  // An empty name gives nullopt; any other rejection comes from childPath.
  if (name.empty()) return std::nullopt;
  std::string file(name);
  file += '.';
  file += kExtension;
  return platform::childPath(folder, file);
}

// stem drops only the last extension: "Kitchen.tsy" gives "Kitchen".
std::string PlanDocument::name() const { return fileURL().stem().string(); }

FileWrapper::Ptr PlanDocument::entry(std::string_view name) {
  if (!m_file_wrapper) return nullptr;
  FileWrapper::Ptr found = m_file_wrapper->child(name);
  if (!found || !found->isRegularFile()) return nullptr;
  // Entries read at open are returned as they are; deferred ones are read from disk under the
  // package's current path, then served from m_read_entries.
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
    // A failed read is cached as null too, so it is tried and logged only once until
    // loadFromContents or setFileWrapper clears the map.
    read = m_read_entries.emplace(std::string(name), std::move(contents)).first;
  }
  return read->second;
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
  // A deferred metadata entry is not decoded here; metadata() reads it later through entry().
  if (!archive || !archive->isRegularFile() || archive->isDeferred()) return nullptr;
  // Unreadable metadata is left to metadata(), which reports it.
  auto metadata = PlanMetaData::fromArchivedData(archive->regularFileContents());
  // Decoding the thumbnail here keeps that work on the queue rather than the main thread.
  if (metadata) metadata->prepareThumbnail2D();
  return metadata;
}

void PlanDocument::adoptPreparedContents(std::shared_ptr<void> prepared) {
  // A null result clears any metadata, so metadata() decodes or makes it on first use.
  m_metadata = std::static_pointer_cast<PlanMetaData>(std::move(prepared));
}

// ---- plan ------------------------------------------------------------------------

struct PlanDocument::ParsedPlan {
  std::unique_ptr<protocol::Plan> plan;
  bool damaged = false;
  // The entry the plan came from, when read from the package.
  FileWrapper::Ptr entry;
};

std::shared_ptr<PlanDocument::ParsedPlan> PlanDocument::parsePlan(std::string_view bytes, const std::string& name) {
  auto parsed = std::make_shared<ParsedPlan>();
  parsed->plan = std::make_unique<protocol::Plan>();
  protocol::Plan& plan = *parsed->plan;
  if (!serialization::parse(plan, bytes.data(), bytes.size())) {
    // Keep what was read, and give it what a plan can't be saved without.
    if (!plan.has_id()) plan.set_id(kPlanId);
    if (!plan.has_version()) plan.set_version(kPlanVersion);
    if (!plan.has_name()) plan.set_name(name);
    if (!plan.has_description()) plan.set_description(kEmptyDescription);
    parsed->damaged = true;
  }
  return parsed;
}

void PlanDocument::adoptPlan(ParsedPlan& parsed) {
  // Moves the message out of `parsed`, which cannot be adopted a second time.
  m_plan = std::move(parsed.plan);
  m_plan_damaged = parsed.damaged;
  if (parsed.damaged) {
    CrashLogger::instance().log("plan.data of %s is damaged: kept what could be read",
                                fileURL().string().c_str());
    // What a save writes is the message as repaired.
    m_plan_given = true;
    m_plan_bytes.reset();
  } else {
    m_plan_given = false;
    // Only a plan read from a package entry sets its bytes here; a parse of m_plan_bytes leaves
    // the entry null and the bytes as they were.
    if (parsed.entry) m_plan_bytes = bytesOf(parsed.entry);
  }
}

const protocol::Plan* PlanDocument::plan() {
  if (m_plan) return m_plan.get();
  if (m_plan_bytes) {
    auto parsed = parsePlan(m_plan_bytes->str(), name());
    // Saved before adoptPlan, which drops the bytes when the parse found damage; an undamaged
    // parse keeps them as what a save writes.
    PlanBytesPtr bytes = m_plan_bytes;
    adoptPlan(*parsed);
    if (!m_plan_damaged) m_plan_bytes = std::move(bytes);
    return m_plan.get();
  }
  // A document without package contents gets a new plan.
  if (!m_file_wrapper) {
    initPlan();
    return m_plan.get();
  }
  FileWrapper::Ptr data = entry(kPlanEntry);
  // A missing entry is not cached, so every call logs again.
  if (!data) {
    logMissingEntry(kPlanEntry);
    return nullptr;
  }
  auto parsed = parsePlan(data->regularFileContents(), name());
  parsed->entry = std::move(data);
  adoptPlan(*parsed);
  return m_plan.get();
}

protocol::Plan* PlanDocument::getPlan() {
  if (!plan()) return nullptr;
  // The caller may change it: its bytes are no longer what a save writes.
  m_plan_given = true;
  m_plan_bytes.reset();
  return m_plan.get();
}

void PlanDocument::setPlan(std::unique_ptr<protocol::Plan> plan) {
  m_plan = std::move(plan);
  // A null plan clears m_plan_given, so plan() later reads the package's entry again.
  m_plan_given = m_plan != nullptr;
  m_plan_bytes.reset();
  m_plan_damaged = false;
}

void PlanDocument::initPlan() {
  auto plan = std::make_unique<protocol::Plan>();
  plan->set_id(kPlanId);
  plan->set_version(kPlanVersion);
  plan->set_name(name());
  plan->set_description(kEmptyDescription);
  setPlan(std::move(plan));
}

void PlanDocument::preparePlan(std::function<void()> done) {
  // Reads only when plan() would otherwise have to parse an unread "plan.data"; in every other
  // case `done` is still run, posted to the main queue so it never runs before this returns.
  const bool wanted = !m_plan && !m_plan_bytes && m_file_wrapper && m_file_wrapper->entry(kPlanEntry) &&
                      !m_read_entries.count(kPlanEntry);
  auto path = platform::childPath(fileURL(), kPlanEntry);
  if (!wanted || !path) {
    platform::MainQueue::post([done = std::move(done)] {
      if (done) done();
    });
    return;
  }
  // The contents at the time of the call, compared on completion so that a load or setFileWrapper
  // in between discards the result.
  const FileWrapper::Ptr contents = m_file_wrapper;
  performOnQueue(
      [path = *path, name = name()]() -> std::shared_ptr<void> {
        std::error_code ec;
        FileWrapper::Ptr data = FileWrapper::read(path, ec);
        // An unreadable or non-file entry gives null; the completion then takes nothing and plan()
        // reads it later through entry().
        if (!data || !data->isRegularFile()) return nullptr;
        auto parsed = parsePlan(data->regularFileContents(), name);
        parsed->entry = std::move(data);
        return parsed;
      },
      [this, contents, done = std::move(done)](std::shared_ptr<void> result) {
        auto parsed = std::static_pointer_cast<ParsedPlan>(std::move(result));
        // Taken only when nothing was read or set meanwhile.
        if (parsed && contents == m_file_wrapper && !m_plan && !m_plan_bytes && !m_read_entries.count(kPlanEntry)) {
          // Records the entry as read, so entry() and a second preparePlan do not read it again.
          m_read_entries.emplace(std::string(kPlanEntry), parsed->entry);
          adoptPlan(*parsed);
        }
        if (done) done();
      });
}

PlanDocument::PlanBytesPtr PlanDocument::planBytes() {
  // In order: bytes already held, the raw entry when the plan was never parsed, else the message
  // serialised afresh each call, as it may have changed.
  if (m_plan_bytes) return m_plan_bytes;
  if (!m_plan && m_file_wrapper) {
    // Not parsed: the entry as it is.
    if (FileWrapper::Ptr data = entry(kPlanEntry)) return m_plan_bytes = bytesOf(data);
    // A package without "plan.data" gives null, without the console line plan() writes.
    return nullptr;
  }
  const protocol::Plan* message = plan();
  return message ? bytesOf(serialization::serialize(*message)) : nullptr;
}

const protocol::Plan* PlanDocument::planHeader() {
  // m_plan_header outlives releasePlan, so it answers once the parsed plan is gone; plan() is
  // called only when neither is held.
  if (!m_plan && !m_plan_header && !plan()) return nullptr;
  // Rebuilt on each call while the plan is parsed, so it follows changes made through getPlan.
  if (m_plan) {
    auto header = std::make_unique<protocol::Plan>();
    header->set_id(m_plan->id());
    header->set_version(m_plan->version());
    header->set_name(m_plan->name());
    header->set_description(m_plan->description());
    header->mutable_unknown_fields()->MergeFrom(m_plan->unknown_fields());
    m_plan_header = std::move(header);
  }
  return m_plan_header.get();
}

bool PlanDocument::setPlanContents(const vault::PlanBytes& contents) {
  const protocol::Plan* header = planHeader();
  if (!header) return false;
  // The fields in the order a message writes them: id, version (the first
  // of the contents), name and description, the contents' others, then
  // what this version doesn't know.
  auto piece = [](std::string bytes) { return std::make_shared<const std::string>(std::move(bytes)); };
  // Three single-purpose messages, each serialised into its own piece.
  protocol::Plan id, names, unknown;
  id.set_id(header->id());
  names.set_name(header->name());
  names.set_description(header->description());
  unknown.mutable_unknown_fields()->MergeFrom(header->unknown_fields());
  const vault::PlanBytes::Piece namesPiece = piece(names.SerializePartialAsString());
  vault::PlanBytes::Builder builder;
  builder.append(piece(id.SerializePartialAsString()));
  bool first = true;
  contents.for_each_piece([&](const vault::PlanBytes::Piece& part) {
    if (first) {
      first = false;
      // When the first piece is exactly the version field, it goes right after the id and the
      // names follow it; otherwise the names go after the id and that piece follows them.
      const bool version = part && *part == versionField();
      if (version) builder.append(part);
      builder.append(namesPiece);
      if (version) return;
    }
    builder.append(part);
  });
  // Empty contents give only the id and the names.
  if (first) builder.append(namesPiece);
  if (std::string rest = unknown.SerializePartialAsString(); !rest.empty()) builder.append(piece(std::move(rest)));
  m_plan_bytes = std::make_shared<const vault::PlanBytes>(builder.finish());
  // The parsed plan goes; m_plan_header stays and still holds the id, name and description just
  // written.
  m_plan.reset();
  m_plan_given = false;
  m_plan_damaged = false;
  return true;
}

void PlanDocument::releasePlan() {
  // Drops only a plan that was merely read and has bytes a save can write; the header is taken
  // first so setPlanContents still has its id, name and description.
  if (!m_plan || m_plan_given || !m_plan_bytes) return;
  planHeader();
  m_plan.reset();
}

// ---- metadata --------------------------------------------------------------------

std::shared_ptr<PlanMetaData> PlanDocument::metadata() {
  if (m_metadata) return m_metadata;
  // A document without package contents gets fresh metadata.
  if (!m_file_wrapper) {
    m_metadata = std::make_shared<PlanMetaData>();
    return m_metadata;
  }
  FileWrapper::Ptr archive = entry(kMetadataEntry);
  if (!archive) {
    // Fresh metadata, so that edits to it are saved rather than dropped.
    logMissingEntry(kMetadataEntry);
    m_metadata = std::make_shared<PlanMetaData>();
    return m_metadata;
  }
  std::string error;
  m_metadata = PlanMetaData::fromArchivedData(archive->regularFileContents(), &error);
  // Unreadable metadata is replaced by fresh metadata, which the next save writes over the
  // package's.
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
  FileWrapper::Ptr& held = is3D ? m_screen_shot_entry_3d : m_screen_shot_entry_2d;
  if (!held) {
    if (!m_file_wrapper) return nullptr;
    // Without such an entry the metadata's thumbnail stands in; no entry is held, so
    // screenshotEntry later encodes a JPEG of it.
    if (!m_file_wrapper->entry(entryName)) return is3D ? metadata()->thumbnail3D() : metadata()->thumbnail2D();
    // Written back as read while this picture is the screenshot.
    held = entry(entryName);
    if (!held) return nullptr;
  }
  const std::string& bytes = held->regularFileContents();
  // An empty entry gives no image, though the entry stays held.
  if (bytes.empty()) return nullptr;
  auto image = platform::decodeImage(bytes);
  return image ? std::make_shared<const platform::Image>(std::move(*image)) : nullptr;
}

ImagePtr PlanDocument::screenShot2D() {
  if (!m_screen_shot_2d) m_screen_shot_2d = readScreenshot(kScreenshot2DEntry, false);
  return m_screen_shot_2d;
}

ImagePtr PlanDocument::screenShot3D() {
  if (!m_screen_shot_3d) m_screen_shot_3d = readScreenshot(kScreenshot3DEntry, true);
  return m_screen_shot_3d;
}

FileWrapper::Ptr PlanDocument::screenshotEntry(bool is3D) {
  FileWrapper::Ptr& cached = is3D ? m_screen_shot_entry_3d : m_screen_shot_entry_2d;
  if (cached) return cached;
  const std::string_view name = is3D ? kScreenshot3DEntry : kScreenshot2DEntry;
  const ImagePtr& held = is3D ? m_screen_shot_3d : m_screen_shot_2d;
  // Never decoded: the package's bytes as they are.
  if (!held && m_file_wrapper && m_file_wrapper->entry(name)) {
    if (FileWrapper::Ptr data = entry(name)) return cached = data;
  }
  // Otherwise a JPEG encoded when written from the image, possibly a metadata thumbnail; with no
  // image jpegOf gives empty bytes.
  return cached = jpegEntry(is3D ? screenShot3D() : screenShot2D());
}

PlanDocument::Preview PlanDocument::makePreview2D(const ImagePtr& image) {
  // Shrunk to the 2D thumbnail's size, which the metadata's setter shrinks
  // to its own.
  Preview preview{image, PlanMetaData::thumbnail2DOf(PlanMetaData::thumbnail2DOf(image)), jpegEntry(image)};
  return preview;
}

PlanDocument::Preview PlanDocument::makePreview3D(const ImagePtr& image) {
  // Through the 2D thumbnail's size too.
  Preview preview{image, PlanMetaData::thumbnail3DOf(PlanMetaData::thumbnail2DOf(image)), jpegEntry(image)};
  return preview;
}

void PlanDocument::setPreview(Preview preview, bool is3D) {
  (is3D ? m_screen_shot_3d : m_screen_shot_2d) = std::move(preview.shot);
  (is3D ? m_screen_shot_entry_3d : m_screen_shot_entry_2d) = std::move(preview.entry);
  if (is3D) metadata()->setPreparedThumbnail3D(std::move(preview.thumbnail));
  else metadata()->setPreparedThumbnail2D(std::move(preview.thumbnail));
}

std::uint64_t PlanDocument::planDigest(const vault::PlanBytes& bytes) {
  platform::Fnv1a digest;
  bytes.for_each_piece([&](const vault::PlanBytes::Piece& piece) {
    // Null pieces add nothing to the digest.
    if (piece) digest.add(*piece);
  });
  return digest.value();
}

bool PlanDocument::previewsOutdated() {
  const std::shared_ptr<PlanMetaData> data = metadata();
  // With no recorded digest the answer rests on the metadata's version alone.
  if (!data->previewedPlan()) return data->version() != 0;
  const PlanBytesPtr bytes = planBytes();
  // A document with no plan bytes is never outdated.
  return bytes && planDigest(*bytes) != *data->previewedPlan();
}

void PlanDocument::copyScreenshots(PlanDocument& source) {
  // The source's cached entries, or its package bytes when never decoded, so the copy saves
  // identical bytes.
  m_screen_shot_entry_2d = source.screenshotEntry(false);
  m_screen_shot_entry_3d = source.screenshotEntry(true);
  m_screen_shot_2d = source.m_screen_shot_2d;
  m_screen_shot_3d = source.m_screen_shot_3d;
}

void PlanDocument::setPreview2D(const ImagePtr& image) { setPreview(makePreview2D(image), false); }

void PlanDocument::setPreview3D(const ImagePtr& image) { setPreview(makePreview3D(image), true); }

std::optional<PlanDocument::TimePoint> PlanDocument::creationDate() {
  // A failed read is not cached, so it is tried again on the next call.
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
  // Everything derived from the previous contents goes, so the new contents are read afresh on
  // demand.
  m_plan.reset();
  m_plan_given = false;
  m_plan_bytes.reset();
  m_plan_header.reset();
  m_plan_damaged = false;
  m_metadata.reset();
  m_read_entries.clear();
  // Screenshots in memory stay, with their entries; those never decoded
  // are read from the new contents.
  if (!m_screen_shot_2d) m_screen_shot_entry_2d.reset();
  if (!m_screen_shot_3d) m_screen_shot_entry_3d.reset();
  // m_read_entries was cleared above, so deferred entries are read again from the new contents.
  m_file_wrapper = contents;
  return true;
}

void PlanDocument::encodeObject(const platform::ArchiveValue& object, FileWrapper::Entries& wrappers,
                                std::string_view preferredFilename) {
  // Archived by the save's writer: the room list of a large plan takes long.
  wrappers.emplace_back(std::string(preferredFilename), FileWrapper::regularFile([object] {
                          platform::KeyedArchiver archiver;
                          archiver.encodeObject(object, "data");
                          return archiver.finishEncoding();
                        }));
}

FileWrapper::Ptr PlanDocument::contentsForType(const std::string& /*typeName*/, std::string& error) {
  // Checked first: without a plan nothing is written, so the package on disk
  // keeps whatever it has. A plan that may have changed is encoded now;
  // bytes are put together on the writer's queue.
  const PlanBytesPtr bytes = m_plan_given && m_plan ? bytesOf(serialization::serialize(*m_plan)) : planBytes();
  if (!bytes) {
    error = fileURL().string() + " has no plan to save";
    return nullptr;
  }
  FileWrapper::Ptr planEntry = FileWrapper::regularFile([bytes] { return bytes->str(); });
  // A new package's pictures, drawn or the fallback ones, are of the plan
  // it is made with.
  if (!m_file_wrapper && !metadata()->previewedPlan()) metadata()->setPreviewedPlan(planDigest(*bytes));
  FileWrapper::Entries entries;
  // A copy, which the writer archives while the screens may change this one
  // (it shares the pictures and the rooms, which never change).
  encodeObject(std::make_shared<const PlanMetaData>(*metadata()), entries, kMetadataEntry);
  // Entries from screenshotEntry, which reuse the package's or the held bytes whenever they exist.
  entries.emplace_back(std::string(kScreenshot2DEntry), screenshotEntry(false));
  entries.emplace_back(std::string(kScreenshot3DEntry), screenshotEntry(true));
  // The plan goes in place last: a save cut short keeps the previous plan.
  entries.emplace_back(std::string(kPlanEntry), std::move(planEntry));
  return FileWrapper::directory(std::move(entries));
}
