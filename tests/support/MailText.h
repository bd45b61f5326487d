#pragma once
// The message body of a mail the outbox holds: the first text part of the
// MIME message, its base64 decoded.
#include <string>
#include <string_view>

namespace testsupport {

inline std::string mailBodyText(std::string_view mime) {
  const std::string_view kPart = "Content-Transfer-Encoding: base64\r\n\r\n";
  const std::size_t text = mime.find("Content-Type: text/");
  if (text == std::string_view::npos) return {};
  const std::size_t start = mime.find(kPart, text);
  if (start == std::string_view::npos) return {};
  const std::size_t end = mime.find("\r\n--", start);
  const std::string_view encoded = mime.substr(start + kPart.size(), end - start - kPart.size());
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : encoded) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else continue;  // line breaks and padding
    bits = (bits << 6) | unsigned(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace testsupport
