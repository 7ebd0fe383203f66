// A FIFO that a test puts where the program expects a file, with a guard
// that turns a hang into a failure: a program that blocks opening the FIFO
// waits for a peer that never comes. After the bound the guard becomes that
// peer (opening the other end without waiting), which releases the blocked
// open, and records that it had to; the test then fails on fired().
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
  // How long an open may take before it counts as blocked; generous, since
  // refusing a FIFO takes no time at all.
  static constexpr std::chrono::milliseconds kBound{10000};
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
  // TRUE when something was still blocked on the FIFO after the bound.
  bool fired() const { return m_fired; }

 private:
  void Watch() {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!m_done) {
      std::this_thread::sleep_for(kStep);
      if (std::chrono::steady_clock::now() < deadline) continue;
      // A reader blocked in open() counts as a reader, so a writer's open
      // that does not wait succeeds exactly when one is there; a reader's
      // open never waits and releases a blocked writer.
      const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) {
        m_fired = true;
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
