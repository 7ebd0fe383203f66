/*
 * Asks glibc's asynchronous resolver for a name's addresses and waits for the answer in bounded
 * steps. Each request lives in its own heap object, because the resolver may still use it after
 * LookUpHost has returned. Such an object moves to g_abandoned, and later calls free it once it
 * has finished.
 */
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "host_lookup.h"
#include "interrupt.h"

namespace {

constexpr long kNsPerMs = 1000000;
constexpr long kMsPerSecond = 1000;

// One request of the resolver, kept whole while it may still write to it.
struct Lookup {
  // The request points at this string and at hints, so both must stay in place; moving the
  // unique_ptr does not move them.
  std::string name;
  addrinfo hints = {};
  gaicb request = {};
};

// Requests given up on before the resolver finished them.
std::vector<std::unique_ptr<Lookup>> g_abandoned;

void Free(Lookup& lookup) {
  if (lookup.request.ar_result != nullptr) freeaddrinfo(lookup.request.ar_result);
  lookup.request.ar_result = nullptr;
}

void ReapAbandoned() {
  for (auto it = g_abandoned.begin(); it != g_abandoned.end();) {
    if (gai_error(&(*it)->request) == EAI_INPROGRESS) {
      ++it;
    } else {
      Free(**it);
      it = g_abandoned.erase(it);
    }
  }
}

}  // namespace

bool LookUpHost(const std::string& name, int ms, std::vector<std::string>* addresses,
                std::string* why) {
  addresses->clear();
  ReapAbandoned();
  auto lookup = std::make_unique<Lookup>();
  lookup->name = name;
  lookup->hints.ai_family = AF_UNSPEC;
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  int rc = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
  if (rc != 0) {
    *why = name + ": " + gai_strerror(rc);
    return false;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  // gai_suspend can also return early on a signal, so each pass reads the status again and
  // recomputes the time left.
  while ((rc = gai_error(&lookup->request)) == EAI_INPROGRESS) {
    const long left = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0 || InterruptPending() != 0) {
      // Only a cancelled request may be destroyed here. One still being worked on must outlive
      // this call, and one that has just finished is kept too, so that its result gets freed.
      if (gai_cancel(&lookup->request) != EAI_CANCELED) g_abandoned.push_back(std::move(lookup));
      *why = name + ": no address within " + std::to_string(ms) + " ms";
      return false;
    }
    // Nanoseconds must stay below one second, hence the split: 2500 ms becomes 2 s and 500000000
    // ns.
    const timespec wait = {left / kMsPerSecond, (left % kMsPerSecond) * kNsPerMs};
    const gaicb* waiting[] = {&lookup->request};
    gai_suspend(waiting, 1, &wait);
  }
  if (rc != 0) {
    *why = name + ": " + gai_strerror(rc);
    Free(*lookup);
    return false;
  }
  for (const addrinfo* ai = lookup->request.ar_result; ai != nullptr; ai = ai->ai_next) {
    char host[NI_MAXHOST];
    if (getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) ==
            0 &&
        std::find(addresses->begin(), addresses->end(), host) == addresses->end()) {
      addresses->push_back(host);
    }
  }
  if (addresses->empty()) *why = name + ": no address";
  Free(*lookup);
  return !addresses->empty();
}
