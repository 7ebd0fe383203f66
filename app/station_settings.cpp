/*
 * Turns a StationSettings into registry values under kStationsKey and back. Loading starts from
 * the struct's defaults and overwrites a field only when its value is present with the expected
 * type, so one bad value leaves the others intact. Text is GBK in the store and UTF-8 in memory;
 * the port list is packed into a single text value by JoinPorts and unpacked by SplitPorts.
 */
#include "app/station_settings.h"

#include "platform/codepage.h"
#include "platform/registry.h"

const char* const kStationsKey = ".DEFAULT\\Software\\kelmit\\Stations";

namespace {

const char kPortsValue[] = "PORTS";
const char kImageValue[] = "IMAGE";
const char kServeValue[] = "SERVE";
const char kFollowCradlesValue[] = "FOLLOWCRADLES";
// Hidden: read, never written.
const char kProbeIntervalValue[] = "PROBEINTERVAL";
const char kPortSeparator = ';';
// Area a text value is read into, bytes.
constexpr DWORD kTextAreaBytes = 4096;

// A text value (GBK in the store) as UTF-8; false when absent.
bool QueryText(HKEY hKey, const char* name, std::string* text) {
  // A value longer than this makes the query fail with ERROR_MORE_DATA, so it reads as absent
  // rather than cut short.
  char area[kTextAreaBytes];
  DWORD cbData = sizeof area;
  DWORD dwType = REG_NONE;
  if (RegQueryValueExA(hKey, name, nullptr, &dwType, reinterpret_cast<LPBYTE>(area), &cbData) !=
          ERROR_SUCCESS ||
      dwType != REG_SZ) {
    return false;
  }
  std::string gbk(area, cbData);
  // The byte count normally includes the terminating zero, but the registry does not guarantee
  // one; without a zero, all the bytes are kept.
  gbk.resize(gbk.find('\0') == std::string::npos ? gbk.size() : gbk.find('\0'));
  *text = GbkToUtf8(gbk);
  return true;
}

bool QueryDword(HKEY hKey, const char* name, DWORD* value) {
  BYTE bytes[kDwordBytes] = {};
  DWORD cbData = sizeof bytes;
  DWORD dwType = REG_NONE;
  // The size is checked as well as the type, since the registry does not tie REG_DWORD to four
  // bytes. *value stays unchanged on failure.
  if (RegQueryValueExA(hKey, name, nullptr, &dwType, bytes, &cbData) != ERROR_SUCCESS ||
      dwType != REG_DWORD || cbData != sizeof bytes) {
    return false;
  }
  *value = LoadLittleEndianDword(bytes);
  return true;
}

bool SetText(HKEY hKey, const char* name, const std::string& utf8) {
  const std::string gbk = Utf8ToGbk(utf8);
  // The extra byte stores the terminating zero that c_str() supplies.
  return RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(gbk.c_str()),
                        static_cast<DWORD>(gbk.size()) + 1) == ERROR_SUCCESS;
}

// A flag as a DWORD, 1 or 0.
bool SetFlag(HKEY hKey, const char* name, bool on) {
  BYTE bytes[kDwordBytes];
  StoreLittleEndianDword(bytes, on ? 1 : 0);
  return RegSetValueExA(hKey, name, 0, REG_DWORD, bytes, kDwordBytes) == ERROR_SUCCESS;
}

}  // namespace

std::string JoinPorts(const std::vector<std::string>& ports) {
  std::string text;
  for (const std::string& port : ports) {
    if (port.empty()) continue;
    if (!text.empty()) text += kPortSeparator;
    text += port;
  }
  return text;
}

std::vector<std::string> SplitPorts(const std::string& text) {
  std::vector<std::string> ports;
  size_t start = 0;
  // "A;;B" gives A, then an empty span at 2 that is skipped, then B; start becomes 5, past the
  // size of 4, and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(kPortSeparator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) ports.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return ports;
}

StationSettings LoadStationSettings() {
  StationSettings settings;
  HKEY hKey = nullptr;
  // Creates the key when it is absent, so even a first load can write to the store.
  if (RegCreateKeyA(HKEY_USERS, kStationsKey, &hKey) != ERROR_SUCCESS) return settings;
  std::string ports;
  if (QueryText(hKey, kPortsValue, &ports)) settings.ports = SplitPorts(ports);
  QueryText(hKey, kImageValue, &settings.image);
  DWORD value = 0;
  if (QueryDword(hKey, kServeValue, &value)) settings.serve = value != 0;
  if (QueryDword(hKey, kFollowCradlesValue, &value)) settings.followCradles = value != 0;
  if (QueryDword(hKey, kProbeIntervalValue, &value)) {
    // 50 becomes 100 and 90000 becomes 60000.
    settings.probeIntervalMs = value < kMinProbeIntervalMs   ? kMinProbeIntervalMs
                               : value > kMaxProbeIntervalMs ? kMaxProbeIntervalMs
                                                             : value;
  }
  RegCloseKey(hKey);
  return settings;
}

bool SaveStationSettings(const StationSettings& settings) {
  HKEY hKey = nullptr;
  if (RegCreateKeyA(HKEY_USERS, kStationsKey, &hKey) != ERROR_SUCCESS) return false;
  // The first failed write skips the rest; values written before it stay in the store.
  const bool ok = SetText(hKey, kPortsValue, JoinPorts(settings.ports)) &&
                  SetText(hKey, kImageValue, settings.image) &&
                  SetFlag(hKey, kServeValue, settings.serve) &&
                  SetFlag(hKey, kFollowCradlesValue, settings.followCradles);
  RegCloseKey(hKey);
  return ok;
}
