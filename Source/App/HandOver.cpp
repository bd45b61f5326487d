#include "App/HandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "Platform/foundation/RunLoop.h"
#include "Platform/services/Journal.h"

namespace fs = std::filesystem;
using platform::UniqueFd;
using Clock = std::chrono::steady_clock;

namespace app {

namespace {

// A message goes as its length in decimal, a newline and its bytes; the
// answer is a line, and a sender told it was taken confirms with a line.
constexpr char k_taken[] = "ok\n";
constexpr char k_refused[] = "refused\n";
constexpr char k_confirmed[] = "yes\n";
// The longest length line: the digits of the limit and the newline.
constexpr std::size_t k_header_limit = 8;
// How long one sender may take to say what it has: a sender that says
// nothing must not keep the next one waiting for long.
constexpr auto k_read_wait = std::chrono::seconds(2);
// How often a sender waiting for its turn looks whether the copy still
// serves.
constexpr auto k_serving_look = std::chrono::milliseconds(500);
// Messages kept until the window takes them.
constexpr std::size_t k_waiting_limit = 256;
// How often a sender the copy cut off, while it still serves, queues again:
// a busy machine may hold a sender past the copy's read wait, but a copy
// that never hears it out must not keep it forever.
constexpr int k_requeue_limit = 3;
// How long a sender waits before it asks again.
constexpr auto k_retry_pause = std::chrono::milliseconds(50);

// A socket's address; a path too long for it is reached through the folder,
// held open for as long as the address is used.
struct Address {
  sockaddr_un address{};
  socklen_t length = 0;
  UniqueFd folder;
};

bool makeAddress(const fs::path& socket, Address& out) {
  std::string path = socket.string();
  if (path.size() >= sizeof out.address.sun_path) {
    out.folder = UniqueFd(::open(socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (out.folder.get() < 0) return false;
    path = "/proc/self/fd/" + std::to_string(out.folder.get()) + "/" + socket.filename().string();
    if (path.size() >= sizeof out.address.sun_path) return false;
  }
  out.address.sun_family = AF_UNIX;
  std::memcpy(out.address.sun_path, path.data(), path.size());
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on `fd`, or for the stop pipe; false on timeout or stop.
bool waitFor(int fd, short events, int stop, Clock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stop, POLLIN, 0}};
    const int ready = ::poll(fds, stop >= 0 ? 2 : 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (stop >= 0 && fds[1].revents)) return false;
    return true;
  }
}

// A message a running copy takes: nothing, or an absolute path.
bool acceptable(const std::string& message) {
  return message.find('\0') == std::string::npos && (message.empty() || message.front() == '/');
}

enum class Received { Whole, Malformed, Abandoned };

// Reads one message: its length line, then that many bytes; nothing more.
Received readMessage(int fd, int stop, std::string& message) {
  const auto deadline = Clock::now() + k_read_wait;
  std::string data;
  std::size_t header = 0;  // the length line's size, once whole
  std::size_t length = 0;
  char buffer[1024];
  for (;;) {
    if (header == 0) {
      const std::size_t end = data.find('\n');
      if (end == std::string::npos && data.size() >= k_header_limit) return Received::Malformed;
      if (end != std::string::npos) {
        const std::string digits = data.substr(0, end);
        if (digits.empty() || digits.size() >= k_header_limit ||
            digits.find_first_not_of("0123456789") != std::string::npos)
          return Received::Malformed;
        length = std::stoul(digits);
        if (length > k_hand_over_limit) return Received::Malformed;
        header = end + 1;
      }
    }
    if (header != 0 && data.size() > header + length) return Received::Malformed;
    if (header != 0 && data.size() == header + length) {
      message = data.substr(header);
      return Received::Whole;
    }
    if (!waitFor(fd, POLLIN, stop, deadline)) return Received::Abandoned;
    // Never past the message: what follows is the sender's confirmation.
    const std::size_t wanted = header == 0 ? k_header_limit - data.size() : header + length - data.size();
    const ssize_t n = ::recv(fd, buffer, std::min(wanted, sizeof buffer), 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return Received::Abandoned;
    }
    if (n == 0) return Received::Abandoned;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// One line of answer; nothing when none came in time.
std::optional<std::string> readLine(int fd, int stop, Clock::time_point deadline) {
  std::string line;
  char buffer[16];
  while (line.find('\n') == std::string::npos && line.size() < sizeof buffer) {
    if (!waitFor(fd, POLLIN, stop, deadline)) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - line.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line;
}

// A file beside the socket names the process listening there, for as long
// as it does: a sender tells the copy that will answer it from a socket
// left by one that died, or taken by something else.
fs::path copyMarker(const fs::path& socket) {
  fs::path marker = socket;
  marker += ".pid";
  return marker;
}

void writeCopyMarker(const fs::path& socket) {
  // Whole or not there: a sender never reads half of it.
  const fs::path marker = copyMarker(socket);
  fs::path written = marker;
  written += "." + std::to_string(::getpid());
  {
    std::ofstream out(written, std::ios::trunc);
    out << ::getpid() << '\n';
  }
  std::error_code ec;
  fs::rename(written, marker, ec);
  if (ec) fs::remove(written, ec);
}

void removeCopyMarker(const fs::path& socket) {
  // Only our own: a later copy may have taken the name since.
  const fs::path marker = copyMarker(socket);
  std::ifstream in(marker);
  pid_t named = 0;
  if (in >> named && named == ::getpid()) {
    std::error_code ec;
    fs::remove(marker, ec);
  }
}

// Whether the process lives and runs: neither ended nor stopped (by a
// terminal's suspend key, by a debugger).
bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the name in parentheses, which may hold any character.
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return false;
  const char state = line[name_end + 2];
  return state != 'T' && state != 't' && state != 'Z' && state != 'X';
}

// Whether the process at the other end of a connected socket is the copy
// listening there, alive and running: it answers its senders one at a
// time, and none before its window is up, so a sender's turn may come late
// but comes.
bool copyServes(int fd, const fs::path& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return false;
  std::ifstream marker(copyMarker(socket));
  pid_t named = 0;
  if (!(marker >> named) || named != peer.pid) return false;
  return runs(peer.pid);
}

void reply(int fd, const char* answer) {
  const ssize_t sent = ::send(fd, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)sent;
}

}  // namespace

// Lives on the loop's thread; the listening thread reaches it only through
// tasks posted there, which find it gone once the server is.
struct HandOverServer::Inbox {
  Receiver receiver;
  std::vector<std::pair<std::string, bool>> waiting;

  void deliver(const std::string& message, bool refused) {
    if (receiver) {
      receiver(message, refused);
      return;
    }
    if (waiting.size() == k_waiting_limit) waiting.erase(waiting.begin());
    waiting.emplace_back(message, refused);
  }
};

std::unique_ptr<HandOverServer> HandOverServer::listen(const fs::path& socket, std::string* error,
                                                      platform::RunLoop* loop, Check check) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  Address address;
  if (!makeAddress(socket, address)) return fail("no socket can be made at " + socket.string());
  // What lies there was left by a copy that ended without removing it.
  std::error_code ec;
  fs::remove(socket, ec);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener.get() < 0) return fail(std::strerror(errno));
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  UniqueFd stop_read(stop[0]), stop_write(stop[1]);
  // Named before the first sender can come.
  writeCopyMarker(socket);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
    const int why = errno;
    removeCopyMarker(socket);
    return fail("cannot listen at " + socket.string() + ": " + std::strerror(why));
  }
  // The user's own processes only.
  ::chmod(socket.c_str(), 0600);
  // Room for every later start queued behind a slow copy: a full queue
  // turns the next one away.
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    const int why = errno;
    ::unlink(socket.c_str());
    removeCopyMarker(socket);
    return fail("cannot listen at " + socket.string() + ": " + std::strerror(why));
  }
  struct stat bound {};
  ::stat(socket.c_str(), &bound);
  std::unique_ptr<HandOverServer> server(new HandOverServer(socket, std::move(listener), std::move(stop_read),
                                                            std::move(stop_write),
                                                            loop ? *loop : platform::RunLoop::main(),
                                                            std::move(check)));
  server->m_device = bound.st_dev;
  server->m_inode = bound.st_ino;
  return server;
}

