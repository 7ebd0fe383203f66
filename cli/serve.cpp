#include "cli/serve.h"

#include "cli/exchange_run.h"
#include "exchange/progress.h"
#include "exchange/run_record.h"
#include "platform/interrupt.h"
#include "platform/sleep.h"

int Serve(ExchangeRun& run, DWORD probeIntervalMs) {
  run.BeginWait();
  for (bool first = true;; first = false) {
    run.Press(true);
    if (run.Holding()) {
      if (first && CurrentResult().outcome == ExchangeOutcome::kPortFailed) {
        return run.FinishRefusedPort();
      }
    } else {
      // Its end, its count and the next wait are told before the pause;
      // then its record may go to the line's server.
      run.Finish();
      SendPendingRecords();
    }
    InterruptCheck();
    run.Pause();
    Sleep(probeIntervalMs);
  }
}
