#pragma once
// UTF-8 checks and repair for text that came from outside (files, settings)
// and must stay well-formed wherever it is written again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Length of the well-formed UTF-8 sequence starting at `i` (1 for ASCII), 0
// when none starts there: overlong forms, surrogates and values past
// U+10FFFF are not well-formed.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

// The text with every byte that starts no well-formed sequence replaced by
// U+FFFD.
std::string repairedUtf8(std::string_view text);

// Appends a code point; surrogates and values past U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace platform
