/*
 * Carries bytes to and from a server over one non-blocking socket. Connect walks the resolved
 * addresses and keeps the first socket that connects in m_fd; after that Wait sleeps in poll,
 * Receive hands on what has arrived and Flush drains m_out. An end met by Flush or Receive is
 * recorded in m_ended and m_endErrno while the descriptor stays open; Close releases it and resets
 * that state, as Connect does before it starts.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "interrupt.h"
#include "net_tcp.h"

namespace netport {
namespace {

// Monotonic, so setting the system clock cannot stretch or cut short a running connect.
std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Returns false each time, so a caller can fill *failure and leave in one statement; failure must
// not be null.
bool Failed(NetFailure* failure, NetError error, int err, std::string message) {
  failure->error = error;
  failure->sysErrno = err;
  failure->message = std::move(message);
  return false;
}

}  // namespace

bool TcpConnection::Connect(const Url& url, int timeoutMs, NetFailure* failure) {
  // The address loop below runs only while m_fd is negative, so an earlier connection has to go
  // first.
  Close();
  // Widened before multiplying: 5000 ms is 5,000,000,000 ns, more than a 32-bit int holds.
  const std::int64_t deadline = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(url.port);
  const int rc = getaddrinfo(url.host.c_str(), service.c_str(), &hints, &found);
  if (rc == EAI_SYSTEM) {
    return Failed(failure, NetError::kSystem, errno,
                  std::string("name lookup: ") + std::strerror(errno));
  }
  if (rc == EAI_MEMORY) {
    return Failed(failure, NetError::kSystem, ENOMEM, "name lookup: out of memory");
  }
  if (rc != 0) {
    return Failed(failure, NetError::kHostNotFound, 0,
                  "host '" + url.host + "' not found (" + gai_strerror(rc) + ")");
  }

  // Each address in turn within the one connect time; the last failure
  // speaks for all when none answers.
  int lastErr = 0;
  bool timedOut = false;
  for (addrinfo* ai = found; ai != nullptr && m_fd < 0; ai = ai->ai_next) {
    // Non-blocking from birth, so connect returns at once with EINPROGRESS and poll can bound the
    // wait.
    const int fd =
        socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    int err = 0;
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        err = 0;
        for (;;) {
          const std::int64_t leftNs = deadline - NowNs();
          if (leftNs <= 0) {
            timedOut = true;
            break;
          }
          pollfd pfd{fd, POLLOUT, 0};
          // Rounded up to whole milliseconds: with 400,000 ns left poll waits 1 ms, where 0 would
          // make this loop spin until the deadline.
          const int ready = poll(&pfd, 1, static_cast<int>((leftNs + 999999) / 1000000));
          InterruptCheck();
          if (ready < 0 && errno == EINTR) continue;
          if (ready < 0) {
            err = errno;
            break;
          }
          if (ready == 0) continue;
          socklen_t len = sizeof err;
          // poll reports a refused connect as ready too; SO_ERROR tells them apart, 0 for
          // connected or the errno of the failure.
          if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
          break;
        }
      }
    }
    if (err == 0 && !timedOut) {
      m_fd = fd;
    } else {
      lastErr = err;
      close(fd);
      // The deadline is shared by the addresses, so none is left for the next one.
      if (timedOut) break;
    }
  }
  freeaddrinfo(found);

  const std::string where = HostPort(url);
  if (m_fd < 0) {
    // Tested before lastErr: if the first address refused and the second ran out of time, the
    // result is a timeout.
    if (timedOut) {
      return Failed(failure, NetError::kConnectTimeout, 0,
                    where + ": no answer within " + std::to_string(timeoutMs) + " ms");
    }
    if (lastErr == ECONNREFUSED) {
      return Failed(failure, NetError::kRefused, lastErr,
                    where + ": " + NetErrorText(NetError::kRefused) + " (no server on that port)");
    }
    if (lastErr == ENETUNREACH || lastErr == EHOSTUNREACH || lastErr == ETIMEDOUT) {
      return Failed(failure, NetError::kConnectTimeout, lastErr,
                    where + ": " + std::strerror(lastErr));
    }
    return Failed(failure, NetError::kSystem, lastErr, where + ": " + std::strerror(lastErr));
  }
  // Every write leaves at once: the procedures pace the line themselves.
  const int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

bool TcpConnection::Flush() {
  while (!m_out.empty()) {
    // MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error; otherwise SIGPIPE
    // would by default end the process.
    const ssize_t sent = send(m_fd, m_out.data(), m_out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      m_out.Consume(static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return true;  // the rest goes at the next call
    } else {
      m_ended = true;
      m_endErrno = sent < 0 ? errno : 0;
      // These bytes can no longer be delivered.
      m_out.Clear();
      return false;
    }
  }
  return true;
}

// The buffer is reused for each piece, so take must use or copy the bytes before it returns. One
// call hands on at most 64 * 4096 = 262,144 bytes.
void TcpConnection::Receive(const std::function<void(const unsigned char*, std::size_t)>& take) {
  unsigned char chunk[kChunkBytes];
  for (int i = 0; i < kMaxChunksPerReceive && !m_ended; ++i) {
    const ssize_t got = recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      take(chunk, static_cast<std::size_t>(got));
      // A short read means the socket was drained; a close right behind it is noted by the next
      // call.
      if (static_cast<std::size_t>(got) < sizeof chunk) break;
    } else if (got == 0) {
      m_ended = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else {
      m_ended = true;
      m_endErrno = errno;
    }
  }
}

bool TcpConnection::Wait(int timeoutMs, int* err) {
  // POLLOUT only with output queued: an idle socket is nearly always writable, and poll would
  // return at once.
  pollfd pfd{m_fd, static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT)), 0};
  const int ready = poll(&pfd, 1, timeoutMs);
  // Saved first, since InterruptCheck may change errno.
  const int pollErr = errno;
  InterruptCheck();
  if (ready < 0 && pollErr != EINTR) {
    *err = pollErr;
    return false;
  }
  return true;
}

void TcpConnection::Close() {
  if (m_fd >= 0) {
    Flush();
    unsigned char chunk[kChunkBytes];
    // Bounded, so a server that keeps sending cannot hold up the close.
    for (int i = 0; i < kMaxChunksPerReceive && recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT) > 0;
         ++i) {
    }
    shutdown(m_fd, SHUT_WR);
    close(m_fd);
    m_fd = -1;
  }
  m_out.Clear();
  m_ended = false;
  m_endErrno = 0;
}

}  // namespace netport
