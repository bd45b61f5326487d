// One libFuzzer program per entry; TESSARY_FUZZ_ENTRY names it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/Entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzing::Entry entry = fuzzing::find(TESSARY_FUZZ_ENTRY);
  if (!entry) std::abort();
  entry(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
