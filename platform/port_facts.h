// What the system tells about a serial device and about this PC, for a
// check of both (zorvan --doctor): who may open the device and who holds
// it, what udev recorded of it, its driver's latency, and the services that
// take USB serial adapters for their own (ModemManager, brltty). Facts
// only, no judgement and no texts: the command line judges them.
//
// Nothing here changes the device: a look opens it (for reading and
// writing, without waiting for carrier, as the program's own open does),
// asks what it may and closes it again, putting back what it tried.
#pragma once

#include <string>
#include <vector>

// A process that has a device open.
struct DeviceHolder {
  int pid = 0;
  std::string name;  // its command name (/proc/PID/comm)
};

struct DeviceFacts {
  std::string path;    // as looked at
  std::string device;  // where it leads; "" when nothing is there
  int openError = 0;   // errno of opening it for reading and writing; 0 when it opened
  bool locked = false;  // it opened, but another program holds its lock (as zorvan takes)
  // Its owner and group (names, or numbers without one), its permission bits,
  // whether the group may read and write it, whether this process has that
  // group, and whether the group database lists this user in it (a login
  // after it was added gives it).
  std::string owner;
  std::string group;
  unsigned mode = 0;
  bool groupMayUse = false;
  bool inGroup = false;
  bool listedInGroup = false;
  // Other processes that have it open, as far as this user may see them.
  std::vector<DeviceHolder> holders;
  bool holdersHidden = false;  // some processes' descriptors could not be read
  std::string tty;             // "ttyUSB0"
  std::string driver;          // "ftdi_sio", "cdc_acm"; "" when sysfs does not tell
  std::string vendorId;        // the USB device's ids ("0403", "6001"); "" for none
  std::string productId;
  int latencyTimerMs = -1;     // the driver's latency timer; -1 when it has none
  int lowLatency = -1;         // the driver takes low latency: 1, refuses it: 0, not asked: -1
  bool udevKnown = false;      // udev keeps a record of the device
  bool modemManagerIgnores = false;  // that record says ID_MM_DEVICE_IGNORE=1
};

// The facts of the device at path (a port's device or link).
DeviceFacts LookAtDevice(const std::string& path);

struct PcFacts {
  std::string user;                       // this process's user name
  std::vector<DeviceHolder> modemManager;  // ModemManager processes running
  bool brlttyInstalled = false;
  // The udev rules by which brltty takes common USB serial bridges (CH340,
  // CP210x, FTDI) for braille displays; "" when none is in force (none
  // installed, or masked in /etc/udev/rules.d).
  std::string brlttyRules;
  std::vector<std::string> usbTtys;  // /dev/ttyUSB*, /dev/ttyACM* present
  std::string rulesInstalled;        // the package's udev rules, where found; "" when not
};

// The facts of this PC; rulesName is the file name of the package's udev
// rules, looked for in udev's folders.
PcFacts LookAtPc(const std::string& rulesName);
