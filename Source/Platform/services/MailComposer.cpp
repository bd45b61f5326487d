/*
 * Builds mail drafts as MIME text and writes them as .eml files into an outbox folder, and records
 * social posts as JSON lines with their JPEG images saved beside them. mimeText relies on the
 * base64, encoded-word and file-name-parameter helpers. MailComposer::write wraps it in an atomic
 * file write and remembers the path, so later writes replace the same file. One mutex guards the
 * process-wide overrides (the mail account answer, the outbox and social folders, and per-service
 * availability) and also serialises appends to the posts journal.
 */
#include "Platform/services/MailComposer.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>

#include "Platform/foundation/FileManager.h"
#include "Platform/foundation/Paths.h"

namespace platform::services {

namespace {

// Guards every g_ value below and the journal append in SocialComposer::post. It is not recursive,
// so code that already holds it must read the g_ values directly.
std::mutex g_mutex;
// When this holds a value, canSendMail returns it without touching the disk.
std::optional<bool> g_mail_account;
std::optional<std::filesystem::path> g_outbox;
std::optional<std::filesystem::path> g_social;
// Maps a service name to whether it is offered; a service absent from the map counts as offered.
std::map<std::string, bool> g_unavailable;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 in lines of 76 characters, each ended by CRLF.
std::string base64Lines(std::string_view data) {
  std::string out;
  std::size_t column = 0;
  // Each pass turns three input bytes into four characters. Past the end, byte() reads 0 and the
  // missing positions become '='. For "M" (0x4d), n is 0x4d0000, giving "TQ==". Every 19 groups
  // fill one 76-character line.
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const auto byte = [&](std::size_t k) { return k < data.size() ? static_cast<unsigned char>(data[k]) : 0u; };
    const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < data.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kBase64[n & 63] : '=';
    if ((column += 4) >= 76) {
      out += "\r\n";
      column = 0;
    }
  }
  // A last, shorter line still gets its CRLF; empty input yields an empty string.
  if (column) out += "\r\n";
  return out;
}

bool isPlainAscii(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes outside printable ASCII, plus the quote and the backslash, make the text not plain, so
    // such a value is encoded rather than written raw or quoted.
    if (b >= 0x7f || b < 0x20 || c == '"' || c == '\\') return false;
  }
  return true;
}

// A header value: as it is when plain, else an RFC 2047 encoded word.
std::string headerText(std::string_view text) {
  if (isPlainAscii(text)) return std::string(text);
  std::string encoded = base64Lines(text);
  // An encoded word must be one unbroken token, so the line breaks that base64Lines adds are
  // stripped.
  std::erase(encoded, '\r');
  std::erase(encoded, '\n');
  return "=?UTF-8?B?" + encoded + "?=";
}

