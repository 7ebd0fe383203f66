#include <errno.h>
#include <poll.h>

#include <chrono>

#include "descriptor_wait.h"
#include "interrupt.h"

namespace {

constexpr long long kUsPerMs = 1000;

}  // namespace

DescriptorWait WaitForDescriptor(int fd, bool forRead, bool forWrite, int ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (InterruptPending() != 0) return DescriptorWait::kInterrupted;
    // A part of a ms counts whole: the wait never ends before its bound.
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    const long long left = us > 0 ? (us + kUsPerMs - 1) / kUsPerMs : 0;
    pollfd pfd = {fd, static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0)), 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if (ready > 0) {
      return (pfd.revents & POLLNVAL) ? (errno = EBADF, DescriptorWait::kFailed)
                                      : DescriptorWait::kReady;
    }
    if (ready == 0 && left <= 0) return DescriptorWait::kTimedOut;
    if (ready < 0 && errno != EINTR) return DescriptorWait::kFailed;
  }
}
