/*
 * Maps the outcome of an exchange to the exit status of the run.
 */
#include "exchange/exit_status.h"

#include "exchange/result.h"
#include "platform/interrupt.h"

int ExitStatusFor(const ExchangeResult& result) {
  switch (result.outcome) {
    case ExchangeOutcome::kSucceeded:
      return kExitSuccess;
    case ExchangeOutcome::kPortFailed:
    case ExchangeOutcome::kDeviceLost:
      return kExitPort;
    case ExchangeOutcome::kNoAnswer:
      return kExitNoAnswer;
    case ExchangeOutcome::kInterrupted:
      return InterruptExitStatus(result.signal);
    case ExchangeOutcome::kFailed:
      // This failure shares its outcome with the others and is known by its step alone.
      if (result.step == kImageChangedStep) return kExitUnreadable;
      break;
    case ExchangeOutcome::kNone:
      break;
  }
  // Reached by the remaining failures and by an exchange that came to no outcome.
  return kExitFailure;
}