HandOverServer::HandOverServer(fs::path socket, UniqueFd listener, UniqueFd stop_read, UniqueFd stop_write,
                               platform::RunLoop& loop, Check check)
    : m_socket(std::move(socket)),
      m_listener(std::move(listener)),
      m_stop_read(std::move(stop_read)),
      m_stop_write(std::move(stop_write)),
      m_loop(loop),
      m_check(std::move(check)),
      m_inbox(std::make_shared<Inbox>()) {}

HandOverServer::~HandOverServer() { stop(); }

void HandOverServer::start() {
  if (m_thread.joinable() || m_listener.get() < 0) return;
  m_thread = std::thread([this] { serve(); });
  // Named for whoever lists the program's threads.
  pthread_setname_np(m_thread.native_handle(), "hand-over");
}

void HandOverServer::stop() {
  if (m_listener.get() < 0) return;
  if (m_thread.joinable()) {
    const char byte = 's';
    const ssize_t written = ::write(m_stop_write.get(), &byte, 1);
    (void)written;
    m_thread.join();
  }
  // Only our own socket goes: the name may have been taken over since.
  struct stat there {};
  if (::stat(m_socket.c_str(), &there) == 0 && there.st_dev == m_device && there.st_ino == m_inode)
    ::unlink(m_socket.c_str());
  // Those waiting to connect hear that nobody listens; until then they
  // wait for it.
  m_listener.reset();
  removeCopyMarker(m_socket);
}

