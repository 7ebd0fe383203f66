// The registry calls over a REGEDIT4-style text file. The file is read afresh
// by every call, so two processes see each other's saves; a change re-reads
// it under an exclusive lock on its folder, applies only its own key or value
// and replaces the whole file through a temporary file, so the last save wins
// for the values it writes and leaves everything else as it found it.
//
// File layout, one section per key:
//
//   REGEDIT4
//   ; comment lines start with a semicolon
//
//   [HKEY_USERS\.DEFAULT\Software\kelmit]
//   "PORT"=dword:00000000
//   "FILENAME"="/home/u/fw/main.bin"
//   "COMMSTRING"=hex(1):31,31,35
//
// Text values are GBK bytes. A REG_SZ value is written as a quoted string when
// it is text ending in exactly one zero byte with no control characters; in
// quotes '\\' and '"' are escaped with a backslash and every byte outside
// printable ASCII is written as \xNN, so the file stays plain ASCII. Any other
// value is written as hex(type):bytes (hex: for REG_BINARY), a 4-byte
// REG_DWORD as dword:xxxxxxxx, so the stored bytes come back exactly.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cstring.h"
#include "module.h"
#include "registry.h"

namespace {

constexpr char kStoreFileName[] = "registry.reg";
// Beside the store, in the same folder, so the rename never crosses file systems.
constexpr char kTempSuffix[] = ".tmp";
constexpr char kHeaderLine[] = "REGEDIT4";
constexpr char kHeaderComment[] =
    "; zorvan settings. Text values are GBK bytes; in quoted strings a byte outside\n"
    "; printable ASCII is written as \\xNN. Other values are hex(type):bytes.\n";
// Size of a REG_DWORD value and digits of its text form.
constexpr size_t kDwordBytes = 4;
constexpr size_t kDwordDigits = 8;
// Mode of a newly written store file, before the umask.
constexpr mode_t kStoreFileMode = 0666;

struct Value {
  std::string name;  // empty for the key's default value (@)
  DWORD type;
  std::string data;
};

struct Key {
  std::string path;  // root name and subkeys joined by '\\'
  std::vector<Value> values;
};

struct Store {
  std::deque<Key> keys;  // in file order; a deque keeps references to keys valid
};

// What a handle returned by RegCreateKeyA points to.
struct OpenKey {
  std::string path;
};

bool g_readOnly = false;
std::set<const OpenKey*> g_openKeys;

// ---- Names -----------------------------------------------------------------

// ASCII letters folded to lower case; GBK double-byte characters are kept
// whole, since a trail byte may have the code of a letter.
std::string FoldCase(const std::string& s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(out[i]))) {
      ++i;
    } else if (out[i] >= 'A' && out[i] <= 'Z') {
      out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  }
  return out;
}

bool SameName(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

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
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\\') {
      if (!part.empty()) path += "\\" + part;
      part.clear();
    } else if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      part += s.substr(i, 2);
      ++i;
    } else {
      part += s[i];
    }
  }
  return path;
}

Key* FindKey(Store& store, const std::string& path) {
  for (Key& key : store.keys) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

Key& FindOrAddKey(Store& store, const std::string& path) {
  if (Key* key = FindKey(store, path)) return *key;
  store.keys.push_back(Key{path, {}});
  return store.keys.back();
}

Value* FindValue(Key& key, const std::string& name) {
  for (Value& value : key.values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

void SetValue(Key& key, const Value& value) {
  if (Value* old = FindValue(key, value.name)) {
    old->type = value.type;
    old->data = value.data;
  } else {
    key.values.push_back(value);
  }
}

// ---- Text form ---------------------------------------------------------------

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Both bytes of a GBK double-byte character become \xNN, so a trail byte
// 0x5C never shows as a backslash.
std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const size_t len = IsGbkLeadByte(c) && i + 1 < bytes.size() ? 2 : 1;
    if (len == 1 && (c == '\\' || c == '"')) {
      out += '\\';
      out += bytes[i];
    } else if (len == 2 || c >= 0x80 || IsControl(c)) {
      for (size_t k = 0; k < len; ++k) {
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(bytes[i + k]));
        out += esc;
      }
      i += len - 1;
    } else {
      out += bytes[i];
    }
  }
  return out + "\"";
}

