#include "cli/port_list.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cli/shown_line.h"
#include "exchange/text_columns.h"
#include "platform/cradles.h"
#include "platform/language.h"
#include "platform/serial.h"

namespace {

// What a user maps a COMn name to when no adapter is there to name.
const char kExampleAdapter[] = "/dev/ttyUSB0";

// A cell of the cradles' table: "-" when there is nothing to show.
std::string Cell(const std::string& text) { return text.empty() ? "-" : text; }

// The COM ports whose links lead to device, "COM2" or "COM2,COM5"; "" for none.
std::string ComPortsOf(const std::string& device) {
  std::string names;
  for (int n = kFirstComPort; n <= kLastComPort; ++n) {
    const std::string name = ComPortName(n);
    const std::string resolved = ResolvePortName(name.c_str());
    if (resolved != PortLinkPath(name.c_str()) || DeviceBehind(resolved) != device) continue;
    names += (names.empty() ? "" : ",") + name;
  }
  return names;
}

// The cradles: label, device, by-id name, driver, the COM ports on them.
void ListCradles(std::FILE* out, const std::vector<Cradle>& cradles) {
  if (cradles.empty()) {
    PrintShownf(out, "No cradle in %s (a USB serial adapter plugged in makes one).",
                CradleDir().c_str());
    return;
  }
  std::vector<std::vector<std::string>> rows = {
      {ShownText("cradle"), ShownText("device"), "by-id", ShownText("driver"), "COM"}};
  for (const Cradle& c : cradles) {
    rows.push_back({c.label, Cell(c.device), Cell(ByIdName(c.entry)),
                    Cell(TtyDriver(TtyName(c.entry))), Cell(ComPortsOf(c.device))});
  }
  std::vector<size_t> width(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], TextColumns(row[i]));
  }
  PrintShownf(out, "Cradles in %s (--port takes the label):", CradleDir().c_str());
  for (const auto& row : rows) {
    std::string line = " ";
    for (size_t i = 0; i < row.size(); ++i) {
      line += " " + (i + 1 < row.size() ? PaddedToColumns(row[i], width[i] + 1) : row[i]);
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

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
      if (PortNeedsMapping(pszPort)) {
        return std::string("not mapped: no serial port behind it that this user may use; map it: ") +
               MapCommand(pszPort, kExampleAdapter);
      }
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
    std::fprintf(out, "%s  %s  %s\n", name.c_str(), ShownText(PortDeviceText(name.c_str())).c_str(),
                 ShownText(status).c_str());
  }

  // 2. The cradles.
  const std::vector<Cradle> cradles = PresentCradles();
  ListCradles(out, cradles);

  // 3. Devices present that none of them stands for; a device that a
  //    by-id name already showed is not shown again. A cradle's is mapped
  //    by its entry, whose name stays with its socket.
  std::vector<std::string> unmapped;
  for (const std::string& path : PresentSerialDevices()) {
    const std::string device = DeviceBehind(path);
    if (device.empty() || !mapped.insert(device).second) continue;
    unmapped.push_back(path);
  }
  if (unmapped.empty()) {
    PrintShown(out,
               "No other serial device (USB adapters show up as /dev/ttyUSB* or /dev/ttyACM*).");
    return;
  }
  const std::string target = freeName.empty() ? ComPortName(kFirstComPort) : freeName;
  PrintShown(out, "Serial devices that no COM port stands for, with the command that maps each:");
  for (const std::string& path : unmapped) {
    const std::string device = DeviceBehind(path);
    const std::string shown = device == path ? path : path + " (" + device + ")";
    std::string stable = path;
    for (const Cradle& c : cradles) {
      if (c.device == device) stable = c.entry;
    }
    std::fprintf(out, "  %s\n    %s\n", shown.c_str(), MapCommand(target.c_str(), stable).c_str());
  }
}
