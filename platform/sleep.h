// Sleep: pauses the calling thread. Never returns before ms milliseconds have
// passed on the monotonic clock, and comes as close to that as the machine
// allows (a coarse sleep for most of the time, then a short spin to the
// deadline; how short is learned from the wake-ups seen). The protocol's
// pacing rests on these pauses.
// Tests can record the pauses asked for (line_trace.h).
//
// SleepFrom pauses until a time after a mark taken earlier, so that a pause
// can run from an event (a write handed to the line) rather than from the
// call, and work done in between does not lengthen it.
//
// A pause may serve the window layer meanwhile (it repaints during long
// pauses). While an idle hook is set, a pause calls it with the time left
// before the deadline, in ns; the hook returns how many ns after that call
// it wants to be called again within the same pause (0 or less: not again).
// A hook must return before the deadline; Sleep then pauses the rest as
// usual. None is set by default.
//
// A pause is a safe point for interrupts (interrupt.h): a signal noted
// before or during it runs the installed hook, which ends the process.
#pragma once

#include <cstdint>

#include "wintypes.h"

void Sleep(DWORD dwMilliseconds);

// A reading of the monotonic clock, in nanoseconds.
using PauseMark = std::int64_t;
PauseMark PauseMarkNow();

// Never returns before dwMilliseconds have passed since mark; returns at once
// when they already have. Recorded as a pause of dwMilliseconds.
void SleepFrom(PauseMark mark, DWORD dwMilliseconds);
// How long before a deadline the coarse sleep ends now, in ns: the spin
// margin learned so far (for the benchmarks).
std::int64_t SleepSpinMarginNs();

using SleepIdleHook = std::int64_t (*)(std::int64_t budgetNs);
void SetSleepIdleHook(SleepIdleHook hook);
