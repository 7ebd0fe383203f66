// A pseudo-terminal pair that stands in for a serial line in tests. The test
// holds the master side (the far end of the line, where the handheld would
// be); the slave's path is the device that the program opens. The pair is in
// raw mode, or left with the kernel's defaults for a new terminal (XON/XOFF,
// CR to NL, echo, canonical input) as a device comes. One extra descriptor of the slave stays open
// for the pair's lifetime, so that the master keeps working after the program closes its handle,
// and so that the test can see what has arrived on the slave side.
#pragma once

#include <cstddef>
#include <string>

namespace testpty {

// Generous bound for waiting on the line in tests, in milliseconds.
constexpr int kWaitMs = 10000;

// How the pair starts.
enum class PtyStart { kRaw, kAsNew };

class Pty {
 public:
  explicit Pty(PtyStart start = PtyStart::kRaw);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Ok() const { return m_master >= 0 && m_slave >= 0; }
  int Master() const { return m_master; }
  const std::string& SlavePath() const { return m_slavePath; }

  // Writes all of bytes into the line from the far end; false when the line
  // did not take them within timeoutMs.
  bool Send(const std::string& bytes, int timeoutMs = kWaitMs);
  // Reads from the far end until n bytes have come or timeoutMs has passed
  // without a byte; returns what came.
  std::string Receive(size_t n, int timeoutMs = kWaitMs);
  // Waits up to timeoutMs for a first byte, then returns what has come, up
  // to max bytes.
  std::string ReceiveSome(size_t max, int timeoutMs = kWaitMs);
  // Reads whatever the far end has now, without waiting.
  std::string ReceiveAvailable();
  // Waits until at least n bytes sent from the far end wait on the slave
  // side to be read; false after timeoutMs.
  bool WaitArrived(size_t n, int timeoutMs = kWaitMs);

 private:
  std::string ReadUpTo(size_t max);

  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
};

}  // namespace testpty
