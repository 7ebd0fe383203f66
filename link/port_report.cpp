#include "link/port_report.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "platform/afxwin.h"
#include "platform/codepage.h"
#include "platform/serial.h"

namespace {

// What a user puts on a COMn name when the port is missing.
const char kExampleAdapter[] = "/dev/ttyUSB0";
// The group that may open serial devices on most distributions.
const char kSerialGroupHint[] = "sudo usermod -aG dialout $USER";
constexpr char kFirstCom = '1';
constexpr char kLastCom = '9';

// Whether the port opens now, or why not, for the port list; *missing tells
// whether no device answers to it.
std::string OpenStatusText(const char* pszPort, bool* missing) {
  *missing = false;
  const HANDLE hCom = CreateFileA(pszPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
  if (hCom != INVALID_HANDLE_VALUE) {
    CloseHandle(hCom);
    return "opens";
  }
  const int err = SerialLastErrno();
  const PortFault fault = ClassifyOpenFailure(pszPort, err);
  *missing = fault == PortFault::kMissing;
  switch (fault) {
    case PortFault::kMissing:
      return "no such device";
    case PortFault::kDenied:
      return std::string("permission denied: join the dialout group (") + kSerialGroupHint +
             ", then log in again)";
    case PortFault::kBusy:
      return "held by another program";
    case PortFault::kNotSerial:
      return "not a serial device";
    default:
      return std::strerror(err);
  }
}

}  // namespace

PortFault ClassifyOpenFailure(const char* pszPort, int err) {
  if (pszPort == nullptr || *pszPort == '\0') return PortFault::kNoName;
  if (ResolvePortName(pszPort).empty()) return PortFault::kNotAPort;
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case ELOOP:
      return PortFault::kMissing;
    case EACCES:
    case EPERM:
    case EROFS:
      return PortFault::kDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return PortFault::kBusy;
    case ENOTTY:
      return PortFault::kNotSerial;
    default:
      return PortFault::kOther;
  }
}

std::string PortDeviceText(const char* pszPort) {
  const std::string path = ResolvePortName(pszPort);
  if (path.empty() || path != PortLinkPath(pszPort)) return path;
  const std::string device = DeviceBehind(path);
  return path + " -> " + (device.empty() ? "?" : device);
}

std::string MapCommand(const char* pszPort, const std::string& device) {
  const std::string link = PortLinkPath(pszPort);
  const std::string folder = link.substr(0, link.rfind('/'));
  return "mkdir -p " + folder + " && ln -sfn " + device + " " + link;
}

CString OpenFailureDetail(const char* pszPort, int err) {
  const std::string device = PortDeviceText(pszPort);
  const CString name(pszPort);
  // A device path names itself; a COMn name shows what it stands for.
  const CString port =
      device == pszPort ? name + ": " : name + " (" + CString(Utf8ToGbk(device)) + "): ";
  switch (ClassifyOpenFailure(pszPort, err)) {
    case PortFault::kNoName:
      return "未选择串口。";
    case PortFault::kNotAPort:
      return name + ": 不是串口名(应为 COM1 至 COM9,或设备路径)。";
    case PortFault::kMissing:
      if (!PortLinkPath(pszPort).empty()) {
        return port + "设备不存在。把 USB 串口适配器映射为" + name + ": " +
               CString(Utf8ToGbk(MapCommand(pszPort, kExampleAdapter)));
      }
      return port + "设备不存在。";
    case PortFault::kDenied:
      return port + "没有使用该设备的权限。请把用户加入 dialout 组(" + kSerialGroupHint +
             "),重新登录后再试。";
    case PortFault::kBusy:
      return port + "设备已被其他程序占用。";
    case PortFault::kNotSerial:
      return port + "不是串口设备。";
    case PortFault::kOther:
      break;
  }
  return port + CString(Utf8ToGbk(std::strerror(err)));
}

void ListPorts(std::FILE* out) {
  // 1. COM1 to COM9; the devices they stand for, and the first name free
  //    for a new mapping (no link, no device that answers).
  std::set<std::string> mapped;
  std::string freeName;
  for (char n = kFirstCom; n <= kLastCom; ++n) {
    const std::string name = std::string("COM") + n;
    const std::string resolved = ResolvePortName(name.c_str());
    const std::string device = DeviceBehind(resolved);
    if (!device.empty()) mapped.insert(device);
    bool missing = false;
    const std::string status = OpenStatusText(name.c_str(), &missing);
    const bool linked = resolved == PortLinkPath(name.c_str());
    if (freeName.empty() && missing && !linked) freeName = name;
    std::fprintf(out, "%s  %s  %s\n", name.c_str(), PortDeviceText(name.c_str()).c_str(),
                 status.c_str());
  }

  // 2. Devices present that none of them stands for; a device that a
  //    by-id name already showed is not shown again.
  std::vector<std::string> unmapped;
  for (const std::string& path : PresentSerialDevices()) {
    const std::string device = DeviceBehind(path);
    if (device.empty() || !mapped.insert(device).second) continue;
    unmapped.push_back(path);
  }
  if (unmapped.empty()) {
    std::fputs("No other serial device (USB adapters show up as /dev/ttyUSB* or /dev/ttyACM*).\n",
               out);
    return;
  }
  const std::string target = freeName.empty() ? "COM1" : freeName;
  std::fputs("Serial devices that no COM port stands for, with the command that maps each:\n", out);
  for (const std::string& path : unmapped) {
    const std::string device = DeviceBehind(path);
    const std::string shown = device == path ? path : path + " (" + device + ")";
    std::fprintf(out, "  %s\n    %s\n", shown.c_str(), MapCommand(target.c_str(), path).c_str());
  }
}

void ShowPortDevices(CComboBox& ports) {
  for (int i = 0; i < ports.GetCount(); ++i) {
    CString strPort;
    ports.GetLBText(i, strPort);
    ports.SetItemTip(i, CString(Utf8ToGbk(PortDeviceText(strPort))));
  }
}
