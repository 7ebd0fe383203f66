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
    ExchangeInterrupted(signo == kInterruptStop ? 0 : signo, outcome,
                        ReloadHintText(CurrentProgress().mode, false));
    ExchangeRecord::RecordInterrupted();
  }
  return outcome;
}

void InstallWindowInterrupts(CTransferDlg& dlg) {
  InterruptInstall([&dlg](int signo) {
    if (signo == kInterruptStop) {
      // Where it stood is taken before the ending steps move the counts.
      dlg.m_strStopLine =
          StoppedLine(CurrentProgress()) + ReloadHint(CurrentProgress().mode, false);
      EndInterruptedExchange(&dlg, signo);
      return;
    }
    EndInterruptedExchange(&dlg, signo);
    // Closing the window stores the settings, as every way out does.
    dlg.DestroyWindow();
  });
  AfxWatchInterrupts();
}
