/*
 * Checks this PC and its serial ports and prints each problem together with a command or step
 * against it. RunDoctor collects facts with LookAtPc and LookAtDevice, has JudgePc and JudgePort
 * turn them into findings, and prints these port by port. The fixes are text for the user; none is
 * run here. Findings gather in one list, whose size decides the summary and the exit status.
 */
#include "cli/doctor.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/shown_line.h"
#include "exchange/exit_status.h"
#include "platform/port_names.h"

// Passed to LookAtPc and named in the ModemManager fix, so that both speak of the same file.
const char kCradleRulesName[] = "70-zorvan-cradles.rules";

namespace {

// ---- Every text of the check, each %s filled in order ---------------------
const char kThisPc[] = "this PC";
const char kBrltty[] = "brltty takes USB serial adapters (CH340, CP210x, FTDI) for braille "
                       "displays and holds them (%s)";
const char kBrlttyFix[] = "sudo apt-get purge brltty (unless a braille display is used)";
const char kNoCradleName[] = "%s has no cradle name in %s (udev did not name it)";
const char kNoCradleNameFix[] = "sudo udevadm trigger --subsystem-match=tty --action=add";
const char kNothingToCheck[] = "no cradle is plugged in and no COM port is mapped";
const char kNothingToCheckFix[] = "plug a cradle's adapter in, then zorvan --list-ports";
const char kNotMapped[] = "%s is not mapped: it means %s, %s";
const char kNoUart[] = "which has no serial port behind it or only root may use";
const char kLinkToNothing[] = "%s links %s, which is not there";
const char kLinkToNothingFix[] = "plug the adapter in, or map %s again: %s";
const char kNotPlugged[] = "no cradle %s is plugged in";
const char kNotPluggedFix[] = "plug the cradle's adapter in (zorvan --list-ports lists the cradles)";
const char kMissing[] = "%s does not exist";
const char kMissingFix[] = "zorvan --list-ports (the devices there)";
const char kNewLogin[] = "%s may be used by the group %s, which %s joined after this login";
const char kNewLoginFix[] = "log out and in again";
const char kJoinGroup[] = "%s may be used by the group %s only";
const char kJoinGroupFix[] = "sudo usermod -aG %s %s, then log in again";
const char kOwnerOnly[] = "%s may be used by %s only (mode %s, group %s)";
// Takes the vendor id, the product id and the device, in that order. The uaccess tag lets the user
// at the seat open the device, and MODE 0660 with GROUP gives the members of dialout the same; the
// last command applies the rule without a new plug-in. The file's number must stay below 73, where
// systemd's own rules act on the uaccess tag.
const char kOwnerOnlyUsbFix[] =
    "echo 'SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"%s\", ATTRS{idProduct}==\"%s\", "
    "TAG+=\"uaccess\", GROUP=\"dialout\", MODE=\"0660\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | "
    "sudo tee -a /etc/udev/rules.d/70-zorvan-local.rules && sudo udevadm control --reload && "
    "sudo udevadm trigger --action=change %s";
const char kOwnerOnlyFix[] = "sudo setfacl -m u:%s:rw %s (until the device is made again)";
const char kHeldBy[] = "%s is held by process %s (%s)";
// Stopping frees the port now but does not outlast a reboot; the ModemManager finding of step 4 in
// JudgePort carries the lasting fix.
const char kHeldByModemManagerFix[] = "sudo systemctl stop ModemManager (and see the next lines)";
const char kHeldByBrlttyFix[] = "sudo apt-get purge brltty";
const char kHeldByFix[] = "kill %s (once it is done with the port)";
const char kHeldUnseen[] = "%s is held by another program that this user cannot see";
const char kHeldUnseenFix[] = "sudo fuser -v %s";
const char kDoesNotOpen[] = "%s does not open: %s";
const char kDoesNotOpenFix[] = "check the adapter and its cable; zorvan --list-ports";
const char kModemManager[] = "ModemManager runs and may probe %s with AT commands, holding it "
                             "for seconds and sending bytes to the handheld";
const char kModemManagerRulesFix[] = "install zorvan's package (its udev rules %s keep "
                                     "ModemManager off USB serial adapters), or %s";
const char kModemManagerIdsFix[] =
    "echo 'SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"%s\", ATTRS{idProduct}==\"%s\", "
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee -a /etc/udev/rules.d/70-zorvan-local.rules && "
    "sudo udevadm control --reload && sudo udevadm trigger --action=change %s";
const char kModemManagerOffFix[] = "sudo systemctl disable --now ModemManager";
const char kLatency[] = "%s's latency timer is %s ms: the adapter holds what the handheld "
                        "sends up to that long";
const char kLatencyFix[] = "echo 1 | sudo tee /sys/class/tty/%s/device/latency_timer (zorvan's "
                           "udev rules set it for FTDI adapters)";
const char kNoLowLatency[] = "%s's driver (%s) refuses low latency: answers may come late";
const char kNoLowLatencyFix[] = "give the stations a longer answer grace: --grace 50";
const char kUnstableLink[] = "%s links %s, whose number may change from one plug-in to the next";
const char kNetworkPort[] = "%s: a network port; only local devices are checked here";
const char kPortOk[] = "%s: ok (%s)";
const char kPortServed[] = "%s: ok (%s, served by zorvan, process %s)";
// The command name of zorvan's own stations: one holding a port is serving
// it, nothing to fix.
const char kStationName[] = "zorvan";
const char kPcOk[] = "%s: ok";
const char kFindingLine[] = "%s: %s; fix: %s";
const char kSummaryNone[] = "zorvan --doctor: nothing to fix";
const char kSummary[] = "zorvan --doctor: %s to fix";

// The text with each %s replaced by the next of args.
std::string Text(const char* format, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
      out += *arg++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string Octal(unsigned mode) {
  char text[16];
  // At least four octal digits: 432 gives "0660".
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

bool IsUsbTty(const std::string& tty) {
  return tty.rfind("ttyUSB", 0) == 0 || tty.rfind("ttyACM", 0) == 0;
}

// What the device shows as in a finding: the port's path and where it leads.
std::string Shown(const DeviceFacts& d) {
  return d.device.empty() || d.device == d.path ? d.path : d.device;
}

}  // namespace

std::vector<Finding> JudgePc(const PcFacts& pc, const std::vector<Cradle>& cradles) {
  std::vector<Finding> found;
  if (pc.brlttyInstalled && !pc.brlttyRules.empty()) {
    found.push_back({kThisPc, Text(kBrltty, {pc.brlttyRules}), kBrlttyFix});
  }
  for (const std::string& tty : pc.usbTtys) {
    const std::string device = DeviceBehind(tty);
    bool named = false;
    for (const Cradle& c : cradles) named = named || c.device == device;
    if (!named) {
      found.push_back({kThisPc, Text(kNoCradleName, {tty, CradleDir()}), kNoCradleNameFix});
    }
  }
  return found;
}

// Judges in the order in which problems would be met. Step 1 returns at once, since without a
// device the later facts mean nothing; the later steps add up, so one port may give several
// findings. An empty result means that the port is ok.
std::vector<Finding> JudgePort(const PortToCheck& port, const PcFacts& pc) {
  std::vector<Finding> found;
  const DeviceFacts& d = port.device;
  const auto add = [&](const std::string& problem, const std::string& fix) {
    found.push_back({port.name, problem, fix});
  };
  const std::string map = MapCommand(port.name.c_str(), port.suggestion);

  // 1. Something to open: a COMn that is mapped, a device there.
  if (port.needsMapping) {
    add(Text(kNotMapped, {port.name, d.path, kNoUart}), map);
    return found;
  }
  if (d.device.empty()) {
    // RunDoctor sets linked for a COMn that resolves to its own link. Here the device at the
    // link's end is missing, so the finding names the link's text.
    if (port.linked) {
      add(Text(kLinkToNothing, {port.name, port.linkText}), Text(kLinkToNothingFix, {port.name, map}));
    } else if (port.cradleLabel) {
      add(Text(kNotPlugged, {port.name}), kNotPluggedFix);
    } else {
      add(Text(kMissing, {d.path}), kMissingFix);
    }
    return found;
  }

  // 2. This user may open it.
  const std::string shown = Shown(d);
  if (d.openError == EACCES || d.openError == EPERM) {
    // The order of these tests matters: a user listed in the group whose session lacks it needs
    // only a new login, and the second test would match that case too. A group member who is still
    // refused falls through to the owner-only findings, where a known vendor id makes a lasting
    // udev rule possible and its absence leaves an ACL on the device.
    if (d.groupMayUse && !d.inGroup && d.listedInGroup) {
      add(Text(kNewLogin, {shown, d.group, pc.user}), kNewLoginFix);
    } else if (d.groupMayUse && !d.inGroup) {
      add(Text(kJoinGroup, {shown, d.group}), Text(kJoinGroupFix, {d.group, pc.user}));
    } else if (!d.vendorId.empty()) {
      add(Text(kOwnerOnly, {shown, d.owner, Octal(d.mode), d.group}),
          Text(kOwnerOnlyUsbFix, {d.vendorId, d.productId, shown}));
    } else {
      add(Text(kOwnerOnly, {shown, d.owner, Octal(d.mode), d.group}),
          Text(kOwnerOnlyFix, {pc.user, shown}));
    }
  }

  // 3. Nobody else holds it (a station of zorvan's own serves it).
  bool served = false;
  for (const DeviceHolder& h : d.holders) {
    if (h.name == kStationName) {
      served = true;
      continue;
    }
    const std::string fix = h.name == "ModemManager" ? std::string(kHeldByModemManagerFix)
                            : h.name == "brltty"     ? std::string(kHeldByBrlttyFix)
                                                     : Text(kHeldByFix, {std::to_string(h.pid)});
    add(Text(kHeldBy, {shown, std::to_string(h.pid), h.name}), fix);
  }
  // The port is busy though no holder was found, as happens when the process belongs to another
  // user and its open files cannot be read.
  if (d.holders.empty() && !served && (d.locked || d.openError == EBUSY)) {
    add(Text(kHeldUnseen, {shown}), Text(kHeldUnseenFix, {shown}));
  }
  // EACCES and EPERM were judged in step 2 and EBUSY belongs to the holders above, so none of them
  // is reported a second time here.
  if (d.openError != 0 && d.openError != EACCES && d.openError != EPERM && d.openError != EBUSY) {
    add(Text(kDoesNotOpen, {shown, std::strerror(d.openError)}), kDoesNotOpenFix);
  }

  // 4. What the desktop and the driver do to a USB adapter.
  const bool usb = IsUsbTty(d.tty);
  if (usb && !pc.modemManager.empty() && !d.modemManagerIgnores) {
    const std::string off = kModemManagerOffFix;
    // A rule by ids can only be written when the vendor id is known; without it, or with no rules
    // installed, the fix is the package or switching ModemManager off.
    if (pc.rulesInstalled.empty() || d.vendorId.empty()) {
      add(Text(kModemManager, {shown}), Text(kModemManagerRulesFix, {kCradleRulesName, off}));
    } else {
      add(Text(kModemManager, {shown}), Text(kModemManagerIdsFix, {d.vendorId, d.productId, shown}));
    }
  }
  // A timer of 16 ms is a finding, one of 1 ms is not.
  if (d.latencyTimerMs > 1) {
    add(Text(kLatency, {shown, std::to_string(d.latencyTimerMs)}), Text(kLatencyFix, {d.tty}));
  }
  if (usb && d.lowLatency == 0) {
    add(Text(kNoLowLatency, {shown, d.driver.empty() ? d.tty : d.driver}), kNoLowLatencyFix);
  }

  // 5. A COMn that names a tty by its number.
  if (port.linked && usb && port.linkText.rfind("/dev/tty", 0) == 0) {
    // This cradle's own entry goes first, as the suggestion may belong to another adapter.
    const std::string stable = !port.cradleEntry.empty() ? port.cradleEntry : port.suggestion;
    add(Text(kUnstableLink, {port.name, port.linkText}), MapCommand(port.name.c_str(), stable));
  }
  return found;
}

// Succeeds only when no finding was made; having nothing to check is a finding too. Each port's
// findings are printed before the next port is looked at.
int RunDoctor(const std::vector<std::string>& ports) {
  const PcFacts pc = LookAtPc(kCradleRulesName);
  const std::vector<Cradle> cradles = PresentCradles();

  // 1. The ports: those given, else every cradle and every mapped COMn.
  std::vector<std::string> names = ports;
  if (names.empty()) {
    for (const Cradle& c : cradles) names.push_back(c.label);
    for (int n = kFirstComPort; n <= kLastComPort; ++n) {
      const std::string com = ComPortName(n);
      // A COMn counts as mapped when its name resolves to its own link path. The others are left
      // out, or a run without --port would report each unmapped number.
      if (ResolvePortName(com.c_str()) == PortLinkPath(com.c_str())) names.push_back(com);
    }
  }
  // A device to map a COMn to: a cradle, else an adapter present.
  std::string suggestion = "/dev/ttyUSB0";
  const std::vector<std::string> present = PresentSerialDevices();
  if (!cradles.empty()) {
    suggestion = cradles.front().entry;
  } else if (!present.empty()) {
    suggestion = present.front();
  }

  // 2. The findings, this PC's first.
  std::vector<Finding> found = JudgePc(pc, cradles);
  if (names.empty()) found.push_back({kThisPc, kNothingToCheck, kNothingToCheckFix});
  if (found.empty()) PrintShownf(stdout, kPcOk, kThisPc);
  // Index of the first finding not printed yet. It outlives this loop so that the one over the
  // ports goes on from there and prints each finding once.
  size_t shown = 0;
  for (; shown < found.size(); ++shown) {
    PrintShownf(stdout, kFindingLine, found[shown].subject.c_str(), found[shown].problem.c_str(),
                found[shown].fix.c_str());
  }
  for (const std::string& name : names) {
    // A network port gets its line but adds no finding, so it does not change the exit status.
    if (!PortUrl(name.c_str()).empty()) {
      PrintShownf(stdout, kNetworkPort, name.c_str());
      continue;
    }
    PortToCheck port;
    port.name = name;
    port.com = IsComPortName(name.c_str());
    const std::string path = ResolvePortName(name.c_str());
    port.linked = port.com && path == PortLinkPath(name.c_str());
    if (port.linked) {
      char text[4096];
      const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
      // readlink writes no ending zero, so the length it returned sets the string; on failure
      // linkText stays empty.
      if (n > 0) port.linkText.assign(text, static_cast<size_t>(n));
    }
    port.needsMapping = PortNeedsMapping(name.c_str());
    port.cradleLabel = IsCradleLabelForm(name) && !port.com;
    const std::string label = PortCradle(name.c_str());
    for (const Cradle& c : cradles) {
      if (c.label == label) port.cradleEntry = c.entry;
    }
    port.suggestion = suggestion;
    port.device = LookAtDevice(path);
    const std::vector<Finding> more = JudgePort(port, pc);
    const auto station = std::find_if(port.device.holders.begin(), port.device.holders.end(),
                                      [](const DeviceHolder& h) { return h.name == kStationName; });
    // The ok lines are for a port without findings: one that zorvan serves but whose latency timer
    // is 16 ms shows the finding alone.
    if (more.empty() && station != port.device.holders.end()) {
      PrintShownf(stdout, kPortServed, name.c_str(), Shown(port.device).c_str(),
                  std::to_string(station->pid).c_str());
    } else if (more.empty()) {
      PrintShownf(stdout, kPortOk, name.c_str(), Shown(port.device).c_str());
    }
    found.insert(found.end(), more.begin(), more.end());
    for (; shown < found.size(); ++shown) {
      PrintShownf(stdout, kFindingLine, found[shown].subject.c_str(), found[shown].problem.c_str(),
                  found[shown].fix.c_str());
    }
  }
  if (found.empty()) {
    PrintShown(stdout, kSummaryNone);
    return kExitSuccess;
  }
  const std::string count =
      std::to_string(found.size()) + (found.size() == 1 ? " thing" : " things");
  PrintShownf(stdout, kSummary, count.c_str());
  return kExitFailure;
}
