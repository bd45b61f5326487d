#pragma once
// Temporary folders as other runs of the program leave them: one whose run
// ended long ago, and one a copy running now still uses (it holds the
// folder's lock, as makeTemporaryFolder does; a lock taken through another
// open of the folder stands for another process's).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

namespace testsupport {

// A folder last changed an hour ago, with one file in it.
inline void makeOldFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "left";
  ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

// An old folder a running copy holds while this lives.
class HeldFolder {
 public:
  explicit HeldFolder(const std::filesystem::path& folder) {
    makeOldFolder(folder);
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0) ::flock(m_fd, LOCK_SH);
  }
  ~HeldFolder() {
    if (m_fd >= 0) ::close(m_fd);
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace testsupport
