/*
 * Scans text that is borrowed, not copied, through three pointers into the caller's buffer, which
 * must outlive the parser. Derived parsers call next_item to reach an item, match a keyword, then
 * read names, floats and ints. Each read skips leading blanks and leaves the cursor unmoved when
 * it fails. Warnings are capped, and each one carries the line number of the cursor.
 */
#include "Engine/pipeline/BaseParser.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vistra::pipeline {

namespace {

// Eight listed warnings at most, plus one closing note for all the rest.
constexpr std::size_t kMaxWarnings = 8;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_name_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Any mix of these characters is taken as one run; from_chars decides how much of it is a number.
bool is_number_char(char c) { return c == '-' || c == '.' || c == 'e' || (c >= '0' && c <= '9'); }
bool is_int_char(char c) { return c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

BaseParser::BaseParser(std::string_view text)
    : m_begin(text.data()), m_cursor(text.data()), m_end(text.data() + text.size()) {}

void BaseParser::skip_blanks() {
  while (m_cursor < m_end && is_blank(*m_cursor)) ++m_cursor;
}

// Skips whole blank lines; a lone '\r' not followed by '\n' counts as the start of an item.
bool BaseParser::next_item() {
  for (;;) {
    skip_blanks();
    if (m_cursor >= m_end) return false;
    if (*m_cursor == '\n') {
      ++m_cursor;
    } else if (*m_cursor == '\r' && m_cursor + 1 < m_end && m_cursor[1] == '\n') {
      m_cursor += 2;
    } else {
      return true;
    }
  }
}

// Stops on the line end without consuming it, so a following next_item steps over it.
void BaseParser::skip_to_line_end() {
  while (m_cursor < m_end) {
    if (*m_cursor == '\n') return;
    if (*m_cursor == '\r' && m_cursor + 1 < m_end && m_cursor[1] == '\n') return;
    ++m_cursor;
  }
}

// A plain prefix test: "v" at "vt 1 2" succeeds and leaves "t 1 2".
bool BaseParser::match(std::string_view keyword) {
  if (static_cast<std::size_t>(m_end - m_cursor) < keyword.size()) return false;
  if (std::memcmp(m_cursor, keyword.data(), keyword.size()) != 0) return false;
  m_cursor += keyword.size();
  return true;
}

bool BaseParser::read_name(std::string& out) {
  skip_blanks();
  const char* start = m_cursor;
  const char* p = start;
  while (p < m_end && !is_name_end(*p)) ++p;
  const auto length = static_cast<std::size_t>(p - start);
  if (length == 0) return false;
  // The cursor stays at the start of the name, so the warning's line is the name's own line.
  if (length > kMaxToken) {
    warn("name longer than 255 characters");
    return false;
  }
  out.assign(start, length);
  m_cursor = p;
  return true;
}

bool BaseParser::read_float(float& out) {
  skip_blanks();
  const char* start = m_cursor;
  const char* p = start;
  while (p < m_end && is_number_char(*p)) ++p;
  const auto length = static_cast<std::size_t>(p - start);
  if (length == 0) return false;
  if (length > kMaxToken) {
    warn("number longer than 255 characters");
    return false;
  }
  float value = 0.0f;
  // The cursor moves past the whole run even when from_chars stops early: "1-2" yields 1 and
  // consumes "-2" too.
  const auto result = std::from_chars(start, p, value);
  // from_chars leaves the value untouched when out of range, so strtof supplies ±infinity or zero.
  // Length is at most kMaxToken, so scratch holds the run and its terminator.
  if (result.ec == std::errc::result_out_of_range) {
    // strtof gives the infinities and zero that callers of the C conversion expect.
    char scratch[kMaxToken + 1];
    std::memcpy(scratch, start, length);
    scratch[length] = '\0';
    value = std::strtof(scratch, nullptr);
  } else if (result.ec != std::errc()) {
    // A run that is no number, such as "-" or "e", still succeeds and yields 0.
    value = 0.0f;
  }
  out = value;
  m_cursor = p;
  return true;
}

bool BaseParser::read_int(int& out) {
  skip_blanks();
  const char* start = m_cursor;
  const char* p = start;
  while (p < m_end && is_int_char(*p)) ++p;
  const auto length = static_cast<std::size_t>(p - start);
  if (length == 0) return false;
  if (length > kMaxToken) {
    warn("number longer than 255 characters");
    return false;
  }
  long long value = 0;
  const auto result = std::from_chars(start, p, value);
  if (result.ec == std::errc::result_out_of_range) {
    // The sign picks the limit, then the clamps below apply: "99999999999" gives INT_MAX and still
    // returns true.
    value = (*start == '-') ? LLONG_MIN : LLONG_MAX;
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  // Clamped values are never valid indices, so they are caught where used.
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  out = static_cast<int>(value);
  m_cursor = p;
  return true;
}

bool BaseParser::read_vec(float* out, int count) {
  // Stops at the first failed read; the entries before it are already written.
  for (int i = 0; i < count; ++i) {
    if (!read_float(out[i])) return false;
  }
  return true;
}

void BaseParser::warn(std::string_view text) {
  if (m_warnings.size() < kMaxWarnings) {
    m_warnings.push_back(std::string(text) + " at line " + std::to_string(line_number()));
  } else if (++m_dropped_warnings == 1) {
    m_warnings.push_back("further problems not listed");
  }
}

// Counts '\n' from the start of the text on every call; warn calls it only while the list has
// room.
int BaseParser::line_number() const {
  int line = 1;
  for (const char* p = m_begin; p < m_cursor && p < m_end; ++p) {
    if (*p == '\n') ++line;
  }
  return line;
}

}  // namespace vistra::pipeline
