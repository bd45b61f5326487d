/*
 * Decodes UTF-8 into UTF-16 units for label text, replacing malformed sequences and noncharacters
 * with U+FFFD, and builds a label from UTF-8 by storing its converted text.
 */
#include "Scene/Annotations/Annotation.h"

#include "Platform/text/FontFace.h"

namespace annotation {

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes: four bytes give at most two units.
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    char32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b < 0xF5) {
      len = b < 0xE0 ? 2 : (b < 0xF0 ? 3 : 4);
      // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
      // four. For C3 A9: v = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
      char32_t v = b & (0x7F >> len);
      // A sequence cut off by the end of the input is malformed.
      bool ok = i + len <= n;
      for (std::size_t k = 1; ok && k < len; ++k) {
        ok = (p[i + k] & 0xC0) == 0x80;
        v = (v << 6) | (p[i + k] & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are malformed.
      const char32_t minimum = len == 2 ? 0x80 : (len == 3 ? 0x800 : 0x10000);
      if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        // A noncharacter shows as U+FFFD, as everywhere text is drawn.
        c = platform::text::isNoncharacter(v) ? 0xFFFD : v;
      } else {
        // Only the lead byte is consumed, so the bytes after it are decoded afresh.
        len = 1;
      }
    }
    i += len;
    // For U+1F600: c becomes 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c > 0xFFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

Label::Label(std::string_view utf8, const glm::mat4& placement, const glm::vec4& colour, std::uint8_t layer)
    : Annotation(Kind::label, layer), m_text(utf8_to_utf16(utf8)), m_colour(colour), m_placement(placement) {}

}  // namespace annotation
