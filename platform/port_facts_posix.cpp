#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "cradles.h"
#include "port_facts.h"
#include "port_names.h"

namespace {

namespace fs = std::filesystem;

// Where udev keeps what it recorded of each device, by its numbers.
const char kUdevDataDir[] = "/run/udev/data";
// A udev record is a few hundred bytes; a longer one is read this far.
constexpr size_t kUdevRecordBytes = 65536;
// udev's rule folders, the one that wins first: a file in an earlier folder
// stands in for one of the same name in a later one.
const char* const kUdevRuleDirs[] = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                     "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
// brltty's program, wherever a distribution puts it.
const char* const kBrlttyPrograms[] = {"/usr/bin/brltty", "/bin/brltty", "/usr/sbin/brltty",
                                       "/sbin/brltty"};
// USB serial bridges that brltty's rules take for braille displays, as
// udev's PRODUCT value spells them (vendor/product): WCH CH340, Silicon Labs
// CP210x, FTDI FT232.
const char* const kBridgesBrlttyTakes[] = {"1a86/7523", "10c4/ea60", "403/6001"};
// Levels of sysfs above a tty's device to look for the USB device's ids:
// the port, the interface, the device.
constexpr int kLevelsToUsbDevice = 3;

std::string UserName(uid_t uid) {
  const passwd* pw = ::getpwuid(uid);
  return pw != nullptr ? std::string(pw->pw_name) : std::to_string(uid);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The processes other than this one with a descriptor open on device.
void FindHolders(const std::string& device, DeviceFacts* facts) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::stoi(pid) == ::getpid()) continue;
    std::error_code fdEc;
    fs::directory_iterator fds(it->path() / "fd", fdEc);
    if (fdEc) {
      facts->holdersHidden = facts->holdersHidden || fdEc.value() == EACCES;
      continue;
    }
    for (fs::directory_iterator fdEnd; fds != fdEnd; fds.increment(fdEc)) {
      if (fdEc) break;
      char target[4096];
      const ssize_t n = ::readlink(fds->path().c_str(), target, sizeof target - 1);
      if (n <= 0 || std::string(target, static_cast<size_t>(n)) != device) continue;
      facts->holders.push_back({std::stoi(pid), SmallFileText("/proc/" + pid + "/comm")});
      break;
    }
  }
}

// Opens the device as the program does; what the open, its lock and the
// driver's low latency say.
void TryOpen(const std::string& path, DeviceFacts* facts) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    facts->openError = errno;
    return;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    facts->locked = errno == EWOULDBLOCK;
  } else {
    ::flock(fd, LOCK_UN);
  }
  serial_struct serial = {};
  if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
    if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
      facts->lowLatency = 1;
    } else {
      serial_struct asked = serial;
      asked.flags |= ASYNC_LOW_LATENCY;
      facts->lowLatency = ::ioctl(fd, TIOCSSERIAL, &asked) == 0 ? 1 : 0;
      if (facts->lowLatency == 1) ::ioctl(fd, TIOCSSERIAL, &serial);
    }
  }
  ::close(fd);
}

// Who may use it: owner, group, bits, and this user's part in the group.
void Permissions(const struct stat& st, DeviceFacts* facts) {
  facts->owner = UserName(st.st_uid);
  facts->mode = st.st_mode & 07777;
  facts->groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  const group* gr = ::getgrgid(st.st_gid);
  facts->group = gr != nullptr ? std::string(gr->gr_name) : std::to_string(st.st_gid);
  std::vector<gid_t> groups(static_cast<size_t>(std::max(0, ::getgroups(0, nullptr))));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.resize(static_cast<size_t>(std::max(0, count)));
  facts->inGroup = ::getegid() == st.st_gid ||
                   std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
  const passwd* pw = ::getpwuid(::getuid());
  if (pw == nullptr) return;
  facts->listedInGroup = pw->pw_gid == st.st_gid;
  for (char** member = gr != nullptr ? gr->gr_mem : nullptr; member && *member; ++member) {
    if (std::string(*member) == pw->pw_name) facts->listedInGroup = true;
  }
}

// The driver, the USB ids and the latency timer, from sysfs.
void DriverFacts(DeviceFacts* facts) {
  facts->tty = TtyName(facts->device);
  facts->driver = TtyDriver(facts->tty);
  const std::string latency = SysfsText("class/tty/" + facts->tty + "/device/latency_timer");
  if (!latency.empty() && latency.find_first_not_of("0123456789") == std::string::npos) {
    facts->latencyTimerMs = std::stoi(latency);
  }
  std::string dir = DeviceBehind(SysfsDir() + "/class/tty/" + facts->tty + "/device");
  for (int level = 0; level <= kLevelsToUsbDevice && !dir.empty(); ++level) {
    const std::string vendor = SmallFileText(dir + "/idVendor");
    if (!vendor.empty()) {
      facts->vendorId = vendor;
      facts->productId = SmallFileText(dir + "/idProduct");
      return;
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
}

// What udev recorded of the device.
void UdevFacts(const struct stat& st, DeviceFacts* facts) {
  if (!S_ISCHR(st.st_mode)) return;
  const std::string record = SmallFileText(std::string(kUdevDataDir) + "/c" +
                                               std::to_string(major(st.st_rdev)) + ":" +
                                               std::to_string(minor(st.st_rdev)),
                                           kUdevRecordBytes);
  facts->udevKnown = !record.empty();
  facts->modemManagerIgnores = ("\n" + record + "\n").find("\nE:ID_MM_DEVICE_IGNORE=1\n") !=
                               std::string::npos;
}

// The file of this name in force among udev's rule folders: the first
// found; "" when none is.
std::string RulesInForce(const std::string& name) {
  for (const char* dir : kUdevRuleDirs) {
    const std::string path = std::string(dir) + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return path;
  }
  return std::string();
}

}  // namespace

DeviceFacts LookAtDevice(const std::string& path) {
  DeviceFacts facts;
  facts.path = path;
  facts.device = DeviceBehind(path);
  if (facts.device.empty()) {
    facts.openError = ENOENT;
    return facts;
  }
  struct stat st;
  if (::stat(facts.device.c_str(), &st) == 0) {
    Permissions(st, &facts);
    UdevFacts(st, &facts);
  }
  FindHolders(facts.device, &facts);
  TryOpen(facts.device, &facts);
  DriverFacts(&facts);
  return facts;
}

PcFacts LookAtPc(const std::string& rulesName) {
  PcFacts pc;
  pc.user = UserName(::getuid());
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (SmallFileText("/proc/" + pid + "/comm") == "ModemManager") {
      pc.modemManager.push_back({std::stoi(pid), "ModemManager"});
    }
  }
  for (const char* program : kBrlttyPrograms) {
    pc.brlttyInstalled = pc.brlttyInstalled || ::access(program, X_OK) == 0;
  }
  // brltty's rules, each file by its name as it is in force.
  std::vector<std::string> names;
  for (const char* dir : kUdevRuleDirs) {
    ec.clear();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.find("brltty") != std::string::npos &&
          std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
      }
    }
  }
  for (const std::string& name : names) {
    const std::string path = RulesInForce(name);
    const std::string text = Lower(SmallFileText(path, 1u << 20));
    for (const char* bridge : kBridgesBrlttyTakes) {
      if (pc.brlttyRules.empty() && text.find(bridge) != std::string::npos) pc.brlttyRules = path;
    }
  }
  for (const std::string& path : PresentSerialDevices()) {
    if (path.rfind("/dev/tty", 0) == 0) pc.usbTtys.push_back(path);
  }
  pc.rulesInstalled = RulesInForce(rulesName);
  return pc;
}
