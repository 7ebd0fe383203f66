// One run without a window as its ending sees it: the press of Start in
// progress, whether its exchange's end has been shown, and, serving, the
// wait for the next handheld and the exchanges counted so far. A signal is
// acted on at the program's next safe point (platform/interrupt.h), which
// may come while an exchange runs, after its outcome was decided but before
// its end was shown, or while a serving station waits; OnSignal ends the run
// as the state says, so that each exchange is shown, recorded and counted
// exactly once by its own outcome, and an end event's exit status and
// signal always agree.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/counts.h"
#include "platform/wintypes.h"

class CTransferDlg;
class Console;
class EventStream;

class ExchangeRun {
 public:
  // serving: a station that waits for the next handheld after each
  // exchange, probing every probeIntervalMs.
  ExchangeRun(Console& console, EventStream* events, bool serving, DWORD probeIntervalMs);

  // The dialog that runs the exchanges; nullptr before it exists and once
  // it has gone.
  void SetDialog(CTransferDlg* dlg) { m_dlg = dlg; }

  // Presses Start: the exchange runs to its end. With hold (serving), the
  // console shows nothing of it until its probe has chosen a procedure.
  void Press(bool hold);
  // True while nothing of the current press is shown: it found no handheld.
  bool Holding() const;
  // Shows the end of the pressed exchange (the rest of its transcript, the
  // summary, the end event), once; serving, counts it and begins the wait
  // for the next handheld. Returns the exchange's exit status.
  int Finish();
  // Serving: the first press could not open the port, which ends the
  // station as one run ends: shows that press after all and returns its
  // status.
  int FinishRefusedPort();
  // Serving: a pause between presses, which belongs to no exchange.
  void Pause();

  // Serving: begins to wait for the next handheld unless it waits already:
  // the wait event, and on a terminal a line with the counts so far.
  void BeginWait();

  // The interrupt hook's work for signo: ends the exchange in progress as
  // interrupted; or, when it had ended before the signal, shows its end
  // with its own outcome if that was not done yet; and ends a serving
  // station's wait with an end event of its own. Returns the status the
  // process ends with: 128 + signo, but for one exchange that had ended
  // before the signal, that exchange's status.
  int OnSignal(int signo);

  const ExchangeCounts& counts() const { return m_counts; }

 private:
  // The interrupted exchange's transcript so far, where it stood and what
  // the handheld needs now, and its end event.
  void EndCutShort(int signo);
  // The wait's end: a line on standard error and an end event that no
  // start precedes.
  void EndWait(int signo);
  // "zorvan: served 3 handhelds: 2 done, 1 failed" on standard error.
  void PrintCounts() const;

  Console& m_console;
  EventStream* const m_events;
  const bool m_serving;
  const DWORD m_probeIntervalMs;
  CTransferDlg* m_dlg = nullptr;
  bool m_finished = false;  // the current press's end has been shown
  int m_status = 1;         // the status of the exchange last finished
  bool m_over = false;      // serving ended without a signal (the first port refused)
  bool m_waiting = false;   // serving: a wait has been told and not ended
  std::int64_t m_waitSinceMs = 0;
  ExchangeCounts m_counts;
};
