#pragma once
// A throw-away bundle of model files for the loader tests: the main bundle
// points at a temp folder while the object lives.
#include <filesystem>
#include <string>

#include "Platform/foundation/Bundle.h"
#include "support/TempDir.h"

namespace enginetest {

class ModelTestBundle {
 public:
  ModelTestBundle() : m_previous(platform::Bundle::main().root()) {
    platform::Bundle::main().setRoot(m_dir.path());
  }
  ~ModelTestBundle() { platform::Bundle::main().setRoot(m_previous); }
  ModelTestBundle(const ModelTestBundle&) = delete;
  ModelTestBundle& operator=(const ModelTestBundle&) = delete;

  void add(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = m_dir / relative;
    std::filesystem::create_directories(path.parent_path());
    testsupport::writeFile(path, bytes);
  }
  const std::filesystem::path& root() const { return m_dir.path(); }

 private:
  testsupport::TempDir m_dir;
  std::filesystem::path m_previous;
};

// An axis-aligned cube from -h to h with outward normals, twelve triangles
// of the given material, vertex numbers starting after `first`.
inline std::string cube_obj(float h, const std::string& material, int first = 0) {
  std::string text = "usemtl " + material + "\n";
  const float s[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                         {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
  for (const auto& p : s) {
    text += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
  }
  // Faces as corner lists with the normal of each side.
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  const char* normals[6] = {"0 0 -1", "0 0 1", "0 -1 0", "0 1 0", "-1 0 0", "1 0 0"};
  const int normal_base = first / 8 * 6;
  for (int f = 0; f < 6; ++f) {
    text += std::string("vn ") + normals[f] + "\n";
    auto corner = [&](int k) {
      return std::to_string(first + faces[f][k] + 1) + "//" + std::to_string(normal_base + f + 1);
    };
    text += "f " + corner(0) + " " + corner(1) + " " + corner(2) + "\n";
    text += "f " + corner(0) + " " + corner(2) + " " + corner(3) + "\n";
  }
  return text;
}

}  // namespace enginetest
