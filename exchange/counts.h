// Exchanges counted by their outcome, each exactly once: a serving
// station's own count, a parent's of its stations (station_track.h), the
// board's of its rows.
#pragma once

#include <string>

#include "exchange/result.h"

struct ExchangeCounts {
  int done = 0;         // succeeded
  int failed = 0;       // ended otherwise: a failed step, no answer, the port, a device lost
  int interrupted = 0;  // cut short by a signal or a stop

  // Counts one exchange that came to outcome (kNone counts nothing).
  void Count(ExchangeOutcome outcome);
  int Total() const { return done + failed + interrupted; }
  ExchangeCounts& operator+=(const ExchangeCounts& more);
};

// "3 done, 1 failed", with ", 2 interrupted" when any were.
std::string CountsText(const ExchangeCounts& counts);

// The share of the exchanges that succeeded, in whole percent rounded
// down (so that 100 means every one); -1 when none was counted.
int SucceededPercent(const ExchangeCounts& counts);
