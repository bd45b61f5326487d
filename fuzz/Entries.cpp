/*
 * Runs each kind of outside input through the application's own readers and, for what they accept,
 * writes it back out and reads it again, aborting through require when a promise fails. kTargets
 * maps each name to its entry, and find and targets are how the runners reach them. Entries that
 * need files share one scratch folder, which is created on first use and removed at exit, and each
 * entry empties its own subfolder first. Plan inputs share one process-wide PlanWorld whose
 * dispatcher stays registered in MagnetDispatcherSlot. The template entries point the standard
 * settings at an emptied file for every input.
 */
#include "fuzz/Entries.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Engine/pipeline/MtlParser.h"
#include "Engine/pipeline/ObjLoader.h"
#include "Engine/pipeline/ObjParser.h"
#include "Engine/pipeline/PvrFile.h"
#include "GeneratedInterface/Plan.pb.h"
#include "GeneratedInterface/Templates.pb.h"
#include "Library/FurnishingTemplate.h"
#include "Library/PlanMetaData.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/LandSurveyor.h"
#include "Platform/foundation/KeyedArchive.h"
#include "Platform/foundation/Localization.h"
#include "Platform/foundation/PropertyList.h"
#include "Platform/foundation/UserDefaults.h"
#include "Platform/image/Image.h"
#include "Platform/settings/UserDefaultManager.h"
#include "Serialization/Codec.h"

namespace fuzzing {
namespace {

namespace fs = std::filesystem;

// A scratch folder for the inputs that live in files, gone at exit.
class Scratch {
 public:
  // The function-local static builds the folder on the first call and removes it when static
  // objects are destroyed at exit.
  static const fs::path& folder() {
    static Scratch scratch;
    return scratch.m_folder;
  }

