// Looks at the application's folders of the user who runs the tests, found
// as the program would find them from this environment (the one ctest was
// started in):
//   user_folders_check snapshot FILE   writes what is there now to FILE
//   user_folders_check compare FILE    fails when anything was created,
//                                      changed or removed since
// Only the application's own folders: the user may well be at work in the
// rest of their home meanwhile.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Platform/foundation/Paths.h"

namespace {

namespace fs = std::filesystem;
namespace paths = platform::paths;

using Listing = std::map<std::string, std::string>;  // path -> what it is

std::vector<fs::path> folders() {
  return {paths::settingsDirectory(), paths::dataHome() / "tessary", paths::logsDirectory(),
          paths::cachesDirectory()};
}

// Kind, size, times and inode: a file written again, replaced or touched
// reads differently even within the same second.
std::string describe(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "absent";
  std::ostringstream out;
  const char kind = S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'o';
  out << kind << " mode " << std::oct << (st.st_mode & 07777) << std::dec << " size " << st.st_size << " inode "
      << st.st_ino << " modified " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " changed "
      << st.st_ctim.tv_sec << "." << st.st_ctim.tv_nsec;
  if (kind == 'l') {
    std::error_code ec;
    out << " to " << fs::read_symlink(path, ec).string();
  }
  return out.str();
}

Listing look() {
  Listing listing;
  for (const fs::path& folder : folders()) {
    listing[folder.string()] = describe(folder);
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) listing[it->path().string()] = describe(it->path());
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      listing[folder.string() + " (listing)"] = "unreadable: " + ec.message();
  }
  return listing;
}

// One entry a line; a line feed or backslash in a name is escaped.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[i + 1] == 'n' ? '\n' : text[i + 1];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

int snapshot(const fs::path& file) {
  const Listing listing = look();
  std::ofstream out(file, std::ios::trunc);
  for (const auto& [path, what] : listing) out << what << '\t' << escape(path) << '\n';
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  for (const fs::path& folder : folders()) std::printf("looked at %s\n", folder.c_str());
  return 0;
}

int compare(const fs::path& file) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "no snapshot in %s: the look before the tests did not run\n", file.c_str());
    return 1;
  }
  Listing before;
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) before[unescape(line.substr(tab + 1))] = line.substr(0, tab);
  }
  Listing after = look();
  int differences = 0;
  for (const auto& [path, was] : before) {
    const auto now = after.find(path);
    const std::string is = now == after.end() ? "absent" : now->second;
    if (is != was) {
      std::printf("%s: %s\n  before: %s\n  after:  %s\n", path.c_str(),
                  was == "absent" ? "created" : is == "absent" ? "removed" : "changed", was.c_str(), is.c_str());
      ++differences;
    }
    if (now != after.end()) after.erase(now);
  }
  for (const auto& [path, is] : after) {
    std::printf("%s: created\n  after: %s\n", path.c_str(), is.c_str());
    ++differences;
  }
  if (differences == 0) {
    for (const fs::path& folder : folders()) std::printf("untouched: %s\n", folder.c_str());
    return 0;
  }
  std::printf("%d entries of the user's folders changed while the tests ran (so would a copy of the program "
              "running meanwhile)\n",
              differences);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "snapshot") return snapshot(argv[2]);
  if (mode == "compare") return compare(argv[2]);
  std::fprintf(stderr, "usage: %s snapshot|compare FILE\n", argv[0]);
  return 2;
}
