// Cradles: the USB sockets that serial adapters are plugged into, named by
// where they are rather than by the tty number the kernel handed out.
//
// A cradle is an entry of the cradle folder, /dev/serial/by-path (udev
// makes one symbolic link per USB serial device there, named after its
// position: pci-0000:00:14.0-usb-0:1.2.3:1.0-port0); the environment
// variable ZORVAN_CRADLE_DIR names another folder (tests fill one with
// links to pseudo-terminals). Its label is the short name an engineer reads
// off the hubs:
//
//   usb-1.2.3            root port 1, hub port 2, hub port 3 (the usual case)
//   usb-1.2.3-if2        the adapter's interface 2 (a two- or four-port chip)
//   usb-1.2.3-port1      the driver's port 1 of interface 0 (one interface,
//                        several ports)
//   usb-03:00.0-1.2.3    the same socket on another USB controller: its PCI
//                        address as lspci shows it (or a platform device's
//                        name), for every controller but the home one
//   pci-0000:00:16.3     an entry that is no USB position: its name
//
// The home controller is the one of the lowest-numbered USB bus (usb1 in
// sysfs): the PC's first controller, the same from one boot to the next,
// and independent of what is plugged in, so a label never changes when
// another cradle comes or goes. A PC whose sysfs shows no USB bus (a test
// machine, a container) has none, and no label carries a controller. The
// USB revision that newer udev puts in some names (usbv2-0:...) and the
// configuration number are no part of a label: one socket, one label; two
// entries of one device are one cradle.
//
// ZORVAN_SYSFS_DIR names another sysfs root than /sys, for tests. Paths are
// as the system spells them (UTF-8 bytes).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The cradle folder: $ZORVAN_CRADLE_DIR, else /dev/serial/by-path.
std::string CradleDir();

// The sysfs root: $ZORVAN_SYSFS_DIR, else /sys.
std::string SysfsDir();

// The home controller's sysfs name below sysfsRoot (the device the lowest
// usbN bus hangs from: "0000:00:14.0", "xhci-hcd.0.auto"); "" when sysfs
// shows no USB bus.
std::string HomeUsbController(const std::string& sysfsRoot);

// The label of a cradle folder's entry name, given the home controller
// (as above; "" for none, when no label carries a controller).
std::string CradleLabel(const std::string& entryName, const std::string& homeController);

// True when name has the form of a USB cradle's label (above), whether or
// not such a cradle is plugged in now.
bool IsCradleLabelForm(const std::string& name);

// One cradle present.
struct Cradle {
  std::string label;   // "usb-1.2.3"
  std::string entry;   // the folder's entry, a whole path
  std::string device;  // where it leads ("/dev/ttyUSB0"); "" for a link to nothing
};

// The cradles in the folder now, ordered by label (ports compared as
// numbers, so usb-1.2 comes before usb-1.10). An entry whose name starts
// with '.' (udev's temporary names) is none.
std::vector<Cradle> PresentCradles();

// The same for another folder and home controller.
std::vector<Cradle> CradlesIn(const std::string& folder, const std::string& homeController);

// The cradle present with this label; false when there is none.
bool FindCradle(const std::string& label, Cradle* cradle);

// The path a cradle label opens: the entry of the cradle present with that
// label, else (for a label of the USB form) CradleDir()/label, which does
// not exist, so that the open fails as for an unplugged device; "" for a
// name that is no label.
std::string CradleEntryPath(const std::string& label);

// The label of the cradle a device path leads to (a cradle's entry, the
// device itself, or any link to it); "" when it leads to no cradle.
std::string CradleOfDevice(const std::string& path);

// The text of a small file (a sysfs attribute, a udev record), at most
// maxBytes of it, without the line ends at its end; "" when it cannot be
// read.
std::string SmallFileText(const std::string& path, size_t maxBytes = 4096);

// A sysfs attribute's text (relative is below SysfsDir(): "class/tty/ttyS0/
// type"), as above.
std::string SysfsText(const std::string& relative);

// The tty's name of a device ("ttyUSB0" for /dev/ttyUSB0 or any link to
// it); "" when it leads nowhere.
std::string TtyName(const std::string& path);

// The kernel driver behind a tty ("ftdi_sio", "cdc_acm"; from sysfs); ""
// when sysfs does not tell.
std::string TtyDriver(const std::string& tty);

// The /dev/serial/by-id name (the entry's file name) that leads to the same
// device as path; "" when none does. With ZORVAN_CRADLE_DIR set, the by-id
// folder beside it.
std::string ByIdName(const std::string& path);
