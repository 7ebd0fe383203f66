// A FIFO that a test puts where the program expects a file, with a guard
// that turns a hang into a failure: a program that blocks opening the FIFO
// waits for a peer that never comes. A guard lives for one exchange; when
// it is still alive after the bound, it records that (the test then fails on
// fired()) and becomes that peer, opening the other end without waiting,
// which releases an open blocked in either direction.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testenv {

class FifoGuard {
 public:
  // How long the exchange may take before an open counts as blocked;
  // generous, since refusing a FIFO takes no time at all.
  static constexpr std::chrono::milliseconds kBound{15000};
  static constexpr std::chrono::milliseconds kStep{20};

  // Makes the FIFO at path (which must not exist) and starts watching it.
  explicit FifoGuard(const std::string& path) : m_path(path) {
    m_made = ::mkfifo(path.c_str(), 0644) == 0;
    m_watch = std::thread([this] { Watch(); });
  }
  ~FifoGuard() {
    m_done = true;
    m_watch.join();
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool made() const { return m_made; }
  // True when the guard had to release the FIFO.
  bool fired() const { return m_fired; }

 private:
  void Watch() {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!m_done) {
      std::this_thread::sleep_for(kStep);
      if (std::chrono::steady_clock::now() < deadline) continue;
      m_fired = true;
      // A writer's open that does not wait succeeds when a reader is blocked
      // in open(); a reader's open never waits and releases a blocked writer.
      const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) {
        ::close(writer);
      }
      const int reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader >= 0) {
        std::this_thread::sleep_for(kStep);
        ::close(reader);
      }
    }
  }

  std::string m_path;
  bool m_made = false;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_fired{false};
  std::thread m_watch;
};

}  // namespace testenv
