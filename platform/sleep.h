// Sleep: pauses the calling thread. Never returns before ms milliseconds have
// passed on the monotonic clock, and comes as close to that as the machine
// allows (a coarse sleep for most of the time, then a short spin to the
// deadline). The protocol's pacing rests on these pauses.
//
// A pause may serve the window layer meanwhile (it repaints during long
// pauses). While an idle hook is set, Sleep calls it with the time left
// before the deadline, in ns; the hook returns how many ns after that call
// it wants to be called again within the same pause (0 or less: not again).
// A hook must return before the deadline; Sleep then pauses the rest as
// usual. None is set by default.
#pragma once

#include <cstdint>

#include "wintypes.h"

void Sleep(DWORD dwMilliseconds);

using SleepIdleHook = std::int64_t (*)(std::int64_t budgetNs);
void SetSleepIdleHook(SleepIdleHook hook);
