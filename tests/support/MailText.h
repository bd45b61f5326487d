#pragma once
// Parts of a mail the outbox holds: the message body (the first text part
// of the MIME message) and an attachment by its file name, base64 decoded.
#include <string>
#include <string_view>

namespace testsupport {

inline std::string decodeBase64(std::string_view encoded) {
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

// The content of the part (base64, as every part is written) whose
// headers `from` points into.
inline std::string partContent(std::string_view mime, std::size_t from) {
  const std::size_t start = mime.find("\r\n\r\n", from);
  if (start == std::string_view::npos) return {};
  const std::size_t end = mime.find("\r\n--", start);
  return decodeBase64(mime.substr(start + 4, end - start - 4));
}

inline std::string mailBodyText(std::string_view mime) {
  const std::size_t text = mime.find("Content-Type: text/");
  return text == std::string_view::npos ? std::string() : partContent(mime, text);
}

// Empty when the mail has no attachment of that name.
inline std::string mailAttachment(std::string_view mime, const std::string& fileName) {
  const std::size_t named = mime.find("name=\"" + fileName + "\"");
  return named == std::string_view::npos ? std::string() : partContent(mime, named);
}

}  // namespace testsupport