 private:
  Scratch() {
    // mkdtemp replaces the trailing six X characters in place, so the pattern is kept in a
    // writable string rather than a literal.
    std::string pattern = (fs::temp_directory_path() / "tessary-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    m_folder = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    // The error_code overload reports failure instead of throwing, so removal during exit cannot
    // throw.
    fs::remove_all(m_folder, ignored);
  }
  fs::path m_folder;
};

// A fresh, empty folder for one input.
fs::path freshFolder(const char* name) {
  // Removing before creating means files left by an earlier input under the same name never reach
  // this one.
  const fs::path folder = Scratch::folder() / name;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  return folder;
}

void writeFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A small catalogue: furniture, a door and a window.
void fillCatalogue(Object3DCollector& catalogue) {
  auto add = [&catalogue](std::uint64_t id, const char* name, const char* size, bool opening,
                          float height) {
    auto record = std::make_unique<Object3DMetaData>();
    record->id = id;
    record->name = name;
    record->size_text = size;
    record->is_opening = opening;
    record->height_from_ground = height;
    record->category = opening ? 4u : 0u;
    catalogue.add_record(std::move(record));
  };
  add(11, "Sofa", "200x80x90", false, 0.0f);
  add(12, "Table", "100x75x80", false, 0.0f);
  add(21, "Door", "90x200x10", true, 0.0f);
  add(22, "Window", "100x120x10", true, 0.9f);
}

// What a plan model needs around it, as the central object wires it, minus
// the scene: the magnet scene and its dispatcher.
struct PlanWorld {
  // The dispatcher is given its scene before it is published in the slot, and nothing here clears
  // the slot again; planWorld keeps this object alive until exit.
  PlanWorld() {
    dispatcher.set_magnet_scene(&magnets);
    MagnetDispatcherSlot::set(&dispatcher);
    fillCatalogue(catalogue);
  }
  MagnetScene magnets;
  MagnetDispatcher dispatcher;
  Object3DCollector catalogue;
};

PlanWorld& planWorld() {
  static PlanWorld world;
  return world;
}

// The standard settings in the scratch folder, emptied for each input.
fs::path freshStandardSettings() {
  // Each call empties the standard folder and points the standard defaults at a settings file
  // inside it, so nothing stored for an earlier input is seen.
  const fs::path file = freshFolder("standard") / "settings.plist";
  platform::UserDefaults::standard().setFile(file);
  return file;
}

// The names here are what find matches; most equal the function name, but "strings" runs
// stringsTable.
constexpr Target kTargets[] = {
    {"plan_data", planData},       {"plan_metadata", planMetadata},
    {"keyed_archive", keyedArchive}, {"binary_plist", binaryPlist},
    {"templates", templates},      {"template_previews", templatePreviews},
    {"settings", settings},        {"obj", obj},
    {"mtl", mtl},                  {"pvr", pvr},
    {"png", png},                  {"jpeg", jpeg},
    {"strings", stringsTable},
};

}  // namespace

std::span<const Target> targets() { return kTargets; }

// A linear search over the table; an unknown name gives null, on which the libFuzzer main aborts.
Entry find(std::string_view name) {
  for (const Target& target : kTargets)
    if (name == target.name) return target.run;
  return nullptr;
}

void require(bool holds, const char* promise) {
  if (holds) return;
  // The message goes to stderr before abort, so the broken promise is named next to the crash the
  // fuzzer records.
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

void planData(std::string_view bytes) {
  PlanWorld& world = planWorld();
  protocol::Plan plan;
  // The result of parse is not examined, so load runs on whatever the message holds afterwards.
  serialization::parse(plan, bytes.data(), bytes.size());
  vault::LandSurveyor first;
  first.load(plan, world.catalogue);
  protocol::Plan saved;
  first.save(saved);
  protocol::Plan reread;
  // The Partial protobuf calls skip the required-field check, so this tests only that the saved
  // bytes parse back.
  require(reread.ParsePartialFromString(saved.SerializePartialAsString()),
          "a saved plan reads back");
  // A second surveyor loads the reread message; only wall and room counts are compared, not
  // positions.
  vault::LandSurveyor second;
  second.load(reread, world.catalogue);
  require(second.walls().size() == first.walls().size(),
          "a saved plan loads with the walls it was saved with");
  require(second.room_count() == first.room_count(),
          "a saved plan loads with the rooms it was saved with");

  // The save writes the rooms into plan.metadata too, which must read back.
  MeasuredArray rooms;
  // Each name and area pair becomes one measured entry, so the reread list's length must equal
  // room_count.
  for (const auto& [name, area] : first.room_summaries())
    rooms.push_back(std::make_shared<MeasuredPair>(name, area));
  // The first two arguments are null and the last is empty, so only the rooms travel through
  // archivedData and fromArchivedData.
  auto metadata = std::make_shared<PlanMetaData>(nullptr, nullptr, std::move(rooms), "");
  const auto reread_metadata = PlanMetaData::fromArchivedData(PlanMetaData::archivedData(metadata));
  require(reread_metadata && reread_metadata->measuredArray() &&
              reread_metadata->measuredArray()->size() == first.room_count(),
          "the rooms of a loaded plan are written into metadata that reads back");
}

void planMetadata(std::string_view bytes) {
  auto metadata = PlanMetaData::fromArchivedData(bytes);
  // A refused input returns quietly; what was accepted must survive one write and reread, checked
  // as non-null rather than as equal.
  if (!metadata) return;
  const std::string written = PlanMetaData::archivedData(metadata);
  require(!written.empty(), "metadata read is written again");
  require(PlanMetaData::fromArchivedData(written) != nullptr, "written metadata reads back");
}

void keyedArchive(std::string_view bytes) {
  auto value = platform::KeyedUnarchiver::unarchivedObject(bytes, platform::kFoundationClasses);
  if (!value) return;
  const std::string written = platform::KeyedArchiver::archivedData(*value);
  require(!written.empty(), "an archive read is written again");
  require(platform::KeyedUnarchiver::unarchivedObject(written, platform::kFoundationClasses)
              .has_value(),
          "a written archive reads back");
}

void binaryPlist(std::string_view bytes) {
  auto value = platform::fromBinaryPlist(bytes);
  if (!value) return;
  const std::string written = platform::toBinaryPlist(*value);
  require(!written.empty(), "a property list read is written again");
  require(platform::fromBinaryPlist(written).has_value(), "a written property list reads back");
}

void templates(std::string_view bytes) {
  // The bytes become the furnishing templates setting in the emptied standard file before any
  // store loads.
  freshStandardSettings();
  UserDefaultManager::sharedInstance().setObject(platform::Data{std::string(bytes)},
                                                 settings::kFurnishingTemplates);
  std::size_t count = 0;
  {
    Object3DCollector catalogue;
    fillCatalogue(catalogue);
    FurnishingTemplate store;
    store.load_templates(catalogue);
    require(store.is_loaded(), "templates load whatever the setting holds");
    count = static_cast<std::size_t>(store.templates()->hfurnishingstemplates_size());
    store.save_templates();
  }
  Object3DCollector catalogue;
  fillCatalogue(catalogue);
  FurnishingTemplate again;
  again.load_templates(catalogue);
  require(static_cast<std::size_t>(again.templates()->hfurnishingstemplates_size()) == count,
          "saved templates read back");
}

void templatePreviews(std::string_view bytes) {
  freshStandardSettings();
  UserDefaultManager::sharedInstance().setObject(platform::Data{std::string(bytes)},
                                                 settings::kFurnishingTemplatesPreview);
  Object3DCollector catalogue;
  fillCatalogue(catalogue);
  FurnishingTemplate store;
  store.load_templates(catalogue);
  // Previews are asked for five ids, -1 through 3, one of them negative, whatever the setting
  // holds.
  for (std::int64_t id = -1; id < 4; ++id) store.template_preview(id);
  store.save_templates();
}

void settings(std::string_view bytes) {
  // This uses its own folder, not the standard one, and opens its own UserDefaults on the file
  // holding the raw bytes.
  const fs::path file = freshFolder("settings") / "settings.plist";
  writeFile(file, bytes);
  {
    platform::UserDefaults defaults(file);
    defaults.setObject("YES", "fuzz");
    // synchronize must succeed even on damaged input; the scope closes these defaults before the
    // file is opened again.
    require(defaults.synchronize(), "settings read are written again");
  }
  platform::UserDefaults again(file);
  const auto value = again.stringForKey("fuzz");
  require(value && *value == "YES", "written settings read back");
}

void obj(std::string_view bytes) {
  vistra::pipeline::ObjParser parser(bytes);
  vistra::pipeline::ObjGeometry geometry;
  std::string error;
  // On refusal the only promise is that no partial vertex list is left behind.
  if (!vistra::pipeline::make_obj_geometry(parser, geometry, error)) {
    require(geometry.vertices.empty(), "a refused model holds no vertices");
    return;
  }
  for (std::uint16_t index : geometry.indices)
    require(index < geometry.vertices.size(), "indices point at vertices");
  for (const auto& submesh : geometry.submeshes)
    require(submesh.first_index + submesh.index_count <= geometry.indices.size(),
            "submeshes lie inside the index list");
}

void mtl(std::string_view bytes) {
  vistra::pipeline::MtlParser parser(bytes);
  // Material names are the only thing checked, bounded at 255 bytes.
  for (const auto& material : parser.get_materials())
    require(material.name.size() <= 255, "material names are bounded");
}

void pvr(std::string_view bytes) {
  vistra::pipeline::PvrFile file;
  if (!vistra::pipeline::parse_pvr(bytes, file)) return;
  // Nothing here overflows: size is compared with the room left after offset instead of adding the
  // two; with 100 bytes, offset 90 and size 20 fail, since 20 > 10.
  for (const auto& level : file.m_levels)
    require(level.m_offset <= bytes.size() && level.m_size <= bytes.size() - level.m_offset,
            "texture levels lie inside the file");
}

void png(std::string_view bytes) {
  // A null result is a refusal and passes; any image returned must report itself valid.
  auto image = platform::decodePng(std::string(bytes));
  require(!image || image->valid(), "a decoded PNG is a whole image");
}

void jpeg(std::string_view bytes) {
  auto image = platform::decodeJpeg(std::string(bytes));
  require(!image || image->valid(), "a decoded JPEG is a whole image");
}

// The parse result is discarded; only the absence of a crash or hang is tested.
void stringsTable(std::string_view bytes) { platform::parseStringsFile(bytes); }

}  // namespace fuzzing
