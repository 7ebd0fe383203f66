#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cradles.h"
#include "port_names.h"

namespace {

const char kByPathDir[] = "/dev/serial/by-path";
const char kSysDir[] = "/sys";
// The PCI domain that most PCs have alone, left out of a controller's tag
// as lspci leaves it out.
const char kFirstPciDomain[] = "0000:";

std::string EnvOr(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An entry name's USB position: the controller part before "-usb-" (or
// "-usbvN-"), the chain of ports, the interface and the driver's port.
struct UsbPosition {
  std::string controller;  // "pci-0000:00:14.0"
  std::string ports;       // "1.2.3"
  std::string interface;   // "0"
  std::string port;        // "0", or "" when the name has none (CDC-ACM)
};

// Reads "<bus>:<ports>:<config>.<interface>[-port<n>]" (path_id's form
// after "usb-"); false for anything else.
bool ParseUsbTail(const std::string& tail, UsbPosition* pos) {
  std::string rest = tail;
  pos->port.clear();
  const size_t dash = rest.rfind("-port");
  if (dash != std::string::npos && AllDigits(rest.substr(dash + 5))) {
    pos->port = rest.substr(dash + 5);
    rest.erase(dash);
  }
  const size_t first = rest.find(':');
  const size_t last = rest.rfind(':');
  if (first == std::string::npos || first == last) return false;
  const std::string bus = rest.substr(0, first);
  pos->ports = rest.substr(first + 1, last - first - 1);
  const std::string configIf = rest.substr(last + 1);
  const size_t dot = configIf.find('.');
  if (!AllDigits(bus) || dot == std::string::npos || !AllDigits(configIf.substr(0, dot)) ||
      !AllDigits(configIf.substr(dot + 1))) {
    return false;
  }
  pos->interface = configIf.substr(dot + 1);
  // Ports: numbers joined by dots.
  size_t start = 0;
  for (;;) {
    const size_t end = pos->ports.find('.', start);
    if (!AllDigits(pos->ports.substr(start, end == std::string::npos ? end : end - start))) {
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool ParseUsbPosition(const std::string& name, UsbPosition* pos) {
  // The last "-usb" that a well-formed tail follows.
  for (size_t at = name.rfind("-usb"); at != std::string::npos && at > 0;
       at = name.rfind("-usb", at - 1)) {
    size_t after = at + 4;
    if (after < name.size() && name[after] == 'v') {
      ++after;
      while (after < name.size() && std::isdigit(static_cast<unsigned char>(name[after]))) ++after;
    }
    if (after >= name.size() || name[after] != '-') continue;
    if (ParseUsbTail(name.substr(after + 1), pos)) {
      pos->controller = name.substr(0, at);
      return true;
    }
  }
  return false;
}

// The sysfs name of the controller a position's controller part ends with:
// its last "pci-" or "platform-" component ("0000:00:14.0",
// "xhci-hcd.0.auto"), or the whole part when it has neither.
std::string ControllerName(const std::string& controller) {
  size_t best = std::string::npos;  // where the last component's name starts
  for (const std::string kind : {"pci-", "platform-"}) {
    const size_t inner = controller.rfind("-" + kind);
    size_t at = inner != std::string::npos ? inner + 1 + kind.size() : std::string::npos;
    if (at == std::string::npos && controller.rfind(kind, 0) == 0) at = kind.size();
    if (at != std::string::npos && (best == std::string::npos || at > best)) best = at;
  }
  return best == std::string::npos ? controller : controller.substr(best);
}

// Label order: runs of digits compared as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ie = i;
      size_t je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
      const std::string na = a.substr(i, ie - i);
      const std::string nb = b.substr(j, je - j);
      const std::string ta = na.substr(std::min(na.find_first_not_of('0'), na.size()));
      const std::string tb = nb.substr(std::min(nb.find_first_not_of('0'), nb.size()));
      if (ta.size() != tb.size()) return ta.size() < tb.size();
      if (ta != tb) return ta < tb;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// The ports part of a label and what follows it: "1.2.3[-ifN][-portN]".
bool IsPortsAndSuffix(const std::string& text) {
  std::string rest = text;
  for (const char* suffix : {"-port", "-if"}) {
    const size_t at = rest.rfind(suffix);
    if (at != std::string::npos && AllDigits(rest.substr(at + std::strlen(suffix)))) {
      rest.erase(at);
    }
  }
  UsbPosition pos;
  return ParseUsbTail("0:" + rest + ":1.0", &pos);
}

}  // namespace

std::string CradleDir() { return EnvOr("ZORVAN_CRADLE_DIR", kByPathDir); }

std::string SysfsDir() { return EnvOr("ZORVAN_SYSFS_DIR", kSysDir); }

std::string HomeUsbController(const std::string& sysfsRoot) {
  namespace fs = std::filesystem;
  std::error_code ec;
  long lowest = -1;
  std::string home;
  for (fs::directory_iterator it(sysfsRoot + "/bus/usb/devices", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("usb", 0) != 0 || !AllDigits(name.substr(3))) continue;
    const long bus = std::stol(name.substr(3));
    const std::string real = DeviceBehind(it->path().string());
    if (real.empty() || (lowest >= 0 && bus >= lowest)) continue;
    lowest = bus;
    home = BaseName(real.substr(0, real.rfind('/')));
  }
  return home;
}

std::string CradleLabel(const std::string& entryName, const std::string& homeController) {
  UsbPosition pos;
  if (!ParseUsbPosition(entryName, &pos)) return entryName;
  std::string label = "usb-";
  const std::string controller = ControllerName(pos.controller);
  if (!homeController.empty() && controller != homeController) {
    const bool firstDomain = controller.rfind(kFirstPciDomain, 0) == 0;
    std::string tag = firstDomain ? controller.substr(std::strlen(kFirstPciDomain)) : controller;
    // A tag is never empty, so that the label keeps the form a port name
    // has ("pci-0000:-usb-..." is no PCI address, and no label "usb--1").
    if (tag.empty()) tag = pos.controller;
    label += tag + "-";
  }
  label += pos.ports;
  if (pos.interface != "0") label += "-if" + pos.interface;
  if (!pos.port.empty() && pos.port != "0") label += "-port" + pos.port;
  return label;
}

bool IsCradleLabelForm(const std::string& name) {
  if (name.rfind("usb-", 0) != 0) return false;
  const std::string rest = name.substr(4);
  if (IsPortsAndSuffix(rest)) return true;
  // A controller's tag, then the ports: the tag ends at a '-' that the ports
  // follow.
  for (size_t dash = rest.find('-'); dash != std::string::npos; dash = rest.find('-', dash + 1)) {
    if (dash > 0 && IsPortsAndSuffix(rest.substr(dash + 1))) return true;
  }
  return false;
}

std::vector<Cradle> CradlesIn(const std::string& folder, const std::string& homeController) {
  namespace fs = std::filesystem;
  std::vector<Cradle> found;
  std::vector<bool> revisioned;  // the entry's name gives the USB revision
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;
    Cradle c;
    c.label = CradleLabel(name, homeController);
    c.entry = folder + "/" + name;
    c.device = DeviceBehind(c.entry);
    const bool withRevision = name.find("-usbv") != std::string::npos;
    // One socket, one cradle: of two entries with one label, the one
    // without the USB revision in its name stays.
    const auto same = std::find_if(found.begin(), found.end(),
                                   [&](const Cradle& other) { return other.label == c.label; });
    if (same != found.end()) {
      const size_t i = static_cast<size_t>(same - found.begin());
      if (revisioned[i] && !withRevision) {
        found[i] = c;
        revisioned[i] = false;
      }
      continue;
    }
    found.push_back(c);
    revisioned.push_back(withRevision);
  }
  std::sort(found.begin(), found.end(),
            [](const Cradle& a, const Cradle& b) { return NaturalLess(a.label, b.label); });
  return found;
}

std::vector<Cradle> PresentCradles() {
  // The PC's controllers do not come and go with its cradles: read once a
  // process (for each sysfs root), not at every look at a port.
  static std::string sysfs;
  static std::string home;
  if (sysfs.empty() || sysfs != SysfsDir()) {
    sysfs = SysfsDir();
    home = HomeUsbController(sysfs);
  }
  return CradlesIn(CradleDir(), home);
}

bool FindCradle(const std::string& label, Cradle* cradle) {
  if (label.empty()) return false;
  for (const Cradle& c : PresentCradles()) {
    if (c.label == label) {
      *cradle = c;
      return true;
    }
  }
  return false;
}

std::string CradleEntryPath(const std::string& label) {
  Cradle c;
  if (FindCradle(label, &c)) return c.entry;
  return IsCradleLabelForm(label) ? CradleDir() + "/" + label : std::string();
}

std::string CradleOfDevice(const std::string& path) {
  const std::string device = DeviceBehind(path);
  if (device.empty()) return std::string();
  for (const Cradle& c : PresentCradles()) {
    if (c.device == device) return c.label;
  }
  return std::string();
}

std::string SmallFileText(const std::string& path, size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text(maxBytes, '\0');
  size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = ::read(fd, &text[got], maxBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string SysfsText(const std::string& relative) {
  return SmallFileText(SysfsDir() + "/" + relative);
}

std::string TtyName(const std::string& path) {
  const std::string device = DeviceBehind(path);
  return device.empty() ? std::string() : BaseName(device);
}

std::string TtyDriver(const std::string& tty) {
  if (tty.empty()) return std::string();
  const std::string driver = DeviceBehind(SysfsDir() + "/class/tty/" + tty + "/device/driver");
  return driver.empty() ? std::string() : BaseName(driver);
}

std::string ByIdName(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string device = DeviceBehind(path);
  if (device.empty()) return std::string();
  const std::string folder = CradleDir();
  const std::string byId = folder.substr(0, folder.rfind('/') + 1) + "by-id";
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) {
    if (DeviceBehind(it->path().string()) == device) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}
