// The developer tool that measures every catalogue object and writes the
// sizes into a copy of the catalogue database.
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Editor/Presentation/PresentationModel.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Vault.h"
#include "Platform/foundation/Paths.h"

namespace {

// The part after the last "/" or "\".
std::string file_name_of(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  // Cuts at either separator: "a/b\\c.db" gives "c.db". A path with no separator is returned
  // whole, and a trailing separator gives an empty name, which is refused below.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string size_text(const vault::HFurnishing& piece) {
  auto centimetres = [](float metres) {
    // Metres become whole centimetres, rounded to nearest. A width of 1.234 becomes 123.4 and then
    // "123", so a piece reads like "123x80x60" in width, height, depth order.
    return std::to_string(static_cast<long>(std::lround(metres * 100.0f)));
  };
  return centimetres(piece.width()) + "x" + centimetres(piece.height()) + "x" +
         centimetres(piece.depth());
}

}  // namespace

bool PresentationModel::build_database_info() {
  if (!m_object_collector) return false;
  const std::string name = file_name_of(m_catalogue_path);
  const std::filesystem::path folder =
      m_documents.empty() ? platform::paths::documentsDirectory() : m_documents;
  const std::filesystem::path copy = folder / name;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // An earlier copy is removed first, because copy_file with default options fails when the target
  // exists. Errors here are ignored, and copy_file sets the error code afresh.
  std::filesystem::remove(copy, error);
  // An empty name, "." or ".." would make the target the folder itself or its parent, so these are
  // refused before copying.
  if (name.empty() || name == "." || name == ".." ||
      !std::filesystem::copy_file(m_catalogue_path, copy, error) || error) {
    std::fprintf(stderr, "Can't copy database to document directory\n");
    return false;
  }

  sqlite3* database = nullptr;
  // Opened read-write without the create flag, so only the fresh copy can be updated. Passing the
  // handle to sqlite3_close even on failure releases whatever open left behind.
  if (sqlite3_open_v2(copy.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "Can't copy database to document directory\n");
    sqlite3_close(database);
    return false;
  }
  sqlite3_stmt* update = nullptr;
  // If prepare fails, update stays null. Every record then reports an update error, but the loop
  // still runs to the end.
  sqlite3_prepare_v2(database, "UPDATE t_object_3d SET aabb = ?1 WHERE object_3d_id = ?2", -1,
                     &update, nullptr);

  // Categories run from 0 through kLastCatalogueCategory inclusive.
  for (std::uint64_t category = 0; category <= Object3DCollector::kLastCatalogueCategory;
       ++category) {
    for (const auto& record : m_object_collector->category_items(category)) {
      if (record->is_template) continue;
      // Measured as a plain furnishing, on a copy: the catalogue keeps its
      // own records as they are.
      Object3DMetaData measured = *record;
      measured.is_opening = false;
      // The piece is added to the live vault at the origin with angle 0 only so its size is
      // computed. It is removed again below, whatever the write's outcome.
      vault::HFurnishing* piece = m_vault->add_furnishing(&measured, glm::vec3(0.0f), 0.0f);
      if (!piece) continue;
      const std::string text = size_text(*piece);
      bool written = false;
      if (update) {
        sqlite3_reset(update);
        // SQLITE_TRANSIENT makes SQLite take its own copy, since text dies at the end of each
        // iteration.
        sqlite3_bind_text(update, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, static_cast<sqlite3_int64>(record->id));
        written = sqlite3_step(update) == SQLITE_DONE;
      }
      if (!written)
        std::fprintf(stderr, "SQLite Database update error with object: %s\n",
                     record->name.c_str());
      m_vault->remove_furnishing(piece);
    }
  }
  sqlite3_finalize(update);
  sqlite3_close(database);
  // True even when some rows failed; only a missing collector, a failed copy or a failed open
  // return false.
  return true;
}
