#pragma once
// Senders waiting at a listening Unix socket for it to accept them.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// Waits until `count` senders wait at `socket`; the system lists each beside
// the listening one. False when they are not all there within `within`.
inline bool waitForQueuedSenders(const std::filesystem::path& socket, int count,
                                 std::chrono::milliseconds within) {
  const std::string suffix = " " + socket.string();
  const auto end = std::chrono::steady_clock::now() + within;
  for (;;) {
    std::ifstream table("/proc/net/unix");
    int listed = 0;
    for (std::string line; std::getline(table, line);)
      if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
        ++listed;
    if (listed > count) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testsupport
