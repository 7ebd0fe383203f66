#include "cli/run.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/datadir.h"
#include "app/station_settings.h"
#include "app/zorvan.h"
#include "app/zorvanDlg.h"
#include "cli/console.h"
#include "cli/exchange_run.h"
#include "cli/serve.h"
#include "cli/shown_line.h"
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

// Opens the --line-log file, truncated; nullptr with the reason on standard
// error when it cannot be written.
std::FILE* OpenLineLog(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (file == nullptr) {
    PrintShownf(stderr, "zorvan: cannot write the line log '%s': %s", path.c_str(),
                std::strerror(errno));
  }
  return file;
}

}  // namespace

int RunExchange(int argc, char** argv, const CommandLine& line,
                const std::optional<ChosenImage>& image) {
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
  PrintNamed(stderr, DataDirLine(CurrentDataDir()));
  if (image) PrintChosenImage(*image);

  std::unique_ptr<EventStream> events;
  if (line.events) events = std::make_unique<EventStream>(stdout);
  Console console(line.quiet, events.get());
  SetProgressSink(&console);

  const DWORD probeIntervalMs =
      line.probeIntervalMs ? *line.probeIntervalMs : LoadStationSettings().probeIntervalMs;
  ExchangeRun run(console, events.get(), line.serve, probeIntervalMs);
  // While serving, a look for the next handheld that finds none is no
  // exchange and leaves no record.
  ExchangeRecord::SkipUnansweredProbes(line.serve);
  InterruptInstall([&](int signo) {
    const int status = run.OnSignal(signo);
    if (trace) trace->Flush();
    std::fflush(nullptr);
    ::_exit(status);
  });

  AfxSetMessageBoxHook([&](const AfxMessageBoxRecord& box) {
    console.Box(ShownText(GbkToUtf8(box.caption.str())), ShownText(GbkToUtf8(box.text.str())));
    return IDOK;
  });

  int status = kExitFailure;  // a serving station's, should it end by itself
  return AfxRunUnseen(argc, argv, [&]() {
    CTransferDlg dlg;
    theApp.m_pMainWnd = &dlg;
    run.SetDialog(&dlg);
    AfxPostCallback([&]() {
      InterruptCheck();
      if (!line.ports.empty()) ChoosePort(dlg, line.ports.front());
      // The image is the one the command line names, or (one exchange
      // given neither --file nor --no-file) the window's stored one; a
      // station never falls back on that.
      if (line.file) {
        ChooseFile(dlg, *line.file);
      } else if (!UsesStoredImage(line)) {
        ChooseFile(dlg, std::string());
        dlg.m_strMapFile.Empty();
      }
      if (line.map) dlg.m_strMapFile = CString(Utf8ToGbk(*line.map));
      if (image) dlg.m_strImagePin = image->pin;
      if (line.graceMs) {
        dlg.m_dwAnswerGraceMs = *line.graceMs;
        dlg.m_bAnswerGraceSet = true;
      }
      dlg.UpdateData(TRUE);
      CString strPort;
      dlg.m_ctlPort.GetWindowText(strPort);
      console.SetRunInfo(dlg.AnswerGraceMsFor(strPort), GbkToUtf8(dlg.m_strFile.str()));
      if (line.serve) {
        status = Serve(run, probeIntervalMs);
      } else {
        run.Press(false);
      }
      InterruptCheck();
      dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    InterruptCheck();
    const int ended = line.serve ? status : run.Finish();
    // The exchange has ended and said so: now its record may go to the
    // line's server.
    if (!line.serve) SendPendingRecords();
    run.SetDialog(nullptr);
    theApp.m_pMainWnd = nullptr;
    SetProgressSink(nullptr);
    return ended;
  });
}
