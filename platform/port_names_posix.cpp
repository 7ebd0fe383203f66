/*
 * Turns a port name into a device path or a network URL and answers questions about what lies
 * behind it. ResolvePortName gives the path and PortUrl tells network ports apart; the queries
 * about missing devices, mapping, cradles and display text are built on these two. Nothing is
 * cached here, so a changed link or a newly plugged device counts from the next call on.
 * IsComPortName vouches for the fourth character, from which both the link path and the /dev/ttyS
 * number are made.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codepage.h"
#include "cradles.h"
#include "module.h"
#include "net_url.h"
#include "port_names.h"

const char kSerialGroupCommand[] = "sudo usermod -aG dialout $USER";

std::string ComPortName(int n) { return "COM" + std::to_string(n); }

bool IsComPortName(const char* name) {
  return name && std::strlen(name) == 4 && (name[0] == 'C' || name[0] == 'c') &&
         (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
         name[3] >= '0' + kFirstComPort && name[3] <= '0' + kLastComPort;
}

std::string PortLinkPath(const char* name) {
  if (!IsComPortName(name)) return std::string();
  // The digit is appended as a character and "com" is in small letters, so COM3 and com3 share one
  // link.
  return ConfigDir() + "/dosdevices/com" + name[3];
}

namespace {

// The text of a symbolic link ("" when path is none).
std::string LinkText(const std::string& path) {
  char buf[4096];
  // readlink adds no terminator, so the length comes from n; for a missing path or one that is no
  // link n is -1, which ends as "".
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool IsPortUrl(const std::string& text) {
  netport::Url url;
  return netport::ParseUrl(text, &url, nullptr);
}

}  // namespace

std::string PortUrl(const char* name) {
  if (!name || !*name) return std::string();
  if (netport::LooksLikeUrl(name)) return IsPortUrl(name) ? std::string(name) : std::string();
  const std::string link = PortLinkPath(name);
  if (link.empty()) return std::string();
  const std::string target = LinkText(link);
  return netport::LooksLikeUrl(target.c_str()) && IsPortUrl(target) ? target : std::string();
}

bool PortDeviceMissing(const char* name) {
  // This must come first: a link whose target is a URL leads nowhere on disk, so the stat below
  // would report the network port as missing.
  if (!PortUrl(name).empty()) return false;
  const std::string path = ResolvePortName(name);
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) != 0;
}

std::string ResolvePortName(const char* name) {
  if (!name || !*name) return std::string();
  if (name[0] == '/') return GbkToUtf8(name);
  if (netport::LooksLikeUrl(name)) return PortUrl(name);
  const std::string link = PortLinkPath(name);
  if (link.empty()) return CradleEntryPath(name);
  struct stat st;
  // lstat looks at the link itself, so a link whose device is unplugged still wins and the name
  // does not slip back to a /dev/ttyS port.
  if (::lstat(link.c_str(), &st) == 0) return link;
  // Ports count from 1 and ttyS devices from 0: for COM3, '3' - 1 is '2', which gives /dev/ttyS2.
  return std::string("/dev/ttyS") + static_cast<char>(name[3] - 1);
}

std::string DeviceBehind(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which has to be freed here; it returns
  // null when a part of the path does not exist.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::string();
  std::string out(real);
  std::free(real);
  return out;
}

std::vector<std::string> PresentSerialDevices() {
  namespace fs = std::filesystem;
  std::vector<std::string> byId;
  std::vector<std::string> ttys;
  std::error_code ec;
  // The error code keeps a missing folder from throwing: the loop is then skipped and the list
  // just lacks these names.
  for (fs::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end;
       it.increment(ec)) {
    byId.push_back(it->path().string());
  }
  ec.clear();
  for (fs::directory_iterator it("/dev", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) {
      ttys.push_back(it->path().string());
    }
  }
  std::sort(byId.begin(), byId.end());
  std::sort(ttys.begin(), ttys.end());
  byId.insert(byId.end(), ttys.begin(), ttys.end());
  return byId;
}

std::string PortDeviceText(const char* name) {
  const std::string path = ResolvePortName(name);
  // Only a link or a cradle's entry has something behind it to show; a plain device path or a URL
  // is returned as it is.
  const bool named = path == PortLinkPath(name) || (!path.empty() && path == CradleEntryPath(name));
  if (path.empty() || !named) return path;
  const std::string url = PortUrl(name);
  if (!url.empty()) return path + " -> " + url;
  const std::string device = DeviceBehind(path);
  return path + " -> " + (device.empty() ? "?" : device);
}

bool PortNeedsMapping(const char* name) {
  const std::string link = PortLinkPath(name);
  const std::string path = ResolvePortName(name);
  if (link.empty() || path == link) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;
  // The UART's type as the serial core reports it; unknown when sysfs does
  // not tell (another driver): then the port may well be real.
  if (SysfsText("class/tty/" + path.substr(path.rfind('/') + 1) + "/type") == "0") return true;
  // A device that has a group other than root's does not count, since joining that group can open
  // it.
  return st.st_uid == 0 && st.st_gid == 0 && ::access(path.c_str(), R_OK | W_OK) != 0;
}

std::string PortCradle(const char* name) {
  if (name == nullptr || !PortUrl(name).empty()) return std::string();
  Cradle cradle;
  // The name is tried as a label first; only then is its path followed to a cradle's device.
  if (FindCradle(name, &cradle)) return cradle.label;
  const std::string path = ResolvePortName(name);
  return path.empty() ? std::string() : CradleOfDevice(path);
}

std::string MapCommand(const char* name, const std::string& device) {
  const std::string link = PortLinkPath(name);
  const std::string folder = link.substr(0, link.rfind('/'));
  return "mkdir -p " + folder + " && ln -sfn " + device + " " + link;
}

std::string CanonicalPortName(const std::string& name) {
  if (!IsComPortName(name.c_str())) return name;
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}
