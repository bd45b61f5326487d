#include <cstdio>
#include <cstring>

#include "App/Version.h"
#include "Model/History/PlanHistory.h"

int main(int argc, char** argv) {
  PlanHistory::instance().set_short_version(app::kVersion);
  std::printf("tessary %s\n", app::kVersion);
  (void)argc;
  (void)argv;
  return 0;
}
