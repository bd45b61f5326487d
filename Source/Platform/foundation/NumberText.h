#pragma once
// Numbers as text, always with "." as the decimal mark whatever the process
// locale (a German locale must not turn "0.38" into 0).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// printf("%.*f", decimals, value) in the C locale.
std::string formatFixed(double value, int decimals);
// Shortest text that reads back as the same double.
std::string formatShortest(double value);

// The whole text (surrounding blanks allowed) as a number, else nullopt.
std::optional<double> parseDouble(std::string_view text);

// The platform's lenient string conversions: the leading number of the text
// (after blanks), 0 when there is none.
double doubleValue(std::string_view text);
std::int64_t integerValue(std::string_view text);
// True for a leading "Y", "y", "T", "t" or a non-zero digit (after blanks, a
// sign and leading zeros), as in "YES", "true", "1".
bool boolValue(std::string_view text);

}  // namespace platform
