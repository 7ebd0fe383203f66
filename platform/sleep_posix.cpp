#include <errno.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <cstdint>

#include "interrupt.h"
#include "line_trace.h"
#include "sleep.h"

namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerSec = 1000000000;

// How long before the deadline the coarse sleep ends, in nanoseconds. The
// kernel wakes a sleeper late by its timer slack plus the scheduling latency;
// with the slack set to its minimum (below), most wake-ups come well within
// this margin. The rest of the pause is spun, so the deadline is met to
// within a few microseconds, and the spin costs a few percent of a 2 ms pause
// rather than the whole of it.
constexpr std::int64_t kSpinMarginNs = 100000;
// Timer slack asked for, in nanoseconds: the kernel may otherwise defer a
// wake-up by 50 µs to group it with others.
constexpr unsigned long kTimerSlackNs = 1;

std::int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t deadline) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline / kNsPerSec);
  ts.tv_nsec = static_cast<long>(deadline % kNsPerSec);
  // A signal wakes the sleep early: an interrupt ends the run from here.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    InterruptCheck();
  }
}

SleepIdleHook g_idleHook = nullptr;

// Offers the pause up to the coarse sleep's end to the idle hook, sleeping
// between the calls it asks for.
void OfferPause(std::int64_t deadline, std::int64_t coarse) {
  for (std::int64_t now = NowNs(); now < coarse; now = NowNs()) {
    const std::int64_t again = g_idleHook(deadline - now);
    if (again <= 0 || now + again >= coarse) return;
    SleepUntilNs(now + again);
  }
}

// Sleeps coarsely to just before the deadline, then spins to it.
void PauseUntilNs(std::int64_t deadline) {
  static const bool slackSet = prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0) == 0;
  (void)slackSet;
  const std::int64_t coarse = deadline - kSpinMarginNs;
  if (g_idleHook != nullptr) OfferPause(deadline, coarse);
  if (NowNs() < coarse) SleepUntilNs(coarse);
  // Yielding lets another runnable thread of this core go first; it returns
  // at once when there is none.
  while (NowNs() < deadline) sched_yield();
}

}  // namespace

void SetSleepIdleHook(SleepIdleHook hook) { g_idleHook = hook; }

void Sleep(DWORD dwMilliseconds) {
  TraceLine(LineEvent::kPause, dwMilliseconds);
  InterruptCheck();
  if (dwMilliseconds == 0) {
    sched_yield();
    return;
  }
  PauseUntilNs(NowNs() + static_cast<std::int64_t>(dwMilliseconds) * kNsPerMs);
}

PauseMark PauseMarkNow() { return NowNs(); }

void SleepFrom(PauseMark mark, DWORD dwMilliseconds) {
  TraceLine(LineEvent::kPause, dwMilliseconds);
  InterruptCheck();
  PauseUntilNs(mark + static_cast<std::int64_t>(dwMilliseconds) * kNsPerMs);
}
