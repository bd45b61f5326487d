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
  // Why the command line was refused; empty when it was understood.
  std::string error;
};

Options parseOptions(const std::vector<std::string>& arguments);
// What --help prints.
std::string usage(const std::string& program);

}  // namespace app
