#pragma once
// Shared scanner of the line-oriented text formats the engine reads (OBJ and
// MTL): items separated by spaces and tabs, "\n" or "\r\n" line ends, "#"
// comments, keywords matched by their leading characters.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vistra::pipeline {

class BaseParser {
 public:
  // Names and numbers are at most this many characters long; a longer one
  // does not match, so the item it belongs to is not applied.
  static constexpr std::size_t kMaxToken = 255;

  BaseParser(const BaseParser&) = delete;
  BaseParser& operator=(const BaseParser&) = delete;
  virtual ~BaseParser() = default;

  // Problems met while parsing (skipped items, where parsing stopped), at most
  // a handful: damaged files must not flood the log.
  const std::vector<std::string>& get_warnings() const { return m_warnings; }

 protected:
  explicit BaseParser(std::string_view text);

  bool at_end() const { return m_cursor >= m_end; }
  // Spaces, tabs and line ends before the next item; false at the end of text.
  bool next_item();
  void skip_blanks();
  void skip_to_line_end();
  // Consumes `keyword` when the text continues with it.
  bool match(std::string_view keyword);
  // A run up to the next space, tab, CR, LF or the end; false when empty or
  // longer than kMaxToken.
  bool read_name(std::string& out);
  // A run of '-', '.', 'e' and digits, converted as strtod would.
  bool read_float(float& out);
  // A run of digits and '-', converted as strtol would (0 when it does not
  // start a number; false when empty, too long or out of int range).
  bool read_int(int& out);
  bool read_vec(float* out, int count);

  // Records "<text> at line <n>" while the list has room.
  void warn(std::string_view text);
  int line_number() const;

  const char* m_begin;
  const char* m_cursor;
  const char* m_end;

 private:
  std::vector<std::string> m_warnings;
  std::size_t m_dropped_warnings = 0;
};

}  // namespace vistra::pipeline
