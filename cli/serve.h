// Serving (--serve): one station that does not end after its exchange. It
// presses Start again once every probe interval, as Start probes; a press
// whose probe finds no handheld is held back unseen and unrecorded, one
// that runs a procedure is shown and counted. It ends with a signal.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class CTransferDlg;
class Console;
class EventStream;

// What a serving station has done so far.
struct ServeCounts {
  int done = 0;                  // exchanges that succeeded
  int failed = 0;                // exchanges that did not, an interrupted one included
  std::int64_t waitSinceMs = 0;  // when the station began to wait
};

// Keeps serving until a signal ends the process. Returns only when the port
// cannot be opened at the first press: that exchange's status.
int Serve(CTransferDlg& dlg, Console& console, EventStream* events, DWORD probeIntervalMs,
          ServeCounts& counts);

// A signal while the station waits for the next handheld: no exchange was
// in progress, so the wait ends with a line and an end event of its own;
// true then. False while an exchange runs: the caller ends it.
bool EndWaitInterrupted(int signo, const Console& console, EventStream* events,
                        const ServeCounts& counts);

// "served 3 handhelds: 2 done, 1 failed" on standard error.
void PrintServeCounts(const ServeCounts& counts);
