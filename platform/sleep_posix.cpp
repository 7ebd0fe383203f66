#include <errno.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

#include "interrupt.h"
#include "line_trace.h"
#include "sleep.h"

namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerSec = 1000000000;

// A pause sleeps coarsely to a margin before its deadline, then spins the
// rest. The kernel wakes a sleeper late by its timer slack (set to its least,
// below) plus the wake-up's own latency, which depends on the machine: a few
// microseconds on bare metal, tens in a virtual machine, more on a loaded
// core. The margin is learned from the wake-ups seen: it follows the lower
// quartile of their lateness, so that about a quarter of the wake-ups come
// before the deadline and spin the little that is left, and the rest come
// after it by a few microseconds. A spin costs processor time for all of its
// length (a yield returns at once on a core with nothing else to run): on a
// virtual machine, a margin at the median spun 1.4 us a pause on average
// against 0.5 us at the quartile, for pauses 1.2 us closer to their
// deadline. A pause is never shorter for it: the spin ends at the deadline,
// and a late wake-up only lengthens the pause.
//
// Bounds of the margin, in ns: never more than a tenth of a 1 ms pause
// spun, never below zero.
constexpr std::int64_t kMaxSpinMarginNs = 100000;
constexpr std::int64_t kMinSpinMarginNs = 0;
// How far one wake-up moves the margin towards its lateness, in ns: up
// after a wake-up later than the margin, down after an earlier one. Three
// times as far down as up, the margin rests where a quarter of the wake-ups
// come earlier than it. It settles within a few hundred pauses (a second of
// 2 ms pauses) and follows a machine whose load changes.
constexpr std::int64_t kMarginUpNs = 250;
constexpr std::int64_t kMarginDownNs = 750;
// Timer slack asked for, in nanoseconds: the kernel may otherwise defer a
// wake-up by 50 µs to group it with others.
constexpr unsigned long kTimerSlackNs = 1;

// Starts at the most, as a pause that spins too long costs processor time
// but one that wakes too late costs the line's time.
std::int64_t g_marginNs = kMaxSpinMarginNs;

// Moves the margin one step towards the lateness of the wake-up just seen.
void LearnLateness(std::int64_t lateNs) {
  if (lateNs > g_marginNs) {
    g_marginNs = std::min(g_marginNs + kMarginUpNs, kMaxSpinMarginNs);
  } else if (lateNs < g_marginNs) {
    g_marginNs = std::max(g_marginNs - kMarginDownNs, kMinSpinMarginNs);
  }
}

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
  const std::int64_t coarse = deadline - g_marginNs;
  if (g_idleHook != nullptr) OfferPause(deadline, coarse);
  if (NowNs() < coarse) {
    SleepUntilNs(coarse);
    LearnLateness(NowNs() - coarse);
  }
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

std::int64_t SleepSpinMarginNs() { return g_marginNs; }

void SleepFrom(PauseMark mark, DWORD dwMilliseconds) {
  TraceLine(LineEvent::kPause, dwMilliseconds);
  InterruptCheck();
  PauseUntilNs(mark + static_cast<std::int64_t>(dwMilliseconds) * kNsPerMs);
}
