#pragma once
// 64-bit FNV-1a, fed in pieces: a cheap digest that any one changed byte
// changes (not for secrets).
#include <cstdint>
#include <string_view>

namespace platform {

class Fnv1a {
 public:
  void add(std::string_view bytes) {
    for (const unsigned char c : bytes) {
      m_value ^= c;
      m_value *= 0x100000001b3ull;
    }
  }
  std::uint64_t value() const { return m_value; }

 private:
  std::uint64_t m_value = 0xcbf29ce484222325ull;
};

inline std::uint64_t fnv1a(std::string_view bytes) {
  Fnv1a hash;
  hash.add(bytes);
  return hash.value();
}

}  // namespace platform
