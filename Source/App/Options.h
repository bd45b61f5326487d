#pragma once
// The command line of the application.
#include <string>
#include <vector>

namespace app {

struct Options {
  bool help = false;
  bool version = false;
  // The phone layout (568 x 320 points) instead of the tablet's (1024 x 768).
  bool phone = false;
  // A plan handed over on the command line: a .tsy package or a shared
  // plan (the zip of one); imported into the library once it is listed.
  std::string planFile;
  // Why the command line was refused; empty when it was understood.
  std::string error;
};

Options parseOptions(const std::vector<std::string>& arguments);
// What --help prints.
std::string usage(const std::string& program);

}  // namespace app
