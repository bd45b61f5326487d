/*
 * Converts between numbers and text with "." as the decimal mark, using std::from_chars and
 * std::to_chars, which ignore the locale. A strict parser and lenient converters share
 * leadingDouble, which returns the leading number and how many characters it used.
 */
#include "Platform/foundation/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimFront(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Leading number of `s`; `used` is how many characters it took.
double leadingDouble(std::string_view s, std::size_t& used) {
  used = 0;
  bool negative = false;
  std::size_t start = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    start = 1;
  }
  double value = 0;
  const char* first = s.data() + start;
  // The sign was taken off above because from_chars rejects a leading "+". "general" accepts both
  // fixed and exponent forms, as well as "inf" and "nan".
  const auto result = std::from_chars(first, s.data() + s.size(), value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument || result.ptr == first) return 0;
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small: keep the sign and the magnitude's direction.
    std::string_view digits(first, static_cast<std::size_t>(result.ptr - first));
    // An exponent followed by "-" means underflow. "1e-400" becomes 0 and "1e400" becomes
    // infinity, and the sign is applied afterwards.
    const bool tiny = digits.find_first_of("eE") != std::string_view::npos &&
                      digits.find('-', digits.find_first_of("eE")) != std::string_view::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  used = static_cast<std::size_t>(result.ptr - s.data());
  return negative ? -value : value;
}

}  // namespace

std::string formatFixed(double value, int decimals) {
  // to_chars would not give these exact spellings, so they are written out here.
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  // Room for the roughly 309 integer digits of the largest double plus decimals. When decimals
  // push the text past the buffer, to_chars fails and the result is empty.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    decimals < 0 ? 0 : decimals);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

std::string formatShortest(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

std::optional<double> parseDouble(std::string_view text) {
  text = trimFront(text);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  const double value = leadingDouble(text, used);
  // The number must use every character, so "1.5x" is rejected. Infinity and NaN are rejected too,
  // but an underflowing "1e-400" passes as 0.
  if (used != text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

double doubleValue(std::string_view text) {
  std::size_t used = 0;
  return leadingDouble(trimFront(text), used);
}

std::int64_t integerValue(std::string_view text) {
  text = trimFront(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // No digits at all, as in "abc" or "-", gives 0. Trailing text after the digits is ignored, so
  // "+12abc" gives 12.
  if (result.ptr == text.data()) return 0;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Values out of range saturate. "-9223372036854775808" has magnitude 2^63, which is above kMax,
  // so it takes the min branch and still yields the exact value.
  if (result.ec == std::errc::result_out_of_range || magnitude > kMax) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  const auto v = static_cast<std::int64_t>(magnitude);
  return negative ? -v : v;
}

bool boolValue(std::string_view text) {
  text = trimFront(text);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  while (!text.empty() && text[0] == '0') text.remove_prefix(1);
  if (text.empty()) return false;
  const char c = text[0];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace platform
