#include "cli/serve.h"

#include <cstdio>
#include <string>

#include "app/interrupted.h"
#include "app/zorvanDlg.h"
#include "cli/console.h"
#include "cli/run.h"
#include "exchange/events.h"
#include "exchange/exit_status.h"
#include "exchange/progress.h"
#include "exchange/run_record.h"
#include "platform/interrupt.h"
#include "platform/sleep.h"

int Serve(CTransferDlg& dlg, Console& console, EventStream* events, DWORD probeIntervalMs,
          ServeCounts& counts) {
  CWnd* pStart = dlg.GetDlgItem(IDC_START);
  bool announced = false;  // the current wait has been told
  for (bool first = true;; first = false) {
    if (!announced) {
      counts.waitSinceMs = ProgressNowMs();
      if (events != nullptr) events->Wait(probeIntervalMs);
      announced = true;
    }
    console.BeginRound(true);
    // The transcript shows one exchange at a time.
    dlg.m_strLog.Empty();
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                    reinterpret_cast<LPARAM>(pStart->m_hWnd));
    InterruptCheck();
    if (console.Holding()) {
      if (first && CurrentResult().outcome == ExchangeOutcome::kPortFailed) {
        console.Release(CurrentProgress());
        return FinishExchange(dlg, console, events);
      }
    } else {
      const int status = FinishExchange(dlg, console, events);
      ++(status == kExitSuccess ? counts.done : counts.failed);
      SendPendingRecords();
      announced = false;
    }
    // Nothing of the pause belongs to an exchange.
    console.BeginRound(true);
    Sleep(probeIntervalMs);
  }
}

bool EndWaitInterrupted(int signo, const Console& console, EventStream* events,
                        const ServeCounts& counts) {
  if (!console.Holding()) return false;
  ExchangeResult result;
  result.outcome = ExchangeOutcome::kInterrupted;
  result.port = CurrentResult().port;
  result.cradle = CurrentResult().cradle;
  result.signal = signo;
  result.text =
      std::string("interrupted by ") + InterruptSignalName(signo) + " while waiting for a handheld";
  std::fprintf(stderr, "zorvan: %s\n", result.text.c_str());
  if (events != nullptr) {
    events->End(result, InterruptExitStatus(signo),
                static_cast<double>(ProgressNowMs() - counts.waitSinceMs) / 1000.0);
  }
  return true;
}

void PrintServeCounts(const ServeCounts& counts) {
  std::fprintf(stderr, "zorvan: served %d handheld%s: %d done, %d failed\n",
               counts.done + counts.failed, counts.done + counts.failed == 1 ? "" : "s",
               counts.done, counts.failed);
  std::fflush(stderr);
}
