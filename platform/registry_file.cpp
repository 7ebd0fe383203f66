// The registry calls over the settings file (its text form is in
// registry_text.h). The file is read afresh by every call, so two processes
// see each other's saves; a change re-reads it under an exclusive lock on its
// folder, applies only its own key or value and replaces the whole file
// through a temporary file, so the last save wins for the values it writes
// and every other line stays as it found it. Only a regular file is read: a
// FIFO, a device or a folder in its place is opened without waiting, reads as
// absent values and is never replaced.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "cstring.h"
#include "module.h"
#include "registry.h"
#include "registry_text.h"

namespace {

constexpr char kStoreFileName[] = "registry.reg";
// Beside the store, in the same folder, so the rename never crosses file systems.
constexpr char kTempSuffix[] = ".tmp";
// Mode of a newly written store file, before the umask.
constexpr mode_t kStoreFileMode = 0666;

// What a handle returned by RegCreateKeyA points to.
struct OpenKey {
  std::string path;
};

bool g_readOnly = false;
std::set<const OpenKey*> g_openKeys;

// ---- Names -----------------------------------------------------------------

const char* RootName(HKEY hKey) {
  if (hKey == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (hKey == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (hKey == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (hKey == HKEY_USERS) return "HKEY_USERS";
  return nullptr;
}

// The full path of a root key or of an open handle; false for anything else.
bool KeyPath(HKEY hKey, std::string* path) {
  if (const char* root = RootName(hKey)) {
    *path = root;
    return true;
  }
  const auto* key = reinterpret_cast<const OpenKey*>(hKey);
  if (g_openKeys.count(key) == 0) return false;
  *path = key->path;
  return true;
}

// parent + each non-empty component of sub ('\\' between components, a GBK
// double-byte character being one unit).
std::string JoinKeyPath(const std::string& parent, const char* sub) {
  std::string path = parent;
  std::string part;
  const std::string s = sub ? sub : "";
  for (size_t i = 0, len = 1; i <= s.size(); i += len) {
    len = i < s.size() ? GbkCharLen(s, i) : 1;
    if (i == s.size() || s[i] == '\\') {
      if (!part.empty()) path += "\\" + part;
      part.clear();
    } else {
      part.append(s, i, len);
    }
  }
  return path;
}

// ---- The file ----------------------------------------------------------------

using regtext::RegText;

// Opens path without waiting (a FIFO with no writer would block a plain open)
// and without taking a terminal as the controlling one; -1 with errno EINVAL
// when what is there is not a regular file.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Reads the store. A missing file is an empty store; false when something
// is there that cannot be read as a regular file (a change must not then
// replace it).
bool ReadStore(std::string* text) {
  text->clear();
  const int fd = OpenRegularFile(RegistryFilePath(), O_RDONLY);
  if (fd < 0) return errno == ENOENT;
  std::string bytes;
  if (!ReadAll(fd, &bytes)) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  ::close(fd);
  *text = std::move(bytes);
  return true;
}

// Writes the whole text to the temporary file, makes it durable and renames
// it over the store; the old file stays in place on every failure.
bool ReplaceStore(const std::string& text) {
  const std::string path = RegistryFilePath();
  const std::string temp = path + kTempSuffix;
  const int fd = OpenRegularFile(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, kStoreFileMode);
  if (fd < 0) return false;
  if (!WriteAll(fd, text) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = err;
    return false;
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    errno = err;
    return false;
  }
  if (!RenameOver(temp, path)) {
    const int renameErr = errno;
    ::unlink(temp.c_str());
    errno = renameErr;
    return false;
  }
  return true;
}

// Re-reads the store, applies change and writes it back when its text
// changed, all under an exclusive lock on the store's folder so that two
// processes never interleave.
template <typename Change>
LONG ChangeStore(Change change) {
  if (g_readOnly) return ERROR_ACCESS_DENIED;
  MakeFolders(ConfigDir(), kUserDirMode);
  const int dirFd = ::open(ConfigDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return ERROR_ACCESS_DENIED;
  LONG result = ERROR_ACCESS_DENIED;
  std::string before;
  if (::flock(dirFd, LOCK_EX) == 0 && ReadStore(&before)) {
    RegText store(before);
    change(store);
    const std::string after = store.Text();
    if (after == before || ReplaceStore(after)) result = ERROR_SUCCESS;
  }
  const int err = errno;
  ::close(dirFd);  // releases the lock
  errno = err;
  return result;
}

}  // namespace

std::string RegistryFilePath() { return ConfigDir() + "/" + kStoreFileName; }

void RegistrySetReadOnly(bool readOnly) { g_readOnly = readOnly; }

bool RegistryReadOnly() { return g_readOnly; }

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::string parent;
  if (!KeyPath(hKey, &parent)) return ERROR_INVALID_HANDLE;
  const std::string path = JoinKeyPath(parent, lpSubKey);

  std::string text;
  const bool exists = ReadStore(&text) && RegText(text).HasKey(path);
  // Read-only runs get a key that lives in memory only.
  if (!exists && !g_readOnly) {
    const LONG result = ChangeStore([&](RegText& s) { s.AddKey(path); });
    if (result != ERROR_SUCCESS) return result;
  }
  auto* key = new OpenKey{path};
  g_openKeys.insert(key);
  *phkResult = reinterpret_cast<HKEY>(key);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  std::string path;
  if (!KeyPath(hKey, &path)) return ERROR_INVALID_HANDLE;
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  std::string text;
  ReadStore(&text);
  const RegText store(text);
  const regtext::Value* value = store.FindValue(path, lpValueName ? lpValueName : "");
  if (!value) return ERROR_FILE_NOT_FOUND;

  if (lpType) *lpType = value->type;
  const auto size = static_cast<DWORD>(value->data.size());
  if (!lpcbData) return ERROR_SUCCESS;
  if (lpData && size > *lpcbData) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (lpData) std::memcpy(lpData, value->data.data(), size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  std::string path;
  if (!KeyPath(hKey, &path)) return ERROR_INVALID_HANDLE;
  if (!lpData && cbData > 0) return ERROR_INVALID_PARAMETER;
  regtext::Value value;
  value.name = lpValueName ? lpValueName : "";
  value.type = dwType;
  if (cbData > 0) value.data.assign(reinterpret_cast<const char*>(lpData), cbData);
  return ChangeStore([&](RegText& s) { s.SetValue(path, value); });
}

LONG RegCloseKey(HKEY hKey) {
  if (RootName(hKey)) return ERROR_SUCCESS;
  const auto* key = reinterpret_cast<const OpenKey*>(hKey);
  if (g_openKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}