// A REG_SZ value that reads back the same from a quoted string: text, then
// exactly one terminating zero.
bool IsPlainText(const Value& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != '\0') return false;
  for (size_t i = 0; i + 1 < value.data.size(); ++i) {
    if (IsControl(static_cast<unsigned char>(value.data[i]))) return false;
  }
  return true;
}

std::string FormatData(const Value& value) {
  if (IsPlainText(value)) return Quote(value.data.substr(0, value.data.size() - 1));
  if (value.type == REG_DWORD && value.data.size() == kDwordBytes) {
    DWORD n = 0;
    for (size_t i = 0; i < kDwordBytes; ++i) {
      n |= static_cast<DWORD>(static_cast<unsigned char>(value.data[i])) << (8 * i);
    }
    char text[32];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(n));
    return text;
  }
  char prefix[32];
  if (value.type == REG_BINARY) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  }
  std::string out = prefix;
  for (size_t i = 0; i < value.data.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x",
                  static_cast<unsigned char>(value.data[i]));
    out += byte;
  }
  return out;
}

std::string FormatStore(const Store& store) {
  std::string out = std::string(kHeaderLine) + "\n" + kHeaderComment;
  for (const Key& key : store.keys) {
    out += "\n[" + key.path + "]\n";
    for (const Value& value : key.values) {
      out += (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" + FormatData(value) +
             "\n";
    }
  }
  return out;
}

// Reads a quoted string starting at s[pos] (the opening quote); on success
// pos is just past the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::string* out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  out->clear();
  for (size_t i = pos + 1; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '"') {
      pos = i + 1;
      return true;
    }
    if (IsControl(static_cast<unsigned char>(ch))) return false;
    if (ch != '\\') {
      *out += ch;
      continue;
    }
    if (++i >= s.size()) return false;
    if (s[i] == '\\' || s[i] == '"') {
      *out += s[i];
    } else if (s[i] == 'x' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 &&
               HexDigit(s[i + 2]) >= 0) {
      *out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      return false;
    }
  }
  return false;  // no closing quote: a cut line
}

bool OnlyBlanks(const std::string& s, size_t pos) {
  return s.find_first_not_of(" \t", pos) == std::string::npos;
}

// "aa,bb,...": exactly two digits per byte, nothing else.
bool ParseHexBytes(const std::string& s, std::string* out) {
  out->clear();
  std::string digits;
  for (char ch : s) {
    if (ch != ' ' && ch != '\t') digits += ch;
  }
  if (digits.empty()) return true;
  for (size_t i = 0;; i += 3) {
    if (i + 2 > digits.size() || HexDigit(digits[i]) < 0 || HexDigit(digits[i + 1]) < 0) {
      return false;
    }
    *out += static_cast<char>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]));
    if (i + 2 == digits.size()) return true;
    if (digits[i + 2] != ',') return false;
  }
}

