#include "cli/run.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/datadir.h"
#include "app/interrupted.h"
#include "app/station_settings.h"
#include "app/zorvan.h"
#include "app/zorvanDlg.h"
#include "cli/console.h"
#include "cli/serve.h"
#include "exchange/events.h"
#include "exchange/exit_status.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "exchange/run_record.h"
#include "platform/codepage.h"
#include "platform/interrupt.h"
#include "platform/language.h"
#include "platform/line_trace.h"
#include "platform/port_names.h"
#include "platform/registry.h"

namespace {

// Chooses the port for this run only: a COMn item of the list, or a device
// path added as an item of its own (the list would otherwise turn it to
// capitals).
void ChoosePort(CTransferDlg& dlg, const std::string& port) {
  if (IsComPortName(port.c_str())) {
    if (dlg.m_ctlPort.SelectString(-1, CString(CanonicalPortName(port).c_str())) == CB_ERR) {
      dlg.m_ctlPort.SetCurSel(-1);
    }
    return;
  }
  dlg.m_ctlPort.ModifyStyle(CBS_UPPERCASE, 0);
  const int index = dlg.m_ctlPort.AddString(CString(Utf8ToGbk(port)));
  dlg.m_ctlPort.SetCurSel(index);
}

// Puts the image path into the file box and leaves it, so the map path
// follows by the same rule as for a typed path.
void ChooseFile(CTransferDlg& dlg, const std::string& file) {
  dlg.SetDlgItemText(IDC_FILE, CString(Utf8ToGbk(file)));
  CWnd* pFile = dlg.GetDlgItem(IDC_FILE);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FILE, EN_KILLFOCUS),
                  reinterpret_cast<LPARAM>(pFile->m_hWnd));
}

// Seconds since the exchange began.
double ElapsedSeconds() {
  return static_cast<double>(ProgressNowMs() - CurrentProgress().startMs) / 1000.0;
}

// Ends an interrupted run: ends the exchange (app/interrupted.h), then
// prints the transcript so far and where the exchange stood. A serving
// station interrupted while it waits for a handheld ends with an end event
// of its own: no exchange was in progress.
void EndInterrupted(int signo, CTransferDlg* dlg, Console& console, EventStream* events,
                    ServeCounts* serving) {
  const std::string stood = EndInterruptedExchange(dlg, signo);
  if (serving != nullptr && EndWaitInterrupted(signo, console, events, *serving)) return;
  if (serving != nullptr) ++serving->failed;
  console.EndProgressLine();
  if (dlg != nullptr) console.PrintTranscript(dlg->m_strLog.str(), false);
  console.PrintOwnLine("zorvan: " + stood);
  // What the handheld needs now, as under the window's stop line.
  const std::string reload = GbkToUtf8(ReloadHint(CurrentProgress().mode, false).str());
  console.PrintOwnLine("zorvan: " + ShownText(reload.substr(0, reload.size() - 2)));
  if (events != nullptr) {
    const ExchangeResult& result = CurrentResult();
    events->End(result, InterruptExitStatus(signo), ElapsedSeconds());
  }
}

// Opens the --line-log file, truncated; nullptr with the reason on standard
// error when it cannot be written.
std::FILE* OpenLineLog(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (file == nullptr) {
    std::fprintf(stderr, "zorvan: cannot write the line log '%s': %s\n", path.c_str(),
                 std::strerror(errno));
  }
  return file;
}

}  // namespace

