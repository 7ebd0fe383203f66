#include "app/interrupted.h"

#include <signal.h>

#include "app/history.h"
#include "app/progress.h"
#include "app/zorvanDlg.h"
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

std::string EndInterruptedExchange(CTransferDlg* dlg, int signo) {
  if (dlg != nullptr && dlg->m_hCom != INVALID_HANDLE_VALUE) {
    PurgeComm(dlg->m_hCom, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    CloseHandle(dlg->m_hCom);
    dlg->m_hCom = INVALID_HANDLE_VALUE;
  }
  CFile::RemoveTemporaryFiles();
  const std::string outcome = std::string("interrupted by ") + InterruptSignalName(signo) + " " +
                              DescribeProgress(CurrentProgress());
  if (ExchangeRecord::InProgress()) {
    ExchangeInterrupted(signo, outcome);
    ExchangeRecord::RecordInterrupted();
  }
  return outcome;
}

void InstallWindowInterrupts(CTransferDlg& dlg) {
  InterruptInstall([&dlg](int signo) {
    EndInterruptedExchange(&dlg, signo);
    // Closing the window stores the settings, as every way out does.
    dlg.DestroyWindow();
  });
  AfxWatchInterrupts();
}