// The right side of a value line: a quoted string, dword:, hex: or hex(N):.
bool ParseData(const std::string& s, Value* value) {
  if (!s.empty() && s[0] == '"') {
    size_t pos = 0;
    std::string text;
    if (!ParseQuoted(s, pos, &text) || !OnlyBlanks(s, pos)) return false;
    value->type = REG_SZ;
    value->data = text + '\0';
    return true;
  }
  if (s.compare(0, 6, "dword:") == 0) {
    const std::string digits = s.substr(6, s.find_last_not_of(" \t") + 1 - 6);
    if (digits.size() != kDwordDigits) return false;
    DWORD n = 0;
    for (char ch : digits) {
      if (HexDigit(ch) < 0) return false;
      n = n * 16 + static_cast<DWORD>(HexDigit(ch));
    }
    value->type = REG_DWORD;
    value->data.clear();
    for (size_t i = 0; i < kDwordBytes; ++i) {
      value->data += static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    return true;
  }
  if (s.compare(0, 4, "hex:") == 0) {
    value->type = REG_BINARY;
    return ParseHexBytes(s.substr(4), &value->data);
  }
  if (s.compare(0, 4, "hex(") == 0) {
    const size_t close = s.find("):", 4);
    if (close == std::string::npos || close == 4 || close > 12) return false;
    DWORD type = 0;
    for (size_t i = 4; i < close; ++i) {
      if (HexDigit(s[i]) < 0) return false;
      type = type * 16 + static_cast<DWORD>(HexDigit(s[i]));
    }
    value->type = type;
    return ParseHexBytes(s.substr(close + 2), &value->data);
  }
  return false;
}

bool ParseValueLine(const std::string& line, Value* value) {
  size_t pos = 0;
  if (line[0] == '@') {
    value->name.clear();
    pos = 1;
  } else if (!ParseQuoted(line, pos, &value->name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  return ParseData(line.substr(pos + 1), value);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// What can be parsed is kept; a line that cannot is skipped, and after a
// damaged section header the values up to the next good header are skipped
// too, so that they never land in the wrong key.
Store ParseStore(const std::string& text) {
  Store store;
  Key* current = nullptr;
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    line.erase(0, first);
    if (line[0] == '[') {
      const size_t last = line.find_last_not_of(" \t");
      const bool good = line[last] == ']' && last > 1 && line[1] != '-';
      current = good ? &FindOrAddKey(store, line.substr(1, last - 1)) : nullptr;
      continue;
    }
    // hex lists may continue on following lines after a trailing backslash.
    while (line.size() > 1 && line.back() == '\\' && line.find("=hex") != std::string::npos &&
           i + 1 < lines.size()) {
      line.pop_back();
      const std::string& next = lines[++i];
      const size_t start = next.find_first_not_of(" \t");
      if (start != std::string::npos) line += next.substr(start);
    }
    Value value;
    if (current && ParseValueLine(line, &value)) SetValue(*current, value);
  }
  return store;
}

// ---- The file ----------------------------------------------------------------

// Reads the store. A missing file is an empty store; false when the file
// exists but cannot be read (a change must not then replace it).
bool ReadStore(Store* store) {
  *store = Store();
  const int fd = ::open(RegistryFilePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *store = ParseStore(text);
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the whole store to the temporary file, makes it durable and renames
// it over the store; the old file stays in place on every failure.
bool ReplaceStore(int dirFd, const Store& store) {
  const std::string path = RegistryFilePath();
  const std::string temp = path + kTempSuffix;
  const int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kStoreFileMode);
  if (fd < 0) return false;
  if (!WriteAll(fd, FormatStore(store)) || ::fsync(fd) != 0) {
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
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int renameErr = errno;
    ::unlink(temp.c_str());
    errno = renameErr;
    return false;
  }
  ::fsync(dirFd);  // the rename itself reaches the disk
  return true;
}

// Re-reads the store, applies change and writes it back, all under an
// exclusive lock on the store's folder so that two processes never interleave.
template <typename Change>
LONG ChangeStore(Change change) {
  if (g_readOnly) return ERROR_ACCESS_DENIED;
  std::error_code ec;
  std::filesystem::create_directories(ConfigDir(), ec);
  const int dirFd = ::open(ConfigDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return ERROR_ACCESS_DENIED;
  LONG result = ERROR_ACCESS_DENIED;
  Store store;
  if (::flock(dirFd, LOCK_EX) == 0 && ReadStore(&store)) {
    change(store);
    if (ReplaceStore(dirFd, store)) result = ERROR_SUCCESS;
  }
  const int err = errno;
  ::close(dirFd);  // releases the lock
  errno = err;
  return result;
}

}  // namespace

std::string RegistryFilePath() { return ConfigDir() + "/" + kStoreFileName; }

void RegistrySetReadOnly(bool readOnly) { g_readOnly = readOnly; }

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::string parent;
  if (!KeyPath(hKey, &parent)) return ERROR_INVALID_HANDLE;
  const std::string path = JoinKeyPath(parent, lpSubKey);

  Store store;
  const bool exists = ReadStore(&store) && FindKey(store, path) != nullptr;
  // Read-only runs get a key that lives in memory only.
  if (!exists && !g_readOnly) {
    const LONG result = ChangeStore([&](Store& s) { FindOrAddKey(s, path); });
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
  Store store;
  ReadStore(&store);
  Key* key = FindKey(store, path);
  const Value* value = key ? FindValue(*key, lpValueName ? lpValueName : "") : nullptr;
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
  Value value;
  value.name = lpValueName ? lpValueName : "";
  value.type = dwType;
  if (cbData > 0) value.data.assign(reinterpret_cast<const char*>(lpData), cbData);
  return ChangeStore([&](Store& s) { SetValue(FindOrAddKey(s, path), value); });
}

LONG RegCloseKey(HKEY hKey) {
  if (RootName(hKey)) return ERROR_SUCCESS;
  const auto* key = reinterpret_cast<const OpenKey*>(hKey);
  if (g_openKeys.erase(key) == 0) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}
