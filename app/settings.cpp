// The settings the main dialog remembers from one run to the next: the
// selected port, the image path and the hidden line-settings text, read once
// while the dialog initialises and written once when its window is destroyed.
// The answer grace is read with them but never written: it is set by hand.
#include <cstring>
#include <string>
#include <vector>

#include "app/zorvanDlg.h"
#include "platform/registry.h"

const char* const kSettingsKey = ".DEFAULT\\Software\\kelmit";

namespace {

const char kPortValue[] = "PORT";
const char kFileValue[] = "FILENAME";
const char kCommStringValue[] = "COMMSTRING";
// Hidden: read at start-up, never written. See DefaultAnswerGraceMs.
const char kGraceValue[] = "GRACE";
// Read only, set by hand: "zh" or "en". See StoredLanguage.
const char kLanguageValue[] = "LANGUAGE";
// Bytes of the PORT value, a little-endian 32-bit index.
constexpr DWORD kPortBytes = kDwordBytes;
// Area a text value is read into, in bytes: up to 255 bytes of text and its
// terminating zero are restored.
constexpr DWORD kTextAreaBytes = 256;

// Reads a text value: its bytes up to the first zero or the returned count,
// whichever comes first. A value that cannot be read leaves strValue as it is.
void QueryText(HKEY hKey, const char* pszName, CString& strValue) {
  char area[kTextAreaBytes];
  DWORD cbData = kTextAreaBytes;
  if (RegQueryValueExA(hKey, pszName, nullptr, nullptr, reinterpret_cast<LPBYTE>(area), &cbData) !=
      ERROR_SUCCESS) {
    return;
  }
  const void* zero = std::memchr(area, '\0', cbData);
  const DWORD nLength = zero ? static_cast<DWORD>(static_cast<const char*>(zero) - area) : cbData;
  strValue = CString(area, static_cast<int>(nLength));
}

void SetText(HKEY hKey, const char* pszName, const CString& strValue) {
  RegSetValueExA(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(strValue.GetString()),
                 static_cast<DWORD>(strValue.GetLength()) + 1);
}

// Reads the DWORD value name into *value; false, and *value untouched, when
// it is absent or not a 4-byte REG_DWORD.
bool QueryDword(HKEY hKey, const char* name, DWORD* value) {
  BYTE bytes[kDwordBytes] = {};
  DWORD cbData = sizeof bytes;
  DWORD dwType = REG_NONE;
  if (RegQueryValueExA(hKey, name, nullptr, &dwType, bytes, &cbData) != ERROR_SUCCESS ||
      dwType != REG_DWORD || cbData != sizeof bytes) {
    return false;
  }
  *value = LoadLittleEndianDword(bytes);
  return true;
}

// Reads the answer grace, a DWORD in milliseconds, into *pdwGrace: absent,
// the default (and false: the port's kind chooses); beyond the largest, the
// largest.
bool QueryGrace(HKEY hKey, DWORD* pdwGrace) {
  DWORD dwGrace = 0;
  if (!QueryDword(hKey, kGraceValue, &dwGrace)) {
    *pdwGrace = CTransferDlg::DefaultAnswerGraceMs();
    return false;
  }
  const DWORD dwMax = CTransferDlg::MaxAnswerGraceMs();
  *pdwGrace = dwGrace > dwMax ? dwMax : dwGrace;
  return true;
}

// The settings' key, to read from; a key that is not there yet is made in
// memory only. nullptr when it cannot be opened.
HKEY OpenSettingsToRead() {
  const bool wasReadOnly = RegistryReadOnly();
  RegistrySetReadOnly(true);
  HKEY hKey = nullptr;
  const LONG opened = RegCreateKeyA(HKEY_USERS, kSettingsKey, &hKey);
  RegistrySetReadOnly(wasReadOnly);
  return opened == ERROR_SUCCESS ? hKey : nullptr;
}

}  // namespace

std::string ReadTextSetting(const char* name) {
  HKEY hKey = OpenSettingsToRead();
  if (hKey == nullptr) return std::string();
  DWORD type = 0;
  DWORD size = 0;
  std::string gbk;
  if (RegQueryValueExA(hKey, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size > 0) {
    std::vector<char> area(size);
    if (RegQueryValueExA(hKey, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(area.data()),
                         &size) == ERROR_SUCCESS) {
      gbk.assign(area.data(), size);
      gbk.resize(gbk.find('\0') == std::string::npos ? gbk.size() : gbk.find('\0'));
    }
  }
  RegCloseKey(hKey);
  return gbk;
}

bool ReadDwordSetting(const char* name, DWORD* value) {
  HKEY hKey = OpenSettingsToRead();
  if (hKey == nullptr) return false;
  const bool read = QueryDword(hKey, name, value);
  RegCloseKey(hKey);
  return read;
}

bool StoredLanguage(Language* language) {
  return ParseLanguageName(ReadTextSetting(kLanguageValue), language);
}

void CTransferDlg::LoadSettings() {
  // 1.-2. Index 0 unless a stored one is read; the key is created when missing.
  int nIndex = 0;
  HKEY hKey = nullptr;
  const bool bOpen = RegCreateKeyA(HKEY_USERS, kSettingsKey, &hKey) == ERROR_SUCCESS;

  // 3. PORT: four bytes, little-endian, taken as a signed number.
  BYTE port[kPortBytes] = {0, 0, 0, 0};
  DWORD cbData = kPortBytes;
  if (bOpen &&
      RegQueryValueExA(hKey, kPortValue, nullptr, nullptr, port, &cbData) == ERROR_SUCCESS) {
    nIndex = static_cast<int>(static_cast<LONG>(LoadLittleEndianDword(port)));
  }

  // 4. An index that names no entry leaves the list without a selection.
  m_ctlPort.SetCurSel(nIndex);

  // 5.-7. The two texts, then close.
  if (bOpen) {
    QueryText(hKey, kFileValue, m_strFile);
    QueryText(hKey, kCommStringValue, m_strCommString);
    m_bAnswerGraceSet = QueryGrace(hKey, &m_dwAnswerGraceMs);
    RegCloseKey(hKey);
  }
}

void CTransferDlg::SaveSettings() {
  // 2. What the controls show now, the file box included even with the focus.
  UpdateData(TRUE);
  // 3. -1 when nothing is selected.
  const int nIndex = m_ctlPort.GetCurSel();

  HKEY hKey = nullptr;
  if (RegCreateKeyA(HKEY_USERS, kSettingsKey, &hKey) != ERROR_SUCCESS) return;
  BYTE port[kPortBytes];
  StoreLittleEndianDword(port, static_cast<DWORD>(nIndex));
  RegSetValueExA(hKey, kPortValue, 0, REG_DWORD, port, kPortBytes);
  SetText(hKey, kFileValue, m_strFile);
  SetText(hKey, kCommStringValue, m_strCommString);
  RegCloseKey(hKey);
}

void CTransferDlg::OnDestroy() {
  // 1. The default handling first; the child controls still exist after it.
  CWnd::OnDestroy();
  SaveSettings();
}
