#pragma once
// The application bundle: where read-only resources (catalogue, models,
// textures, shaders, strings) are found.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Bundle {
 public:
  // The process-wide bundle. Its root is, in order: $TESSARY_RESOURCES,
  // "Resources" next to the executable (or one folder up), the source tree's
  // Resources folder when built from a checkout.
  static Bundle& main();

  explicit Bundle(std::filesystem::path root, std::string identifier = "com.tessary.tessary");

  const std::filesystem::path& root() const { return m_root; }
  void setRoot(std::filesystem::path root) { m_root = std::move(root); }
  const std::string& identifier() const { return m_identifier; }

  // Path of "<directory>/<name>.<type>" under the root, only when the file
  // exists. Doubled slashes in any part ("Data//Objects//") resolve the same
  // as single ones; a name that climbs out of the bundle ("..") is refused.
  std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                       std::string_view type = {},
                                                       std::string_view directory = {}) const;

  // Whole file of a resource, or nullopt when it is missing or unreadable.
  std::optional<std::string> contentsOfResource(std::string_view name, std::string_view type = {},
                                                std::string_view directory = {}) const;

 private:
  std::filesystem::path m_root;
  std::string m_identifier;
};

}  // namespace platform
