#include "app/interrupted.h"

#include <signal.h>

#include "app/zorvanDlg.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "exchange/progress_text.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/serial.h"

const char* InterruptSignalName(int signo) {
  switch (signo) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

CString StoppedLine(const ProgressState& state) {
  return CString("传送已停止: ") + StoppedPlace(state).c_str() + "\r\n";
}

CString ReloadHint(char mode, bool deviceLost) {
  struct Texts {
    char mode;
    const char* stopped;
    const char* lost;
  };
  static const Texts kTexts[] = {
      {'$', "手持机中的固件已不完整, 必须重新下载: 请将手持机重新置于传送界面, 然后按启动。",
       "手持机中的固件已不完整, 必须重新下载: 请重新接好串口线或适配器, "
       "将手持机重新置于传送界面, 然后按启动。"},
      {'#', "手持机没有收到完整的文件, 必须重新下载: 请将手持机重新置于传送界面, 然后按启动。",
       "手持机没有收到完整的文件, 必须重新下载: 请重新接好串口线或适配器, "
       "将手持机重新置于传送界面, 然后按启动。"},
      {'%', "电脑上的文件没有改动, 必须重新上传: 请将手持机重新置于传送界面, 然后按启动。",
       "电脑上的文件没有改动, 必须重新上传: 请重新接好串口线或适配器, "
       "将手持机重新置于传送界面, 然后按启动。"},
  };
  for (const Texts& t : kTexts) {
    if (t.mode == mode) return CString(deviceLost ? t.lost : t.stopped) + "\r\n";
  }
  // No procedure had begun.
  return CString(deviceLost ? "还没有传送任何数据: 请重新接好串口线或适配器, "
                              "将手持机置于传送界面, 然后按启动。\r\n"
                            : "还没有传送任何数据: 需要时请将手持机置于传送界面, 然后按启动。\r\n");
}

std::string ReloadHintText(char mode, bool deviceLost) {
  std::string text = GbkToUtf8(ReloadHint(mode, deviceLost).str());
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

namespace {

// How the exchange was ended and where it stood: "interrupted by SIGINT
// during the ...", "stopped by the operator during the ...".
std::string StoodText(int signo) {
  const std::string how = signo == kInterruptStop
                              ? std::string("stopped by the operator")
                              : std::string("interrupted by ") + InterruptSignalName(signo);
  return how + " " + DescribeProgress(CurrentProgress());
}

}  // namespace

std::string EndInterruptedExchange(CTransferDlg* dlg, int signo) {
  if (dlg != nullptr && dlg->m_hCom != INVALID_HANDLE_VALUE) {
    PurgeComm(dlg->m_hCom, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    CloseHandle(dlg->m_hCom);
    dlg->m_hCom = INVALID_HANDLE_VALUE;
  }
  CFile::RemoveTemporaryFiles();
  const std::string outcome = StoodText(signo);
  if (ExchangeRecord::InProgress()) {
    ExchangeInterrupted(signo == kInterruptStop ? 0 : signo, outcome,
                        ReloadHintText(CurrentProgress().mode, false));
    // A stopped exchange goes on to its ending steps, which may still count
    // what the line had delivered before the stop; its record is written
    // when it ends, with that count. A signal ends the program: the record
    // is written now.
    if (signo != kInterruptStop) ExchangeRecord::RecordInterrupted();
  }
  return outcome;
}

CString EndStoppedExchange() {
  const ProgressState& state = CurrentProgress();
  ExchangeInterrupted(0, StoodText(kInterruptStop), ReloadHintText(state.mode, false));
  return StoppedLine(state) + ReloadHint(state.mode, false);
}

void InstallWindowInterrupts(CTransferDlg& dlg) {
  InterruptInstall([&dlg](int signo) {
    if (signo == kInterruptStop) {
      // The Start handler tells where it stood once the procedure has ended
      // (EndStoppedExchange).
      EndInterruptedExchange(&dlg, signo);
      return;
    }
    EndInterruptedExchange(&dlg, signo);
    // Closing the window stores the settings, as every way out does.
    dlg.DestroyWindow();
  });
  AfxWatchInterrupts();
}
