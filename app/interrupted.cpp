#include "app/interrupted.h"

#include <signal.h>

#include "app/zorvanDlg.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "exchange/progress_text.h"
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

namespace {

std::string StoppedText(const ProgressState& s) {
  const std::string procedure = ProcedureNameShown(s.mode);
  switch (s.phase) {
    case ProgressPhase::kIdle:
    case ProgressPhase::kProbing:
      return "探测手持机时";
    case ProgressPhase::kPreparing:
      return procedure + ", 尚未传送数据";
    case ProgressPhase::kErasing:
      return procedure + ", 擦除第 " + std::to_string(ShownSector(s)) + "/" +
             std::to_string(s.sectors) + " 扇区时";
    case ProgressPhase::kSending:
    case ProgressPhase::kReceiving:
      return procedure + (s.phase == ProgressPhase::kSending ? ", 已发送 " : ", 已接收 ") +
             std::to_string(s.doneBytes) + "/" + std::to_string(s.totalBytes) + " 字节";
    case ProgressPhase::kStoring:
      return procedure + ", 保存文件时";
    case ProgressPhase::kEnded:
      break;
  }
  return procedure;
}

}  // namespace

CString StoppedLine(const ProgressState& state) {
  return CString("传送已停止: ") + StoppedText(state).c_str() + "\r\n";
}

std::string EndInterruptedExchange(CTransferDlg* dlg, int signo) {
  if (dlg != nullptr && dlg->m_hCom != INVALID_HANDLE_VALUE) {
    PurgeComm(dlg->m_hCom, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    CloseHandle(dlg->m_hCom);
    dlg->m_hCom = INVALID_HANDLE_VALUE;
  }
  CFile::RemoveTemporaryFiles();
  const std::string how = signo == kInterruptStop
                              ? std::string("stopped by the operator")
                              : std::string("interrupted by ") + InterruptSignalName(signo);
  const std::string outcome = how + " " + DescribeProgress(CurrentProgress());
  if (ExchangeRecord::InProgress()) {
    ExchangeInterrupted(signo == kInterruptStop ? 0 : signo, outcome);
    ExchangeRecord::RecordInterrupted();
  }
  return outcome;
}

void InstallWindowInterrupts(CTransferDlg& dlg) {
  InterruptInstall([&dlg](int signo) {
    if (signo == kInterruptStop) {
      // Where it stood is taken before the ending steps move the counts.
      dlg.m_strStopLine = StoppedLine(CurrentProgress());
      EndInterruptedExchange(&dlg, signo);
      return;
    }
    EndInterruptedExchange(&dlg, signo);
    // Closing the window stores the settings, as every way out does.
    dlg.DestroyWindow();
  });
  AfxWatchInterrupts();
}
