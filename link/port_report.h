// Why a port did not open, told the operator in the program's texts: which
// device the port name stands for and what kept it from opening, with the
// remedy where there is one (mapping a COMn name to a device, joining the
// group that may use serial devices). The platform layer finds the device
// and the reason (port_names.h, serial.h); this is only the wording.
#pragma once

#include "platform/cstring.h"

// The port as the operator knows it (GBK): a device path alone, a COMn name
// or a URL with what it stands for, "COM1 (/dev/ttyS0)".
CString PortAndDevice(const char* pszPort);

// The last line of the open-failure box: the device tried and the reason,
// from the port name and the errno of the failed open. For a network port
// the reason is the network's (SerialLastError of that open). A COMn that
// no link maps and whose /dev/ttyS<n-1> is no port to use (port_names.h
// PortNeedsMapping) says that it is not mapped and how to map it.
CString OpenFailureDetail(const char* pszPort, int err);

// The line under the no-answer report: the port and device tried and the
// likely cause. A COMn name that no link maps stands for /dev/ttyS<n-1>, a
// port that opens on many PCs with nothing behind it: the line says so and
// gives the command that maps it to an adapter. Otherwise the handheld was
// most likely not in its transfer screen. GBK, with its line end.
CString NoAnswerHint(const char* pszPort);