// A file name parameter: quoted when plain, else RFC 2231 percent-encoded.
std::string nameParameter(const char* key, std::string_view name) {
  if (isPlainAscii(name)) return std::string(key) + "=\"" + std::string(name) + "\"";
  std::string out = std::string(key) + "*=UTF-8''";
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // The cast keeps std::isalnum defined for bytes above 0x7f. Every other byte, including each
    // byte of a multibyte UTF-8 character, becomes %XX, so "é" (C3 A9) is written "%C3%A9".
    if (std::isalnum(b) || c == '.' || c == '-' || c == '_') {
      out += c;
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

std::string rfc5322Date() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r gives UTC, which is why the zone is written as a fixed +0000.
  gmtime_r(&now, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return buffer;
}

std::filesystem::path stateFolder(const char* name) { return paths::logsDirectory() / name; }

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string mimeText(const MailMessage& message) {
  // The body and the attachments are all base64, whose alphabet has no '-', so a boundary
  // beginning "tessary-" can never occur inside a part.
  const std::string boundary = "tessary-" + files::uniqueSuffix() + files::uniqueSuffix();
  std::string out;
  out += "Date: " + rfc5322Date() + "\r\n";
  // There is no To header at all when there are no recipients; each address goes through
  // headerText on its own.
  if (!message.recipients.empty()) {
    out += "To: ";
    for (std::size_t i = 0; i < message.recipients.size(); ++i)
      out += (i ? ", " : "") + headerText(message.recipients[i]);
    out += "\r\n";
  }
  out += "Subject: " + headerText(message.subject) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  // Marks the message as an unsent draft for mail programs that open it.
  out += "X-Unsent: 1\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "--" + boundary + "\r\n";
  out += std::string("Content-Type: ") + (message.bodyIsHTML ? "text/html" : "text/plain") + "; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: base64\r\n\r\n";
  out += base64Lines(message.body);
  // Each attachment is a part of its own, with its name given both as the Content-Type name and as
  // the Content-Disposition filename.
  for (const MailAttachment& a : message.attachments) {
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + a.mimeType + "; " + nameParameter("name", a.fileName) + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; " + nameParameter("filename", a.fileName) + "\r\n\r\n";
    out += base64Lines(a.data);
  }
  // The closing delimiter is the boundary followed by "--".
  out += "--" + boundary + "--\r\n";
  return out;
}

bool MailComposer::canSendMail() {
  std::lock_guard lock(g_mutex);
  // A set override wins. Otherwise the outbox must be writable, and it is created when needed, so
  // asking has the side effect of making the folder.
  if (g_mail_account) return *g_mail_account;
  std::error_code ec;
  // Reads g_outbox directly, because outboxFolder would lock g_mutex a second time.
  const auto folder = g_outbox.value_or(stateFolder("Outbox"));
  std::filesystem::create_directories(folder, ec);
  return !ec && ::access(folder.c_str(), W_OK) == 0;
}

void MailComposer::setMailAccountAvailable(std::optional<bool> available) {
  std::lock_guard lock(g_mutex);
  g_mail_account = available;
}

std::filesystem::path MailComposer::outboxFolder() {
  std::lock_guard lock(g_mutex);
  return g_outbox.value_or(stateFolder("Outbox"));
}

void MailComposer::setOutboxFolder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(g_mutex);
  g_outbox = std::move(folder);
}

std::filesystem::path MailComposer::write(std::string* error) {
  std::error_code ec;
  // A message that was already written keeps its file, so later writes replace it instead of
  // adding more drafts.
  std::filesystem::path file = m_written;
  if (file.empty()) {
    const auto folder = outboxFolder();
    std::filesystem::create_directories(folder, ec);
    // A new file is named from the current time in milliseconds plus a unique suffix, so names
    // sort by creation time.
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    file = folder / (std::to_string(stamp) + "-" + files::uniqueSuffix() + ".eml");
  }
  // A failure to create the folder stops here before anything is written. The file is written
  // atomically with mode 0600, readable by the owner only.
  if (ec || !files::writeFileAtomically(file, mimeText(m_message), ec, 0600)) {
    if (error) *error = ec.message();
    return {};
  }
  // The path is remembered only after a successful write; a failed first write picks a new name on
  // the next call.
  m_written = file;
  return file;
}

std::filesystem::path SocialComposer::journalFolder() {
  std::lock_guard lock(g_mutex);
  return g_social.value_or(stateFolder("Social"));
}

void SocialComposer::setJournalFolder(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(g_mutex);
  g_social = std::move(folder);
}

bool SocialComposer::isAvailableForServiceType(const std::string& service) {
  std::lock_guard lock(g_mutex);
  auto it = g_unavailable.find(service);
  return it == g_unavailable.end() || it->second;
}

void SocialComposer::setAvailable(const std::string& service, bool available) {
  std::lock_guard lock(g_mutex);
  g_unavailable[service] = available;
}

bool SocialComposer::post(const SocialPost& post, std::string* error) {
  const auto folder = journalFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Images share the service name and one unique suffix and are numbered from 1, e.g.
  // "Twitter-<suffix>-1.jpg".
  const std::string stem = post.service + "-" + files::uniqueSuffix();
  std::string line = "{\"service\":" + jsonString(post.service) + ",\"text\":" + jsonString(post.text) +
                     ",\"url\":" + jsonString(post.url) + ",\"images\":[";
  for (std::size_t i = 0; i < post.jpegImages.size(); ++i) {
    const std::string name = stem + "-" + std::to_string(i + 1) + ".jpg";
    // The first image that fails to save stops the loop. ec then stays set, so no journal line is
    // appended for the post.
    if (!files::writeFileAtomically(folder / name, post.jpegImages[i], ec)) break;
    line += (i ? "," : "") + jsonString(name);
  }
  line += "]}\n";
  if (!ec) {
    // Appended under g_mutex so that lines from concurrent posts in this process do not
    // interleave.
    std::lock_guard lock(g_mutex);
    std::FILE* journal = std::fopen((folder / kJournalFile).c_str(), "a");
    // The errno left by fopen or fwrite becomes the reported error.
    if (!journal || std::fwrite(line.data(), 1, line.size(), journal) != line.size()) ec = std::error_code(errno, std::generic_category());
    if (journal) std::fclose(journal);
  }
  if (ec && error) *error = ec.message();
  return !ec;
}

}  // namespace platform::services
