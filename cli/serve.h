// Serving (--serve): one station that does not end after its exchange. It
// waits for the next handheld by pressing Start again once every probe
// interval, as Start probes; a press whose probe finds no handheld is held
// back unseen and unrecorded, one that runs a procedure is shown and
// counted (exchange_run.h). It ends with a signal.
#pragma once

#include "platform/wintypes.h"

class ExchangeRun;

// Keeps serving until a signal ends the process. Returns only when the port
// cannot be opened at the first press: that exchange's status.
int Serve(ExchangeRun& run, DWORD probeIntervalMs);
