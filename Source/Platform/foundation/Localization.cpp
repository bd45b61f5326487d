/*
 * Turns bundle ".strings" files into lookup tables and picks the order of localisations to search.
 * Raw file bytes go through toUtf8, which handles byte-order marks, and then through
 * StringsParser. The language order comes from environment variables via preferredLanguages and
 * preferredLocalizations. Localizer::setLanguages lists the bundle's ".lproj" folders, ranks them
 * and clears the table cache. localizedString then walks that order and loads each
 * "<localization>/<table>" lazily through tableFor. m_mutex guards both m_order and m_tables, so
 * tableFor must only run while the lock is held.
 */
#include "Platform/foundation/Localization.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Utf8.h"

namespace platform {
namespace {

// UTF-16 with a byte-order mark to UTF-8; other text is taken as UTF-8.
std::string toUtf8(std::string_view text) {
  // A UTF-8 byte-order mark is simply dropped. UTF-16 code units are read in the byte order the
  // mark announces, starting after the two mark bytes.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    return std::string(text.substr(3));
  }
  const bool le = text.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  const bool be = text.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  if (!le && !be) return std::string(text);
  std::string out;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    return le ? (byte(i) | (byte(i + 1) << 8)) : ((byte(i) << 8) | byte(i + 1));
  };
  // The i + 1 < size bound stops before an odd trailing byte, so that byte is ignored.
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    std::uint32_t cp = unit(i);
    // i + 3 < size ensures the whole low unit is present. When the next unit is not a low
    // surrogate, the high one is emitted alone and the next unit is read on the following pass.
    // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < text.size()) {
      const std::uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    appendUtf8(out, cp);
  }
  return out;
}

class StringsParser {
 public:
  explicit StringsParser(std::string_view text) : m_text(text) {}

  // Each entry is a token, an optional "= token", and a required ';'. A repeated key keeps its
  // last value because of insert_or_assign. Text holding only space or comments yields an empty
  // table. Any failing step returns nullopt with the message that step left in m_error.
  std::optional<StringsTable> parse(std::string* error) {
    StringsTable table;
    for (;;) {
      if (!skipSpaceAndComments()) return failed(error);
      if (atEnd()) break;
      std::string key, value;
      if (!token(key)) return failed(error);
      if (!skipSpaceAndComments()) return failed(error);
      if (peek() == '=') {
        ++m_pos;
        if (!skipSpaceAndComments()) return failed(error);
        if (!token(value)) return failed(error);
        if (!skipSpaceAndComments()) return failed(error);
      } else {
        value = key;  // "key"; alone maps the key to itself
      }
      if (peek() != ';') {
        m_error = "expected ';'";
        return failed(error);
      }
      ++m_pos;
      table.insert_or_assign(std::move(key), std::move(value));
    }
    return table;
  }

 private:
  bool atEnd() const { return m_pos >= m_text.size(); }
  char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

  // The line number counts the newlines before m_pos, plus one, so it points at the line where
  // parsing stopped.
  std::nullopt_t failed(std::string* error) const {
    if (error) {
      const auto line = 1 + std::count(m_text.begin(), m_text.begin() + std::min(m_pos, m_text.size()), '\n');
      *error = "line " + std::to_string(line) + ": " + m_error;
    }
    return std::nullopt;
  }

