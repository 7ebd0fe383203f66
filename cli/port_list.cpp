#include "cli/port_list.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/serial.h"

namespace {

// Whether the port opens now, or why not; *missing tells whether no device
// answers to it.
std::string OpenStatusText(const char* pszPort, bool* missing) {
  *missing = false;
  const HANDLE hCom = CreateFileA(pszPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
  if (hCom != INVALID_HANDLE_VALUE) {
    CloseHandle(hCom);
    return "opens";
  }
  const int err = SerialLastErrno();
  const SerialFault fault = ClassifyOpenFailure(pszPort, err);
  *missing = fault == SerialFault::kMissing;
  // A network port says why in the network's terms.
  if (!PortUrl(pszPort).empty()) return SerialLastError();
  switch (fault) {
    case SerialFault::kMissing:
      return "no such device";
    case SerialFault::kDenied:
      return std::string("permission denied: join the dialout group (") + kSerialGroupCommand +
             ", then log in again)";
    case SerialFault::kBusy:
      return "held by another program";
    case SerialFault::kNotSerial:
      return "not a serial device";
    default:
      return std::strerror(err);
  }
}

}  // namespace

void ListPorts(std::FILE* out) {
  // 1. COM1 to COM9; the devices they stand for, and the first name free
  //    for a new mapping (no link, no device that answers).
  std::set<std::string> mapped;
  std::string freeName;
  for (int n = kFirstComPort; n <= kLastComPort; ++n) {
    const std::string name = ComPortName(n);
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
  const std::string target = freeName.empty() ? ComPortName(kFirstComPort) : freeName;
  std::fputs("Serial devices that no COM port stands for, with the command that maps each:\n", out);
  for (const std::string& path : unmapped) {
    const std::string device = DeviceBehind(path);
    const std::string shown = device == path ? path : path + " (" + device + ")";
    std::fprintf(out, "  %s\n    %s\n", shown.c_str(), MapCommand(target.c_str(), path).c_str());
  }
}
