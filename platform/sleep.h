// Sleep: pauses the calling thread. Never returns before ms milliseconds have
// passed on the monotonic clock, and comes as close to that as the machine
// allows (a coarse sleep for most of the time, then a short spin to the
// deadline). The protocol's pacing rests on these pauses.
// A pause is a safe point for interrupts (interrupt.h): a signal noted
// before or during it runs the installed hook, which ends the process.
#pragma once

#include "wintypes.h"

void Sleep(DWORD dwMilliseconds);