void HandOverServer::setReceiver(Receiver receiver) {
  m_inbox->receiver = std::move(receiver);
  std::vector<std::pair<std::string, bool>> waiting;
  waiting.swap(m_inbox->waiting);
  for (const auto& [message, refused] : waiting) m_inbox->deliver(message, refused);
}

void HandOverServer::post(const std::string& message, bool refused) {
  m_loop.post([inbox = std::weak_ptr<Inbox>(m_inbox), message, refused] {
    if (auto box = inbox.lock()) box->deliver(message, refused);
  });
}

void HandOverServer::serve() {
  for (;;) {
    pollfd fds[2] = {{m_listener.get(), POLLIN, 0}, {m_stop_read.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // Nobody will answer here: senders are not kept waiting for it.
      removeCopyMarker(m_socket);
      return;
    }
    if (fds[1].revents) return;
    UniqueFd sender(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (sender.get() < 0) continue;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(sender.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) continue;
    std::string message;
    const Received received = readMessage(sender.get(), m_stop_read.get(), message);
    if (received == Received::Abandoned) continue;
    if (received == Received::Malformed || !acceptable(message)) {
      reply(sender.get(), k_refused);
      continue;
    }
    if (!message.empty() && m_check && !m_check(message)) {
      reply(sender.get(), k_refused);
      post(message, true);
      continue;
    }
    reply(sender.get(), k_taken);
    // A sender that gave up meanwhile closed without confirming. One told
    // it was taken is heard out even when the copy stops listening.
    const auto confirmed = readLine(sender.get(), -1, Clock::now() + k_read_wait);
    if (confirmed == k_confirmed) post(message, false);
  }
}

namespace {

// Waits for `events` on a connection to the copy at `socket`: until
// `deadline`, and past it for as long as that copy lives and runs.
bool waitOnCopy(int fd, short events, const fs::path& socket, Clock::time_point deadline) {
  if (waitFor(fd, events, -1, deadline)) return true;
  while (copyServes(fd, socket))
    if (waitFor(fd, events, -1, Clock::now() + k_serving_look)) return true;
  return false;
}

// One connection's hand-over. `cutOff` tells a connection the copy closed
// unanswered while it still serves: the copy stopped waiting for this
// sender, not for senders.
HandOverReply handOverOnce(const fs::path& socket, std::string_view message, Clock::time_point deadline,
                           bool& cutOff) {
  cutOff = false;
  Address address;
  if (!makeAddress(socket, address)) return HandOverReply::NoListener;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return HandOverReply::NoListener;
  // A refused or missing socket, or a full queue of a copy that does not
  // accept: nobody to hand to now.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0)
    return HandOverReply::NoListener;
  std::string data = std::to_string(message.size()) + "\n";
  data.append(message);
  std::string_view left = data;
  while (!left.empty()) {
    const ssize_t sent = ::send(fd.get(), left.data(), left.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // Cut off: the answer may still say why.
      if (errno != EAGAIN) break;
      if (!waitOnCopy(fd.get(), POLLOUT, socket, deadline)) return HandOverReply::NoAnswer;
      continue;
    }
    left.remove_prefix(static_cast<std::size_t>(sent));
  }
  // The copy's turn for this sender may come long after the wait, behind
  // its window's start and the senders before: it is waited for as long as
  // the copy lives and runs, looked at every little while. A copy that dies
  // closes the connection; one stopped, or not a copy, has the wait alone.
  std::optional<std::string> answer = readLine(fd.get(), -1, deadline);
  while (!answer && copyServes(fd.get(), socket)) answer = readLine(fd.get(), -1, Clock::now() + k_serving_look);
  if (!answer) return HandOverReply::NoAnswer;
  if (answer == k_refused) return HandOverReply::Refused;
  // Closed without an answer: that copy is ending, or cut this sender off.
  if (answer != k_taken) {
    cutOff = copyServes(fd.get(), socket);
    return HandOverReply::NoListener;
  }
  // Still here: the running copy may go on with it.
  const std::size_t confirmation = std::strlen(k_confirmed);
  if (::send(fd.get(), k_confirmed, confirmation, MSG_NOSIGNAL) != static_cast<ssize_t>(confirmation)) {
    cutOff = copyServes(fd.get(), socket);
    return HandOverReply::NoListener;
  }
  return HandOverReply::Taken;
}

}  // namespace

HandOverReply sendHandOver(const fs::path& socket, std::string_view message, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (int requeued = 0;; ++requeued) {
    bool cutOff = false;
    const HandOverReply reply = handOverOnce(socket, message, deadline, cutOff);
    // Nothing was taken from a sender cut off: it queues again.
    if (!cutOff || requeued == k_requeue_limit) return reply;
    std::this_thread::sleep_for(k_retry_pause);
  }
}

StartRole settleStart(platform::services::Journal& journal, const fs::path& stateFolder, std::string_view message,
                      std::chrono::milliseconds timeout, HandOverServer::Check check) {
  using platform::services::SessionClaim;
  const auto deadline = Clock::now() + timeout;
  const fs::path socket = stateFolder / k_hand_over_socket;
  StartRole role;
  for (;;) {
    const SessionClaim claim = journal.claimSession(stateFolder);
    if (claim == SessionClaim::Claimed) {
      std::string error;
      role.server = HandOverServer::listen(socket, &error, nullptr, std::move(check));
      if (!role.server) std::fprintf(stderr, "[WARNING] later starts cannot hand plans over: %s\n", error.c_str());
      return role;
    }
    // No marker can be held there: nothing tells whether a copy runs.
    if (claim == SessionClaim::Unavailable) return role;
    // Asked however late this start got here (a busy machine): the wait
    // bounds how long a copy may take to begin listening, while one that
    // listens is waited for as long as it serves.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    switch (sendHandOver(socket, message, std::max(left, std::chrono::milliseconds(0)))) {
      case HandOverReply::Taken: role.kind = StartRole::Kind::HandedOver; return role;
      case HandOverReply::Refused: role.kind = StartRole::Kind::Refused; return role;
      case HandOverReply::NoAnswer: role.kind = StartRole::Kind::NoAnswer; return role;
      case HandOverReply::NoListener: break;
    }
    // The running copy has not begun listening yet, or is ending.
    if (Clock::now() >= deadline) {
      role.kind = StartRole::Kind::NoAnswer;
      return role;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(k_retry_pause, deadline - Clock::now()));
  }
}

}  // namespace app