int FinishExchange(CTransferDlg& dlg, Console& console, EventStream* events) {
  console.PrintTranscript(dlg.m_strLog.str(), true);
  console.PrintSummary(CurrentProgress());
  const ExchangeResult& result = CurrentResult();
  if (result.outcome == ExchangeOutcome::kDeviceLost) {
    // No procedure had been chosen: the line ended before the mode character.
    const bool chosen = ProcedureMode(ProcedureName(result.mode)) != 0;
    std::fprintf(stderr, "zorvan: the device %s went away %s%s\n", result.device.c_str(),
                 chosen ? "during the " : "at the probe",
                 chosen ? ProcedureName(result.mode) : "");
  }
  // The line under the outcome, on standard error too; a box already
  // carries its own.
  if (!result.hint.empty() && !result.box)
    std::fprintf(stderr, "zorvan: %s\n", result.hint.c_str());
  const int status = ExitStatusFor(result);
  if (events) events->End(result, status, ElapsedSeconds());
  return status;
}

int RunExchange(int argc, char** argv, const CommandLine& line) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> lineLog(nullptr, &std::fclose);
  if (line.lineLog) {
    lineLog.reset(OpenLineLog(*line.lineLog));
    if (!lineLog) return kExitUnreadable;
  }
  // Declared after the file, so that it is written out before the file closes.
  std::unique_ptr<LineTrace> trace;
  if (lineLog) trace = std::make_unique<LineTrace>(lineLog.get());

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  RegistrySetReadOnly(true);
  std::fprintf(stderr, "zorvan: %s\n", DataDirLine(CurrentDataDir()).c_str());

  std::unique_ptr<EventStream> events;
  if (line.events) events = std::make_unique<EventStream>(stdout);
  Console console(line.quiet, events.get());
  SetProgressSink(&console);
  CTransferDlg* running = nullptr;
  ServeCounts counts;
  ServeCounts* serving = line.serve ? &counts : nullptr;
  // While serving, a look for the next handheld that finds none is no
  // exchange and leaves no record.
  ExchangeRecord::SkipUnansweredProbes(line.serve);
  InterruptInstall([&](int signo) {
    EndInterrupted(signo, running, console, events.get(), serving);
    if (serving != nullptr) PrintServeCounts(counts);
    if (trace) trace->Flush();
  });

  AfxSetMessageBoxHook([&](const AfxMessageBoxRecord& box) {
    console.Box(ShownText(GbkToUtf8(box.caption.str())), ShownText(GbkToUtf8(box.text.str())));
    return IDOK;
  });
  const DWORD probeIntervalMs =
      line.probeIntervalMs ? *line.probeIntervalMs : LoadStationSettings().probeIntervalMs;

  int status = kExitFailure;  // a serving station's, should it end by itself
  return AfxRunUnseen(argc, argv, [&]() {
    CTransferDlg dlg;
    theApp.m_pMainWnd = &dlg;
    running = &dlg;
    AfxPostCallback([&]() {
      InterruptCheck();
      if (!line.ports.empty()) ChoosePort(dlg, line.ports.front());
      if (line.file) ChooseFile(dlg, *line.file);
      if (line.map) dlg.m_strMapFile = CString(Utf8ToGbk(*line.map));
      if (line.graceMs) {
        dlg.m_dwAnswerGraceMs = *line.graceMs;
        dlg.m_bAnswerGraceSet = true;
      }
      dlg.UpdateData(TRUE);
      CString strPort;
      dlg.m_ctlPort.GetWindowText(strPort);
      console.SetRunInfo(dlg.AnswerGraceMsFor(strPort), GbkToUtf8(dlg.m_strFile.str()));
      CWnd* pStart = dlg.GetDlgItem(IDC_START);
      if (serving != nullptr) {
        status = Serve(dlg, console, events.get(), probeIntervalMs, counts);
      } else {
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                        reinterpret_cast<LPARAM>(pStart->m_hWnd));
      }
      InterruptCheck();
      dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    InterruptCheck();
    running = nullptr;
    theApp.m_pMainWnd = nullptr;
    SetProgressSink(nullptr);
    if (serving != nullptr) return status;
    const int finished = FinishExchange(dlg, console, events.get());
    // The exchange has ended and said so: now its record may go to the
    // line's server.
    SendPendingRecords();
    return finished;
  });
}
