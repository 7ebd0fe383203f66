// The Start handler: opens and configures the port, probes the handheld and
// runs the procedure that the handheld's mode character chooses.
#include "app/zorvanDlg.h"
#include "link/comm.h"
#include "link/port_report.h"

namespace {

constexpr DWORD kBaudRate = CBR_115200;
constexpr BYTE kByteSize = 8;
// The handheld has this long from the probe's write to answer.
constexpr DWORD kProbeAnswerMs = 20;
constexpr int kProbeAreaBytes = 48;
constexpr DWORD kProbeReadBytes = 24;
// The mode character alone decides.
constexpr DWORD kProbeNeedBytes = 1;

const char kProbe[] = "\r";
const char* const kNoAnswerLine = "手持机无应答!\r\n";

}  // namespace

void CTransferDlg::OnStart() {
  // 1. The port named by the selected item ("" when none is selected).
  CString strPort;
  m_ctlPort.GetWindowText(strPort);

  // 2. A port left open by an earlier failed time-out setting.
  if (m_hCom != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
  }

  // 3-4. Open it. The box ends with the device tried and why it failed.
  m_hCom = CreateFileA(strPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  if (m_hCom == INVALID_HANDLE_VALUE) {
    const CString strDetail = OpenFailureDetail(strPort, SerialLastErrno());
    MessageBox(CString("打开串口失败!\n串口不存在,或其他程序正在使用该串口!\n") + strDetail,
               kErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }

  // 5-7. 115200 bit/s, 8 data bits, no parity, one stop bit; the rest of the
  //      line settings stay as the driver has them.
  DCB dcb;
  if (!GetCommState(m_hCom, &dcb)) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
    MessageBox("GetCommState失败!", kErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }
  dcb.BaudRate = kBaudRate;
  dcb.ByteSize = kByteSize;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  if (!SetCommState(m_hCom, &dcb)) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
    MessageBox("SetCommState失败!", kErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }

  // 8. The event mask is set but never waited on.
  if (!SetCommMask(m_hCom, EV_RXCHAR)) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
    MessageBox("SetCommMask失败!", kErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }

  // 9. Reads return at once with what has arrived; writes have no time-out.
  //    On failure the port stays open until the next Start or Exit.
  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(m_hCom, &timeouts)) {
    MessageBox("SetCommTimeouts失败!", kErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }

  // 10-11. Probe: one carriage return, then whatever arrived within the pause
  //        (and the grace, which every answer of this click gets).
  g_dwAnswerGraceMs = m_dwAnswerGraceMs;
  char answer[kProbeAreaBytes];
  CommandStep(m_hCom, kProbe, kProbeAnswerMs, answer, sizeof answer, kProbeReadBytes,
              kProbeNeedBytes);

  // 12-13. The first byte chooses the procedure.
  switch (answer[0]) {
    case '$':
      DownloadCode();
      break;
    case '%':
      UploadDataFile();
      break;
    case '#':
      DownloadDataFile();
      break;
    default:
      if (m_strLog.IsEmpty()) {
        m_strLog = kNoAnswerLine;
      } else {
        m_strLog = m_strLog + kSeparatorLine + kNoAnswerLine;
      }
      RefreshLog();
      break;
  }

  // 14. The port lives for one click.
  CloseHandle(m_hCom);
  m_hCom = INVALID_HANDLE_VALUE;
}
