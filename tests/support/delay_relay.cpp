#include "tests/support/delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace testenv {

namespace {

// Longest wait of the relay's loop, so that Stop is seen soon, ms.
constexpr int kLoopMs = 20;
constexpr std::size_t kChunk = 4096;

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// One direction of a relayed connection: bytes read from `from` wait in
// order until their time, then go to `to`.
struct Direction {
  int from = -1;
  int to = -1;
  struct Piece {
    std::int64_t dueNs;
    std::string bytes;
  };
  std::deque<Piece> queue;
  bool ended = false;  // `from` closed; `to` is shut once the queue is empty
  bool shut = false;
};

struct Pair {
  int client = -1;
  int server = -1;
  Direction up, down;  // client to server, server to client
  ~Pair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  bool Done() const { return up.shut && down.shut; }
};

int ConnectLoopback(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Writes every piece that is due; blocking writes, as a relay's peers read.
void Deliver(Direction& d, std::int64_t now) {
  while (!d.queue.empty() && d.queue.front().dueNs <= now) {
    const std::string& bytes = d.queue.front().bytes;
    if (send(d.to, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
      d.queue.clear();
      d.ended = true;
      break;
    }
    d.queue.pop_front();
  }
  if (d.ended && d.queue.empty() && !d.shut) {
    shutdown(d.to, SHUT_WR);
    d.shut = true;
  }
}

}  // namespace

DelayRelay::~DelayRelay() { Stop(); }

bool DelayRelay::Start(std::uint16_t targetPort, int delayMs) {
  Stop();
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listen, 8) != 0 ||
      getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    Stop();
    return false;
  }
  m_port = ntohs(addr.sin_port);
  m_target = targetPort;
  m_delayMs = delayMs;
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void DelayRelay::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listen >= 0) close(m_listen);
  m_listen = -1;
  m_port = 0;
}

void DelayRelay::Run() {
  const std::int64_t delayNs = static_cast<std::int64_t>(m_delayMs) * 1000000;
  const std::int64_t endNs = NowNs() + static_cast<std::int64_t>(kLifetimeMs) * 1000000;
  std::vector<std::unique_ptr<Pair>> pairs;
  while (!m_stop && NowNs() < endNs) {
    // 1. Wait for bytes, a connection or the next piece's time.
    std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
    std::vector<Direction*> readers;
    std::int64_t nextDue = NowNs() + static_cast<std::int64_t>(kLoopMs) * 1000000;
    for (auto& p : pairs) {
      for (Direction* d : {&p->up, &p->down}) {
        if (!d->ended) {
          fds.push_back({d->from, POLLIN, 0});
          readers.push_back(d);
        }
        if (!d->queue.empty()) nextDue = std::min(nextDue, d->queue.front().dueNs);
      }
    }
    const std::int64_t waitNs = std::max<std::int64_t>(0, nextDue - NowNs());
    timespec timeout = {static_cast<time_t>(waitNs / 1000000000),
                        static_cast<long>(waitNs % 1000000000)};
    ppoll(fds.data(), fds.size(), &timeout, nullptr);
    const std::int64_t now = NowNs();

    // 2. A new connection gets its own connection to the target.
    if (fds[0].revents & POLLIN) {
      const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        auto p = std::make_unique<Pair>();
        p->client = client;
        p->server = ConnectLoopback(m_target);
        if (p->server >= 0) {
          NoDelay(p->client);
          NoDelay(p->server);
          p->up.from = p->down.to = p->client;
          p->up.to = p->down.from = p->server;
          pairs.push_back(std::move(p));
        }
      }
    }
    // 3. What came in waits its delay.
    for (std::size_t i = 0; i < readers.size(); ++i) {
      if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[kChunk];
      const ssize_t n = recv(readers[i]->from, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        readers[i]->queue.push_back({now + delayNs, std::string(buf, static_cast<std::size_t>(n))});
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        readers[i]->ended = true;
      }
    }
    // 4. What is due goes on; finished pairs go.
    for (auto& p : pairs) {
      Deliver(p->up, NowNs());
      Deliver(p->down, NowNs());
    }
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const auto& p) { return p->Done(); }),
                pairs.end());
  }
}

}  // namespace testenv