  bool skipSpaceAndComments() {
    while (!atEnd()) {
      const char c = m_text[m_pos];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++m_pos;
      } else if (m_text.compare(m_pos, 2, "//") == 0) {
        const auto end = m_text.find('\n', m_pos);
        m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
      } else if (m_text.compare(m_pos, 2, "/*") == 0) {
        const auto end = m_text.find("*/", m_pos + 2);
        if (end == std::string_view::npos) {
          m_error = "unterminated comment";
          return false;
        }
        m_pos = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  static bool isBareChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '+' || c == '/' ||
           c == ':' || c == '.' || c == '-';
  }

  // An unquoted token is a run of isBareChar characters, as in `greeting = hello.world;`. An empty
  // run is an error.
  bool token(std::string& out) {
    if (peek() == '"') return quoted(out);
    const auto start = m_pos;
    while (!atEnd() && isBareChar(m_text[m_pos])) ++m_pos;
    if (m_pos == start) {
      m_error = "expected a string";
      return false;
    }
    out.assign(m_text.substr(start, m_pos - start));
    return true;
  }

  // Reads exactly `digits` hex digits, in either case. For example, "00e9" accumulates 0, 0, 14,
  // 233.
  bool hex(std::size_t digits, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (atEnd() || !std::isxdigit(static_cast<unsigned char>(m_text[m_pos]))) {
        m_error = "bad \\U escape";
        return false;
      }
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(m_text[m_pos++])));
      value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return true;
  }

  // Bytes outside escapes are copied unchanged. A backslash at the end of the text, or a missing
  // closing quote, ends the loop with "unterminated string".
  bool quoted(std::string& out) {
    ++m_pos;  // opening quote
    out.clear();
    while (!atEnd()) {
      const char c = m_text[m_pos++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (atEnd()) break;
      const char e = m_text[m_pos++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'v': out.push_back('\v'); break;
        case 'U':
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex(4, cp)) return false;
          // A high surrogate takes the following \Uxxxx low one with it.
          if (cp >= 0xD800 && cp <= 0xDBFF && (m_text.compare(m_pos, 2, "\\U") == 0 || m_text.compare(m_pos, 2, "\\u") == 0)) {
            const auto save = m_pos;
            m_pos += 2;
            std::uint32_t low = 0;
            if (hex(4, low) && low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              m_pos = save;
            }
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          // An octal escape takes up to three digits and keeps only the low byte. For example,
          // \101 gives 65, and \777 (511) gives 0xFF.
          if (e >= '0' && e <= '7') {
            std::uint32_t v = static_cast<std::uint32_t>(e - '0');
            for (int i = 0; i < 2 && !atEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '7'; ++i) {
              v = v * 8 + static_cast<std::uint32_t>(m_text[m_pos++] - '0');
            }
            out.push_back(static_cast<char>(v & 0xFF));
          } else {
            out.push_back(e);  // \" \\ \' and any other character stand for themselves
          }
      }
    }
    m_error = "unterminated string";
    return false;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  std::string m_error;
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "fr_CA.UTF-8@euro" -> "fr-CA"; empty for "C", "POSIX" and nonsense.
std::string normalizeLanguage(std::string_view raw) {
  // The code is cut at the first '.' or '@', and '_' becomes '-'. Any other non-alphanumeric
  // character rejects the whole code, so "en_US" gives "en-US" and "zh Hans" gives "".
  auto cut = raw.find_first_of(".@");
  std::string_view code = raw.substr(0, cut);
  if (code.empty() || code == "C" || code == "POSIX") return {};
  std::string out;
  for (char c : code) {
    if (c == '_') c = '-';
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return {};
    out.push_back(c);
  }
  return out;
}

// Returns the lowercased part before the first '-' or '_', so "pt-BR" gives "pt". A code with no
// separator is returned whole.
std::string languagePart(std::string_view code) {
  return lower(code.substr(0, code.find_first_of("-_")));
}

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A variable that is set but empty is skipped just like an unset one.
std::string localeVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string v = envValue(name);
    if (!v.empty()) return v;
  }
  return {};
}

}  // namespace

std::optional<StringsTable> parseStringsFile(std::string_view text, std::string* error) {
  const std::string utf8 = toUtf8(text);
  return StringsParser(utf8).parse(error);
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> out;
  // Drops codes that normalizeLanguage rejects, along with duplicates, so each language appears
  // once, at its best position.
  auto add = [&out](std::string_view raw) {
    std::string code = normalizeLanguage(raw);
    if (!code.empty() && std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
  };
  const std::string list = envValue("LANGUAGE");
  std::size_t start = 0;
  // Splits on ':', so "fr:de" adds "fr" then "de". Empty pieces from "::" or a trailing ':' are
  // rejected by add. Once the last piece is read, start becomes size + 1 and the loop ends.
  while (start <= list.size() && !list.empty()) {
    auto end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    add(std::string_view(list).substr(start, end - start));
    start = end + 1;
  }
  // The locale variable ranks after every $LANGUAGE entry and is skipped if already listed.
  add(localeVariable({"LC_ALL", "LC_MESSAGES", "LANG"}));
  return out;
}

std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available,
                                                const std::vector<std::string>& preferred) {
  std::vector<std::string> out;
  auto add = [&out](const std::string& s) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  // Both sides are compared as lowercased normalised codes, so "fr_CA" matches "fr-ca".
  auto key = [](std::string_view code) { return lower(normalizeLanguage(code)); };
  for (const auto& want : preferred) {
    const std::string wanted = key(want);
    if (wanted.empty()) continue;
    const std::string language = languagePart(wanted);
    const std::string* match = nullptr;
    // The three passes are tried in turn: an exact match, then the bare language ("fr" for
    // "fr-CA"), then the first available entry in the same language, such as "fr-FR". In the first
    // two passes a later equal entry overwrites an earlier one.
    for (const auto& a : available) {
      if (key(a) == wanted) match = &a;
    }
    if (!match) {
      for (const auto& a : available) {
        if (key(a) == language) match = &a;
      }
    }
    if (!match) {
      for (const auto& a : available) {
        if (!match && languagePart(key(a)) == language) match = &a;
      }
    }
    if (match) add(*match);
  }
  // This fallback applies only when no preferred language matched at all.
  if (out.empty()) {
    auto en = std::find(available.begin(), available.end(), "en");
    if (en != available.end()) {
      out.push_back(*en);
    } else if (!available.empty()) {
      out.push_back(available.front());
    }
  }
  return out;
}

