/*
 * Process-wide contents numbers and byte sizes of vertex layouts for the hal records.
 */
#include "Engine/hal/Records.h"

#include <atomic>

namespace vistra::hal {

std::uint64_t next_contents() {
  // Atomic, so numbers stay unique across threads; the first is 1, never the 0 that fresh records
  // hold.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

int attribute_component_size(int type) {
  switch (type & 0xF) {
    case k_attribute_float: return 4;
    case k_attribute_half: return 2;
    case k_attribute_byte:
    case k_attribute_unsigned_byte:
    case k_attribute_unsigned_byte_normalised: return 1;
    default: return 0;
  }
}

std::size_t vertex_stride(const AttributeDesc* attributes, int count) {
  std::size_t stride = 0;
  // Example: 3 floats then 4 unsigned bytes make 12 + 4 = 16 bytes; unknown types add 0.
  for (int i = 0; attributes && i < count; ++i) {
    stride += static_cast<std::size_t>(attributes[i].m_count) *
              static_cast<std::size_t>(attribute_component_size(attributes[i].m_type));
  }
  return stride;
}

}  // namespace vistra::hal
