// The Start handler: opens and configures the port, probes the handheld and
// runs the procedure that the handheld's mode character chooses.
#include "app/interrupted.h"
#include "app/zorvanDlg.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "exchange/result.h"
#include "link/comm.h"
#include "link/port_report.h"
#include "platform/interrupt.h"

namespace {

constexpr DWORD kBaudRate = CBR_115200;
constexpr BYTE kByteSize = 8;
constexpr int kProbeAreaBytes = 48;
constexpr DWORD kProbeReadBytes = 24;
// The mode character alone decides.
constexpr DWORD kProbeNeedBytes = 1;

const char kProbe[] = "\r";

// Second lines of the set-up boxes: the device tried (%s) and what to do.
const char kGetCommStateHint[] = "无法读取 %s 的线路设置: 请检查设备, 或选择其他串口。";
const char kSetCommStateHint[] =
    "%s 不接受 115200 bit/s、8 位数据、无校验、1 位停止位且无流控制的设置: "
    "请选择其他串口或适配器。";
const char kSetCommMaskHint[] = "无法设置 %s 的接收事件: 请检查设备, 或选择其他串口。";
const char kSetCommTimeoutsHint[] =
    "无法设置 %s 的读写超时; 串口暂时保持打开, 下次按启动时重新打开: 请检查设备, 然后按启动。";

// The box's text: the failure's own line, then the hint about the device.
CString WithDeviceHint(const char* text, const char* hint, const CString& device) {
  CString line;
  line.Format(hint, device.GetString());
  return CString(text) + "\n" + line;
}

// Shows a port that cannot be opened or set up, which ends the exchange.
// The transcript keeps the box's text as an entry of its own.
void PortFailed(CTransferDlg& dlg, const char* step, const CString& text) {
  ExchangePortFailed(step, text);
  if (!dlg.m_strLog.IsEmpty()) dlg.m_strLog += kSeparatorLine;
  dlg.ShowErrorBox(text, MB_OK | MB_ICONERROR);
  dlg.RefreshLog();
}

}  // namespace

const char* const kNoAnswerLine = "手持机无应答!\r\n";
const char* const kDeviceLostText = "串口设备已断开: ";

CString DeviceLostLine(const CString& device) {
  return CString(kDeviceLostText) + device + "\r\n";
}
const char* const kPortOpenFailedText = "打开串口失败!\n串口不存在,或其他程序正在使用该串口!";
const char* const kGetCommStateFailedText = "GetCommState失败!";
const char* const kSetCommStateFailedText = "SetCommState失败!";
const char* const kSetCommMaskFailedText = "SetCommMask失败!";
const char* const kSetCommTimeoutsFailedText = "SetCommTimeouts失败!";

void CTransferDlg::OnStart() {
  // 1. The port named by the selected item ("" when none is selected).
  CString strPort;
  m_ctlPort.GetWindowText(strPort);
  // Appends this exchange's line to the history on every way out.
  const ExchangeRecord record(strPort);
  // A Stop meant for an earlier exchange stops nothing now.
  InterruptCancelStop();

  // 2. A port left open by an earlier failed time-out setting.
  if (m_hCom != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
  }

  // 3-4. Open it. The box ends with the device tried and why it failed.
  m_hCom = CreateFileA(strPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  if (m_hCom == INVALID_HANDLE_VALUE) {
    const CString text =
        CString(kPortOpenFailedText) + "\n" + OpenFailureDetail(strPort, SerialLastErrno());
    PortFailed(*this, "open", text);
    return;
  }

  // The device as the operator knows it, taken now: once it has gone away
  // there is nothing left to look at.
  const CString strDevice = PortAndDevice(strPort);

  // 5-7. 115200 bit/s, 8 data bits, no parity, one stop bit, and no flow
  //      control of either kind, whatever the device was left with (a new
  //      device comes with XON/XOFF on): the protocol paces itself with
  //      pauses and uses every byte value, so flow control could only
  //      swallow 0x11 and 0x13 or stall the line on a cable without CTS.
  //      The rest of the line settings stay as the driver has them.
  DCB dcb;
  if (!GetCommState(m_hCom, &dcb)) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
    PortFailed(*this, "GetCommState",
               WithDeviceHint(kGetCommStateFailedText, kGetCommStateHint, strDevice));
    return;
  }
  dcb.BaudRate = kBaudRate;
  dcb.ByteSize = kByteSize;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  // RTS and DTR stay raised, as opening the port left them, and follow no
  // handshake.
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  if (!SetCommState(m_hCom, &dcb)) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
    PortFailed(*this, "SetCommState",
               WithDeviceHint(kSetCommStateFailedText, kSetCommStateHint, strDevice));
    return;
  }

  // 8. The event mask is set but never waited on.
  if (!SetCommMask(m_hCom, EV_RXCHAR)) {
    CloseHandle(m_hCom);
    m_hCom = INVALID_HANDLE_VALUE;
    PortFailed(*this, "SetCommMask",
               WithDeviceHint(kSetCommMaskFailedText, kSetCommMaskHint, strDevice));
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
    PortFailed(*this, "SetCommTimeouts",
               WithDeviceHint(kSetCommTimeoutsFailedText, kSetCommTimeoutsHint, strDevice));
    return;
  }

  // 10-11. Probe: one carriage return, then whatever arrived within the pause
  //        (and the grace, which every answer of this click gets).
  g_dwAnswerGraceMs = AnswerGraceMsFor(strPort);
  char answer[kProbeAreaBytes];
  CommandStep(m_hCom, kProbe, kProbeAnswerMs, answer, sizeof answer, kProbeReadBytes,
              kProbeNeedBytes);

  // 12-13. The first byte chooses the procedure. A line that ended before
  //        a mode character came is a device gone away at the probe, not a
  //        handheld that did not answer: the lost-device line alone tells
  //        it, below.
  const bool lostAtProbe = !IsProcedureMode(answer[0]) && SerialDeviceLost(m_hCom);
  if (!lostAtProbe) ProgressModeChosen(answer[0]);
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
      if (lostAtProbe) {
        if (!m_strLog.IsEmpty()) m_strLog += kSeparatorLine;
        break;
      }
      // Under the report, the port and device tried and what to do.
      ExchangeNoAnswer(kNoAnswerLine);
      if (m_strLog.IsEmpty()) {
        m_strLog = kNoAnswerLine + ExchangeHint(NoAnswerHint(strPort));
      } else {
        m_strLog = m_strLog + kSeparatorLine + kNoAnswerLine + ExchangeHint(NoAnswerHint(strPort));
      }
      RefreshLog();
      break;
  }

  // A device that went away ended the exchange at its next step; the
  // transcript says which device and that the handheld must be loaded
  // again, unless the exchange had already succeeded.
  if (SerialDeviceLost(m_hCom) && CurrentResult().outcome != ExchangeOutcome::kSucceeded) {
    const CString line = DeviceLostLine(strDevice);
    ExchangeDeviceLost(line, lostAtProbe ? "probe" : nullptr);
    m_strLog += line + ExchangeHint(ReloadHint(CurrentResult().mode, true));
    RefreshLog();
  }

  // Stopped by the operator (a signal leaves its number): the port was
  // closed where it stopped, and the transcript ends saying where that was.
  if (CurrentResult().outcome == ExchangeOutcome::kInterrupted && CurrentResult().signal == 0) {
    m_strLog += EndStoppedExchange();
    RefreshLog();
  }
  InterruptCancelStop();

  // 14. The port lives for one click.
  if (m_hCom != INVALID_HANDLE_VALUE) CloseHandle(m_hCom);
  m_hCom = INVALID_HANDLE_VALUE;
}
