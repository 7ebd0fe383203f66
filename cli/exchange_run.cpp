#include "cli/exchange_run.h"

#include <cstdio>
#include <string>

#include "app/interrupted.h"
#include "app/zorvanDlg.h"
#include "cli/console.h"
#include "cli/shown_line.h"
#include "exchange/events.h"
#include "exchange/exit_status.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "platform/interrupt.h"
#include "platform/language.h"

namespace {

constexpr double kMsPerSecond = 1000.0;

double SecondsSince(std::int64_t ms) {
  return static_cast<double>(ProgressNowMs() - ms) / kMsPerSecond;
}

}  // namespace

ExchangeRun::ExchangeRun(Console& console, EventStream* events, bool serving, DWORD probeIntervalMs)
    : m_console(console),
      m_events(events),
      m_serving(serving),
      m_probeIntervalMs(probeIntervalMs) {}

void ExchangeRun::Press(bool hold) {
  m_console.BeginRound(hold);
  m_finished = false;
  // Serving, the transcript shows one exchange at a time.
  if (m_serving) m_dlg->m_strLog.Empty();
  CWnd* pStart = m_dlg->GetDlgItem(IDC_START);
  m_dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                     reinterpret_cast<LPARAM>(pStart->m_hWnd));
}

bool ExchangeRun::Holding() const { return m_console.Holding(); }

int ExchangeRun::Finish() {
  if (m_finished) return m_status;
  m_finished = true;
  m_console.PrintTranscript(m_dlg->m_strLog.str(), true);
  m_console.EndCount(CurrentProgress());
  m_console.PrintSummary(CurrentProgress());
  const ExchangeResult& result = CurrentResult();
  if (result.outcome == ExchangeOutcome::kDeviceLost) {
    // No procedure had been chosen: the line ended before the mode character.
    const bool chosen = ProcedureMode(ProcedureName(result.mode)) != 0;
    PrintShownf(stderr, "zorvan: the device %s went away %s%s", result.device.c_str(),
                chosen ? "during the " : "at the probe", chosen ? ProcedureName(result.mode) : "");
  }
  // The line under the outcome, on standard error too (but on the terminal
  // that shows the transcript already); a box already carries its own.
  if (!result.hint.empty() && !result.box && !m_console.TranscriptOnErrorTerminal()) {
    std::fprintf(stderr, "zorvan: %s\n", result.hint.c_str());
  }
  m_status = ExitStatusFor(result);
  if (m_events != nullptr) {
    m_events->End(result, m_status, ExchangeSeconds(CurrentProgress()));
  }
  if (m_serving) {
    m_counts.Count(result.outcome);
    m_waiting = false;
    if (!m_over) BeginWait();
  }
  return m_status;
}

int ExchangeRun::FinishRefusedPort() {
  m_console.Release(CurrentProgress());
  m_over = true;
  return Finish();
}

void ExchangeRun::Pause() { m_console.BeginRound(true); }

void ExchangeRun::BeginWait() {
  if (!m_serving || m_waiting) return;
  m_waiting = true;
  m_waitSinceMs = ProgressNowMs();
  if (m_events != nullptr) m_events->Wait(m_probeIntervalMs);
  m_console.ShowState(ShownText("waiting for a handheld (" + CountsText(m_counts) + ")"));
}

int ExchangeRun::OnSignal(int signo) {
  if (m_over) return m_status;
  const int interrupted = InterruptExitStatus(signo);
  if (m_serving && Holding()) {
    // No exchange: a look for the next handheld that found none yet, or
    // the pause between two looks. Its port closes; nothing is recorded.
    EndInterruptedExchange(m_dlg, signo);
    EndWait(signo);
    PrintCounts();
    return interrupted;
  }
  if (ExchangeRecord::InProgress() || CurrentProgress().phase == ProgressPhase::kIdle) {
    EndCutShort(signo);
    if (m_serving) {
      m_counts.Count(ExchangeOutcome::kInterrupted);
      PrintCounts();
    }
    return interrupted;
  }
  // The exchange had ended before the signal: it keeps its outcome.
  const int status = Finish();
  if (!m_serving) return status;
  EndWait(signo);
  PrintCounts();
  return interrupted;
}

void ExchangeRun::EndCutShort(int signo) {
  const std::string stood = EndInterruptedExchange(m_dlg, signo);
  // A signal before Start was pressed: the exchange that did not begin.
  if (CurrentResult().outcome != ExchangeOutcome::kInterrupted) {
    ExchangeInterrupted(signo, stood, ReloadHintText(CurrentProgress().mode, false));
  }
  // The count where it stopped, then the summary of what moved.
  m_console.EndCount(CurrentProgress());
  m_console.PrintSummary(CurrentProgress());
  if (m_dlg != nullptr) m_console.PrintTranscript(m_dlg->m_strLog.str(), false);
  m_console.PrintOwnLine("zorvan: " + ShownText(stood));
  // What the handheld needs now, as under the window's stop line.
  m_console.PrintOwnLine("zorvan: " + CurrentResult().hint);
  if (m_events != nullptr) {
    m_events->End(CurrentResult(), ExitStatusFor(CurrentResult()),
                  ExchangeSeconds(CurrentProgress()));
  }
}

void ExchangeRun::EndWait(int signo) {
  ExchangeResult result;
  result.outcome = ExchangeOutcome::kInterrupted;
  result.port = CurrentResult().port;
  result.device = CurrentResult().device;
  result.cradle = CurrentResult().cradle;
  result.signal = signo;
  // As it is shown, which the end event keeps too.
  result.text = ShownText(std::string("interrupted by ") + InterruptSignalName(signo) +
                          " while waiting for a handheld");
  m_console.EndProgressLine();
  PrintNamed(stderr, result.text);
  if (m_events != nullptr) {
    m_events->End(result, ExitStatusFor(result), SecondsSince(m_waitSinceMs));
  }
  m_waiting = false;
}

void ExchangeRun::PrintCounts() const {
  const int served = m_counts.Total();
  // The counts shown first: their own entry would otherwise take the whole
  // line for theirs.
  PrintShownf(stderr, "zorvan: served %d handheld%s: %s", served, served == 1 ? "" : "s",
              ShownText(CountsText(m_counts)).c_str());
}
