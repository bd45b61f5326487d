#pragma once
// Binary property lists assembled by hand, object by object, for inputs no
// writer would produce.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// "bplist00", the objects in order, a table of 2-byte offsets and the
// trailer; object references inside the objects are one byte.
inline std::string binaryPlist(const std::vector<std::string>& objects, std::uint64_t top = 0) {
  std::string out = "bplist00";
  std::vector<std::uint16_t> offsets;
  for (const std::string& object : objects) {
    offsets.push_back(static_cast<std::uint16_t>(out.size()));
    out += object;
  }
  const std::uint64_t table = out.size();
  for (std::uint16_t offset : offsets) {
    out.push_back(static_cast<char>(offset >> 8));
    out.push_back(static_cast<char>(offset & 0xff));
  }
  out.append(6, '\0');
  out.push_back(2);  // offset size
  out.push_back(1);  // reference size
  for (std::uint64_t v : {std::uint64_t{objects.size()}, top, table})
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
  return out;
}

// Objects for binaryPlist.
inline std::string asciiObject(const std::string& text) {
  return std::string(1, static_cast<char>(0x50 | text.size())) + text;  // up to 14 bytes
}
inline std::string utf16Object(const std::u16string& text) {
  std::string out(1, static_cast<char>(0x60 | text.size()));
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xff));
  }
  return out;
}
inline std::string dateObject(double seconds) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof seconds);
  __builtin_memcpy(&bits, &seconds, sizeof bits);
  std::string out(1, '\x33');
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((bits >> shift) & 0xff));
  return out;
}
// A dictionary of up to 14 entries: key references, then value references.
inline std::string dictObject(const std::vector<std::uint8_t>& keys,
                              const std::vector<std::uint8_t>& values) {
  std::string out(1, static_cast<char>(0xD0 | keys.size()));
  for (std::uint8_t k : keys) out.push_back(static_cast<char>(k));
  for (std::uint8_t v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace testsupport
