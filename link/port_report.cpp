#include "link/port_report.h"

#include <cstring>
#include <string>
#include <vector>

#include "exchange/result.h"
#include "platform/codepage.h"
#include "platform/serial.h"

namespace {

// What a user puts on a COMn name when the port is missing.
const char kExampleAdapter[] = "/dev/ttyUSB0";

}  // namespace

CString PortAndDevice(const char* pszPort) {
  // A device path names itself; a COMn name shows what it stands for.
  return CString(Utf8ToGbk(PortAndDeviceText(GbkToUtf8(pszPort), PortDeviceText(pszPort))));
}

CString OpenFailureDetail(const char* pszPort, int err) {
  const CString name(pszPort);
  const CString port = PortAndDevice(pszPort) + ": ";
  const SerialFault fault = ClassifyOpenFailure(pszPort, err);
  // A network port says why in the network's terms.
  if (fault != SerialFault::kNoName && fault != SerialFault::kNotAPort &&
      !PortUrl(pszPort).empty()) {
    return port + CString(Utf8ToGbk(SerialLastError()));
  }
  // A COMn that no link maps, whose built-in port is none to use: the
  // mapping is the remedy, whatever the open said.
  if (fault != SerialFault::kNoName && fault != SerialFault::kNotAPort &&
      PortNeedsMapping(pszPort)) {
    return name + " 未映射: " + CString(Utf8ToGbk(ResolvePortName(pszPort))) +
           " 后面没有可用的串口(或只有 root 能用)。把 USB 串口适配器映射为" + name + ": " +
           CString(Utf8ToGbk(MapCommand(pszPort, kExampleAdapter)));
  }
  switch (fault) {
    case SerialFault::kNoName:
      return "未选择串口。";
    case SerialFault::kNotAPort:
      return name +
             ": 不是串口名(应为 COM1 至 COM9、设备路径,或 "
             "rfc2217://主机:端口、socket://主机:端口)。";
    case SerialFault::kMissing:
      if (!PortLinkPath(pszPort).empty()) {
        return port + "设备不存在。把 USB 串口适配器映射为" + name + ": " +
               CString(Utf8ToGbk(MapCommand(pszPort, kExampleAdapter)));
      }
      return port + "设备不存在。";
    case SerialFault::kDenied:
      return port + "没有使用该设备的权限。请把用户加入 dialout 组(" + kSerialGroupCommand +
             "),重新登录后再试。";
    case SerialFault::kBusy:
      return port + "设备已被其他程序占用。";
    case SerialFault::kNotSerial:
      return port + "不是串口设备。";
    case SerialFault::kSocket:
    case SerialFault::kLinkLoop:
      return port +
             (fault == SerialFault::kSocket ? "是一个套接字(socket), 不是串口设备。"
                                            : "符号链接绕成了循环, 找不到设备。") +
             (PortLinkPath(pszPort).empty()
                  ? CString()
                  : "请把" + name + "映射到串口设备: " +
                        CString(Utf8ToGbk(MapCommand(pszPort, kExampleAdapter))));
    case SerialFault::kOther:
      break;
  }
  return port + CString(Utf8ToGbk(std::strerror(err)));
}

CString NoAnswerHint(const char* pszPort) {
  const CString name(pszPort);
  // A COMn name without its link resolves to the /dev/ttyS device.
  const std::string link = PortLinkPath(pszPort);
  if (!link.empty() && ResolvePortName(pszPort) != link) {
    // The adapter the user most likely means: the first one present.
    const std::vector<std::string> present = PresentSerialDevices();
    const std::string adapter = present.empty() ? kExampleAdapter : present.front();
    return name + " 未映射, 即 " + CString(Utf8ToGbk(ResolvePortName(pszPort))) +
           "。手持机接在 USB 串口适配器上时, 先映射: " +
           CString(Utf8ToGbk(MapCommand(pszPort, adapter))) + "\r\n";
  }
  return PortAndDevice(pszPort) + " 上无应答: 请将手持机置于传送界面, 然后按启动。\r\n";
}
