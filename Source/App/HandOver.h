#pragma once
// One running copy per user, as on a device. The copy that holds the crash
// reporter's session marker listens on a socket beside it; a later start
// for the same state folder hands it one message (the absolute path of a
// plan to open, or nothing) and ends. The running copy reads and checks the
// message on a thread of its own; the sender hears whether it was taken and
// confirms that it still waits, and only a confirmed message reaches the
// main loop, so a sender that gave up never has its plan opened later.
// The socket listens from the claim on, but the thread begins only once
// the window system is up: its start may fork (a session bus launched),
// and a child forked beside another thread can stop on a lock that thread
// held. Senders wait in the socket's queue, in the order they came, for
// their turn, however long the copy takes to start and to serve those
// before them, as long as it lives and runs (a marker beside the socket
// names it while it listens).
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "Platform/foundation/UniqueFd.h"

namespace platform {
class RunLoop;
}
namespace platform::services {
class Journal;
}

namespace app {

// The socket's name in the state folder.
inline constexpr std::string_view k_hand_over_socket = "tessary.socket";
// The longest message taken: a path is no longer.
inline constexpr std::size_t k_hand_over_limit = 4096;

class HandOverServer {
 public:
  // A path taken, or one the check refused (`refused`), so the user hears.
  using Receiver = std::function<void(const std::string& path, bool refused)>;
  // Whether a path may be taken; called off the main loop, so it must not
  // wait on it. Every well-formed path is taken without one.
  using Check = std::function<bool(const std::string& path)>;

  // Listens at `socket`, replacing what is there (the caller holds the
  // session, so no other copy listens there); senders queue there until
  // start. Nothing when it can't, with the reason in `error`. Messages reach
  // the receiver on `loop`'s thread.
  static std::unique_ptr<HandOverServer> listen(const std::filesystem::path& socket, std::string* error,
                                                platform::RunLoop* loop = nullptr, Check check = {});
  // Begins answering senders, on a thread of its own.
  void start();
  // Stops listening and removes the socket; what was taken before still
  // reaches the receiver. Senders still queued hear that nobody listens.
  void stop();
  ~HandOverServer();
  HandOverServer(const HandOverServer&) = delete;
  HandOverServer& operator=(const HandOverServer&) = delete;

  // On the loop's thread. Messages that came before are handed over now.
  void setReceiver(Receiver receiver);

 private:
  struct Inbox;
  HandOverServer(std::filesystem::path socket, platform::UniqueFd listener, platform::UniqueFd stop_read,
                 platform::UniqueFd stop_write, platform::RunLoop& loop, Check check);
  void serve();
  void post(const std::string& message, bool refused);

  std::filesystem::path m_socket;
  // The socket's file, told from one that took its name later.
  dev_t m_device = 0;
  ino_t m_inode = 0;
  platform::UniqueFd m_listener;
  platform::UniqueFd m_stop_read;
  platform::UniqueFd m_stop_write;
  platform::RunLoop& m_loop;
  Check m_check;
  std::shared_ptr<Inbox> m_inbox;
  std::thread m_thread;
};

enum class HandOverReply {
  Taken,       // the running copy has the message
  Refused,     // it would not take it (too long, not a path, not a plan)
  NoListener,  // nobody listens at the socket
  NoAnswer,    // somebody listens but did not answer in time
};

// Sends the message and waits for the answer: at most `timeout`, or for as
// long as the copy listening there lives and runs. A sender that copy cut
// off unanswered queues again.
HandOverReply sendHandOver(const std::filesystem::path& socket, std::string_view message,
                           std::chrono::milliseconds timeout);

// How a start goes on.
struct StartRole {
  enum class Kind {
    Run,          // no copy runs: start, listening when `server` is set
    HandedOver,   // a running copy took the message: end
    Refused,      // a running copy refused it: end
    NoAnswer,     // a copy holds the session but did not answer: end
  } kind = Kind::Run;
  std::unique_ptr<HandOverServer> server;
};

// Claims the journal's session in `stateFolder`; when a running copy holds
// it, hands it `message` instead, until `timeout` (the running copy may be
// starting or ending meanwhile: a copy that ends lets this one run). The
// copy is asked at least once, however late, and one that listens is
// waited for as long as it serves.
// A copy that starts running listens with `check`.
StartRole settleStart(platform::services::Journal& journal, const std::filesystem::path& stateFolder,
                      std::string_view message, std::chrono::milliseconds timeout,
                      HandOverServer::Check check = {});

}  // namespace app
