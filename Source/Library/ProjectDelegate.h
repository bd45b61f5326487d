#pragma once
// How the application delegate, the help pages and the storage choice reach
// the projects screen.
#include <filesystem>

class ProjectDelegate {
 public:
  virtual ~ProjectDelegate() = default;
  // The application became active with the first launch done (or the help
  // pages were left): settle the storage and list the library.
  virtual void preStartLoading() = 0;
  // Another application handed over a shared plan; imported once loading ends.
  virtual void setImportPlan(const std::filesystem::path& url) = 0;
};
