/*
 * Opens a pseudo-terminal pair and moves bytes through its master end with bounded waits. The
 * constructor either sets both descriptors and the path or leaves the object not Ok, so callers
 * check that before using the line. The master is non-blocking, so the waiting is done in poll and
 * not in read or write. WaitArrived instead looks at the slave's input queue, without taking
 * anything from it.
 */
#include "tests/support/pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

namespace testpty {

namespace {

// Largest piece read from the master at once, in bytes.
constexpr size_t kReadChunk = 4096;
// Interval for re-checking a condition the kernel does not signal, in ms.
constexpr int kRecheckMs = 1;

std::int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int MsLeft(std::int64_t deadline) {
  const std::int64_t left = deadline - NowMs();
  // Never negative, since poll takes a negative timeout as wait forever.
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

Pty::Pty(PtyStart start) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The members stay -1 on each early return and are set only at the end, so the destructor never
  // sees a half-opened pair.
  if (master < 0) return;
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    close(master);
    return;
  }
  const int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    close(master);
    return;
  }
  termios tio;
  if (start == PtyStart::kRaw && tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  // Without this, ReadUpTo would block in read once the queue is empty instead of stopping at
  // EAGAIN.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  m_master = master;
  m_slave = slave;
  m_slavePath = name;
}

Pty::~Pty() {
  if (m_slave >= 0) close(m_slave);
  if (m_master >= 0) close(m_master);
}

bool Pty::Send(const std::string& bytes, int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // EAGAIN means the line has no room now, so the rest waits for it; the deadline covers the
    // whole string, not each piece.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const int left = MsLeft(deadline);
    if (left == 0) return false;
    pollfd pfd = {m_master, POLLOUT, 0};
    poll(&pfd, 1, left);
  }
  return true;
}

std::string Pty::Receive(size_t n, int timeoutMs) {
  std::string out;
  char buf[kReadChunk];
  while (out.size() < n) {
    pollfd pfd = {m_master, POLLIN, 0};
    // The full timeout starts anew on each round, so a slow but steady sender can hold this call
    // longer than timeoutMs.
    if (poll(&pfd, 1, timeoutMs) <= 0) break;
    const size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
    const ssize_t got = read(m_master, buf, want);
    if (got > 0) {
      out.append(buf, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  return out;
}

std::string Pty::ReceiveSome(size_t max, int timeoutMs) {
  pollfd pfd = {m_master, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) <= 0) return std::string();
  return ReadUpTo(max);
}

// The largest size_t serves as no limit; the read that finds nothing ends the loop.
std::string Pty::ReceiveAvailable() { return ReadUpTo(static_cast<size_t>(-1)); }

std::string Pty::ReadUpTo(size_t max) {
  std::string out;
  char buf[kReadChunk];
  while (out.size() < max) {
    const size_t want = max - out.size() < sizeof buf ? max - out.size() : sizeof buf;
    const ssize_t got = read(m_master, buf, want);
    if (got > 0) {
      out.append(buf, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return out;
}

bool Pty::WaitArrived(size_t n, int timeoutMs) {
  const std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    int pending = 0;
    // The count is tested before the deadline, so a timeout of 0 still gets one look.
    if (ioctl(m_slave, FIONREAD, &pending) == 0 && static_cast<size_t>(pending) >= n) return true;
    if (MsLeft(deadline) == 0) return false;
    // The slave's queue fills from a kernel work queue that signals nothing
    // the test could wait on, so the count is looked at again shortly.
    poll(nullptr, 0, kRecheckMs);
  }
}

}  // namespace testpty