bool localeUsesMetricSystem() {
  // With no region the result is true. Otherwise the region is everything after the first dash, so
  // "en_US.UTF-8" gives "us" and false.
  const std::string code = normalizeLanguage(localeVariable({"LC_ALL", "LC_MEASUREMENT", "LANG"}));
  const auto dash = code.find('-');
  if (dash == std::string::npos) return true;
  const std::string region = lower(code.substr(dash + 1));
  return region != "us" && region != "lr" && region != "mm";
}

// Built once, on first use, from Bundle::main(). C++ makes that initialisation thread-safe.
Localizer& Localizer::main() {
  static Localizer localizer(Bundle::main());
  return localizer;
}

Localizer::Localizer(const Bundle& bundle, std::vector<std::string> languages) : m_bundle(bundle) {
  setLanguages(std::move(languages));
}

// The folder is listed before the lock is taken. The lock covers only replacing the order and
// clearing the cache, which keeps cached tables consistent with the new order.
void Localizer::setLanguages(std::vector<std::string> languages) {
  std::vector<std::string> available;
  std::error_code ec;
  for (const auto& name : files::listFolder(m_bundle.root(), ec)) {
    constexpr std::string_view kSuffix = ".lproj";
    // The length check excludes a folder named just ".lproj".
    if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) {
      available.push_back(name.substr(0, name.size() - kSuffix.size()));
    }
  }
  auto order = preferredLocalizations(available, languages);
  // "en" is appended as the last resort whenever the bundle has it, even if the user did not ask
  // for it.
  if (std::find(available.begin(), available.end(), "en") != available.end() &&
      std::find(order.begin(), order.end(), "en") == order.end()) {
    order.push_back("en");
  }
  std::lock_guard lock(m_mutex);
  m_order = std::move(order);
  m_tables.clear();
}

// Must be called with m_mutex held, since it fills m_tables. A missing or unparsable file caches
// an empty table, so each file is read and warned about at most once until setLanguages clears the
// cache. The returned reference stays valid until then, because map nodes do not move.
const StringsTable& Localizer::tableFor(const std::string& localization, std::string_view table) const {
  const std::string id = localization + "/" + std::string(table);
  if (auto it = m_tables.find(id); it != m_tables.end()) return it->second;
  StringsTable parsed;
  if (auto text = m_bundle.contentsOfResource(table, "strings", localization + ".lproj")) {
    std::string error;
    if (auto t = parseStringsFile(*text, &error)) {
      parsed = std::move(*t);
    } else {
      std::fprintf(stderr, "[WARNING] %s.lproj/%.*s.strings: %s\n", localization.c_str(),
                   static_cast<int>(table.size()), table.data(), error.c_str());
    }
  }
  return m_tables.emplace(id, std::move(parsed)).first->second;
}

// The lock is held for the whole walk, so concurrent callers load each table only once.
std::string Localizer::localizedString(std::string_view key, std::string_view value,
                                       std::string_view table) const {
  std::lock_guard lock(m_mutex);
  for (const auto& localization : m_order) {
    // An empty table name falls back to "Localizable".
    const auto& strings = tableFor(localization, table.empty() ? "Localizable" : table);
    if (auto it = strings.find(key); it != strings.end()) return it->second;
  }
  return std::string(value.empty() ? key : value);
}

std::string localizedString(std::string_view key, std::string_view value) {
  return Localizer::main().localizedString(key, value);
}

}  // namespace platform
