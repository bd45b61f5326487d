#include <cstdio>
#include <cstring>

#include "App/Version.h"

int main(int argc, char** argv) {
  std::printf("tessary %s\n", app::kVersion);
  (void)argc;
  (void)argv;
  return 0;
}
