// Port names and the devices behind them.
//
// "COMn" (n from kFirstComPort to kLastComPort, any letter case) resolves to
// the symbolic link $XDG_CONFIG_HOME/zorvan/dosdevices/comn when it exists,
// otherwise to /dev/ttyS<n-1>. A name that starts with '/' is a device path
// and is used as it stands. A network port's URL (rfc2217://HOST:PORT or
// socket://HOST:PORT, net_url.h) names a port on a serial device server;
// a COMn stands for one when its link's target is such a URL (ln -sfn
// rfc2217://cradle-3:4001 ~/.config/zorvan/dosdevices/com3: a link that
// leads nowhere on disk, read for its text). A cradle's label (usb-1.2.3,
// cradles.h) names the entry of the cradle with that label, or, while no
// such cradle is plugged in, a path in the cradle folder that does not
// exist (the port is then missing, as an unplugged device is). Any other
// name names no port. Paths are as the system spells them (UTF-8 bytes).
#pragma once

#include <string>
#include <vector>

// The COMn names a user can choose, COM1 to COM9.
constexpr int kFirstComPort = 1;
constexpr int kLastComPort = 9;

// "COMn" for n.
std::string ComPortName(int n);

// TRUE for COM1 to COM9, in any letter case.
bool IsComPortName(const char* name);

// The device path that a port name resolves to ("" when the name names no
// port), as CreateFileA would open it; for a network port, its URL.
std::string ResolvePortName(const char* name);

// The network port's URL that a name stands for: the name itself when it is
// a well-formed URL, the target of a COMn's link when that is one; "" for
// a local port or a name that names none.
std::string PortUrl(const char* name);

// True when the name stands for a local device that is not there now (no
// such file behind the path or link). A network port is never missing
// here: only a connection would tell.
bool PortDeviceMissing(const char* name);

// The link that maps the port name COMn to a device, whether it exists or
// not; "" for any other name.
std::string PortLinkPath(const char* name);

// Where a path ends after its links are followed; "" when it leads nowhere.
std::string DeviceBehind(const std::string& path);

// The serial devices that USB adapters and modems show up as, sorted:
// /dev/serial/by-id/* (names that stay the same from one plug-in to the
// next), /dev/ttyUSB*, /dev/ttyACM*.
std::vector<std::string> PresentSerialDevices();

// The device a port name stands for as a person should see it: the device
// path or URL, or for a COMn name mapped by a link and a cradle's label, the
// link or entry and where it leads (a device or a URL).
std::string PortDeviceText(const char* name);

// TRUE for a COMn name that no link maps and whose /dev/ttyS<n-1> is no
// port to use: sysfs shows no UART behind it (its type is 0, the kernel's
// PORT_UNKNOWN) or it does not exist, or it belongs to root alone (owner
// and group) and this user may not open it. The remedy for such a name is
// a mapping, not a group.
bool PortNeedsMapping(const char* name);

// The label of the cradle a port name leads to (the label itself, a device
// path or a COMn link that leads to a cradle's device); "" when it leads to
// none.
std::string PortCradle(const char* name);

// The shell command that maps the port name COMn to device.
std::string MapCommand(const char* name, const std::string& device);

// The shell command that lets the user open serial devices on most
// distributions (a new login is needed after it).
extern const char kSerialGroupCommand[];

// The port name as one spelling: COMn in capitals (COM1 and com1 are one
// port), any other name as it stands.
std::string CanonicalPortName(const std::string& name);
