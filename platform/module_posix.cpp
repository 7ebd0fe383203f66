#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "cstring.h"
#include "module.h"

namespace {

// First buffer for readlink, and the largest one tried, in bytes.
constexpr size_t kLinkBufStart = 256;
constexpr size_t kLinkBufMax = 1 << 16;

// The longest prefix of s of at most max bytes that does not cut a GBK
// double-byte character in two.
size_t GbkPrefix(const std::string& s, size_t max) {
  size_t i = 0;
  while (i < s.size()) {
    const size_t len = IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + len > max) break;
    i += len;
  }
  return i;
}

}  // namespace

std::string ExecutablePath() {
  for (size_t size = kLinkBufStart; size <= kLinkBufMax; size *= 2) {
    std::vector<char> buf(size);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
  }
  return std::string();
}

std::string HomeDir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

DWORD GetModuleFileNameA(HMODULE, LPSTR lpFilename, DWORD nSize) {
  if (!lpFilename || nSize == 0) return 0;
  const std::string path = Utf8ToGbk(ExecutablePath());
  const size_t n = GbkPrefix(path, nSize - 1);
  std::memcpy(lpFilename, path.data(), n);
  lpFilename[n] = '\0';
  return static_cast<DWORD>(n);
}

std::string XdgProgramDir(const char* variable, const char* homeFallback) {
  // By the XDG base directory rules a relative value is ignored.
  const char* xdg = getenv(variable);
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/zorvan";
  return HomeDir() + homeFallback + "/zorvan";
}

std::string ConfigDir() { return XdgProgramDir("XDG_CONFIG_HOME", "/.config"); }

bool MakeFolders(const std::string& path, mode_t mode) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      if (::mkdir(path.substr(0, at).c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}
