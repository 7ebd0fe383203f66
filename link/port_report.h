// Why a port did not open, told the operator: which device the port name
// stands for and what kept it from opening, with the remedy where there is
// one (mapping a COMn name to a device, joining the group that may use
// serial devices).
#pragma once

#include <cstdio>
#include <string>

#include "platform/cstring.h"

class CComboBox;

// What kept a port from opening, from the port name and the errno of the
// failed open.
enum class PortFault {
  kNoName,     // no port chosen
  kNotAPort,   // a name that is neither COMn nor a device path
  kMissing,    // no such device
  kDenied,     // the user may not open it
  kBusy,       // another program holds it
  kNotSerial,  // it is not a serial device
  kOther,      // any other reason; the system's text tells it
};
PortFault ClassifyOpenFailure(const char* pszPort, int err);

// The device a port name stands for as the operator should see it: the
// device path, or for a COMn name mapped by a link, the link and where it
// leads. UTF-8.
std::string PortDeviceText(const char* pszPort);

// The shell command that maps COMn (n from the port name) to device. UTF-8.
std::string MapCommand(const char* pszPort, const std::string& device);

// The last line of the open-failure box: the device tried and the reason,
// in the program's texts.
CString OpenFailureDetail(const char* pszPort, int err);

// Lists the ports for a terminal, in UTF-8: COM1 to COM9 with the device each
// stands for and whether it opens (or why not), then the serial devices
// present that no COMn stands for, each with the command that maps it.
void ListPorts(std::FILE* out);

// Gives every item of a port list the device it stands for as its tooltip.
void ShowPortDevices(CComboBox& ports);
