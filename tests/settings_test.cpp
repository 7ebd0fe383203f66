// The main dialog's settings and file selection, in-process under the
// offscreen platform: what one dialog lifetime saves the next one loads, the
// port index limits, the text area limits, the file dialog's cancel and the
// two map-path rules one after the other, a hand-edited settings file that a
// lifetime keeps, and read-only (headless) runs.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/station_settings.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/test_env.h"

namespace {

// Stored and Store open this key beneath HKEY_USERS, while kSection is how the same key is headed
// in the registry file, root name included. A change to one needs the same change in the other.
const char kSubKey[] = ".DEFAULT\\Software\\kelmit";
const char kSection[] = "[HKEY_USERS\\.DEFAULT\\Software\\kelmit]";

// Returns the value's raw bytes, so a text comes back with its terminating zero. A missing value
// and one larger than the 1024-byte area both give nullopt. The key is opened with RegCreateKeyA,
// so asking for a value can itself create the key.
std::optional<std::string> Stored(const char* name, DWORD* type = nullptr) {
  HKEY hKey = nullptr;
  if (RegCreateKeyA(HKEY_USERS, kSubKey, &hKey) != ERROR_SUCCESS) return std::nullopt;
  char area[1024];
  // In: the room in the area; out: the bytes the value really has, which sets the length of the
  // returned string.
  DWORD size = sizeof area;
  const LONG result =
      RegQueryValueExA(hKey, name, nullptr, type, reinterpret_cast<LPBYTE>(area), &size);
  RegCloseKey(hKey);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return std::string(area, size);
}

// Writes the bytes exactly as given; a caller that wants a terminated text appends the zero
// itself. A failed ASSERT leaves only this helper, and the calling test runs on.
void Store(const char* name, DWORD type, const std::string& bytes) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, kSubKey, &hKey), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(hKey, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(hKey);
}

// Gives the four bytes of a REG_DWORD, lowest first: 60001 is 0xEA61 and becomes 61 EA 00 00, and
// -1 becomes four FF bytes. Going through the unsigned type keeps the shifts well defined for
// negative numbers.
std::string Dword(int n) {
  const auto u = static_cast<DWORD>(n);
  const char bytes[4] = {static_cast<char>(u), static_cast<char>(u >> 8),
                         static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
  // The length is passed explicitly because most of these numbers hold zero bytes, which would end
  // a C string early.
  return std::string(bytes, 4);
}

// Reads the control, not m_strFile: the two differ while a text has been typed but the box not yet
// left.
CString FileBox(CTransferDlg& dlg) {
  CString text;
  dlg.GetDlgItem(IDC_FILE)->GetWindowText(text);
  return text;
}

// The registry file, the read-only switch and the file dialog hook outlive a single test, so the
// fixture resets them around each one.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    RegistrySetReadOnly(false);
    // A file that is already absent is no error for remove, so the first test needs no special
    // case.
    std::filesystem::remove(RegistryFilePath());
  }
  void TearDown() override {
    RegistrySetReadOnly(false);
    // The hooks capture locals of their test by reference and must not stay installed once that
    // test has returned.
    AfxSetFileDialogHook(nullptr);
  }
};

TEST_F(SettingsTest, WhatOneLifetimeSavesTheNextLoads) {
  const CString path("/home/u/固件/主程序.old.bin");
  {
    CTransferDlg dlg;
    dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
      d.m_ctlPort.SetCurSel(4);
      d.m_strCommString = "38400,N,8,1";
      // Moves member values out to their controls. It comes before the file box gets its text,
      // since an exchange afterwards could put an older member value over it.
      d.UpdateData(FALSE);
      // Typed but never left: the save reads the box itself.
      d.GetDlgItem(IDC_FILE)->SetWindowText(path);
    });
  }
  DWORD type = 0;
  EXPECT_EQ(Stored("PORT", &type), Dword(4));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(Stored("FILENAME", &type), path.str() + '\0');
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Stored("COMMSTRING", &type), std::string("38400,N,8,1") + '\0');
  EXPECT_EQ(type, REG_SZ);

  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    EXPECT_EQ(d.m_ctlPort.GetCurSel(), 4);
    EXPECT_EQ(FileBox(d), path);
    EXPECT_EQ(d.m_strFile, path);
    EXPECT_EQ(d.m_strCommString, "38400,N,8,1");
    // The restored path got its map path when the focus left the file box
    // during start-up.
    EXPECT_EQ(d.m_strMapFile, "/home/u/固件/主程序.old.nm");
  });
}

TEST_F(SettingsTest, FirstStartSelectsCom1AndCreatesTheKey) {
  ASSERT_FALSE(testenv::FileExists(RegistryFilePath()));
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    EXPECT_EQ(d.m_ctlPort.GetCurSel(), 0);
    CString port;
    d.m_ctlPort.GetLBText(d.m_ctlPort.GetCurSel(), port);
    EXPECT_EQ(port, "COM1");
    EXPECT_EQ(FileBox(d), "");
    EXPECT_EQ(d.m_strFile, "");
    EXPECT_EQ(d.m_strMapFile, "");
    // The load alone made the key, still without values.
    const std::string file = testenv::ReadFile(RegistryFilePath());
    EXPECT_NE(file.find(kSection), std::string::npos) << file;
    // Checked after the file was read, because Stored creates the key too and would hide a load
    // that did not.
    EXPECT_FALSE(Stored("PORT").has_value());
  });
  // An empty file box is stored as its terminating zero alone.
  EXPECT_EQ(Stored("PORT"), Dword(0));
  EXPECT_EQ(Stored("FILENAME"), std::string(1, '\0'));
}

TEST_F(SettingsTest, IndexNamingNoPortShowsNoSelectionAndStoresMinusOne) {
  // Valid indexes run from 0 to 8, so 9 is the first one past the end, and INT_MIN has to be
  // caught as a negative number.
  for (int stored : {-1, 9, 100, INT_MIN}) {
    SCOPED_TRACE(stored);
    Store("PORT", REG_DWORD, Dword(stored));
    CTransferDlg dlg;
    dlgtest::RunModal(dlg, [](CTransferDlg& d) { EXPECT_EQ(d.m_ctlPort.GetCurSel(), CB_ERR); });
    // Closing writes the current selection, not the number that was loaded: 9 goes in, CB_ERR is
    // shown, and -1 comes out.
    EXPECT_EQ(Stored("PORT"), Dword(-1));
  }
  // The last entry is still a port.
  Store("PORT", REG_DWORD, Dword(8));
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [](CTransferDlg& d) { EXPECT_EQ(d.m_ctlPort.GetCurSel(), 8); });
  EXPECT_EQ(Stored("PORT"), Dword(8));
}

TEST_F(SettingsTest, TextsAreRestoredUpToTheirAreaAndFirstZero) {
  // 255 bytes in all, which with the zero make 256, the size of the area the load reads into.
  const std::string path255 = "/" + std::string(254, 'a');
  // A value over 256 bytes is dropped whole, not cut short: 256 characters plus the zero make 257
  // and show an empty box. The explicit length 20 keeps both zeros of the two-path text in the
  // string.
  const struct {
    const char* what;
    DWORD type;
    std::string stored;
    std::string shown;
  } kCases[] = {
      {"255 bytes and the zero fill the area", REG_SZ, path255 + '\0', path255},
      {"256 bytes and the zero do not fit", REG_SZ, "/" + std::string(255, 'b') + '\0', ""},
      {"no terminating zero", REG_SZ, "/fw/main.bin", "/fw/main.bin"},
      {"256 bytes without a zero fit exactly", REG_SZ, "/" + std::string(255, 'c'),
       "/" + std::string(255, 'c')},
      {"text ends at the first zero", REG_SZ, std::string("/fw/a.bin\0/fw/b.bin\0", 20),
       "/fw/a.bin"},
      {"the type is not examined", REG_BINARY, "/fw/raw.bin", "/fw/raw.bin"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Store("FILENAME", c.type, c.stored);
    CTransferDlg dlg;
    dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
      EXPECT_EQ(FileBox(d).str(), c.shown);
      EXPECT_EQ(d.m_strFile.str(), c.shown);
    });
  }
}

TEST_F(SettingsTest, CancelInTheFileDialogChangesNothing) {
  int shown = 0;
  // Stands in for the user. It fills in a path and still returns IDCANCEL, so code that took the
  // path without looking at the result would be noticed.
  AfxSetFileDialogHook([&](const CFileDialog& fd, CString& chosen) {
    ++shown;
    EXPECT_TRUE(fd.IsOpenDialog());
    EXPECT_EQ(fd.DefaultExt(), "");
    EXPECT_EQ(fd.InitialFileName(), "");
    EXPECT_EQ(fd.m_ofn.Flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT),
              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(fd.m_ofn.Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST), 0u);
    EXPECT_STREQ(fd.m_ofn.lpstrInitialDir, ".");
    EXPECT_EQ(fd.Filters().size(), 2u);
    // The size check above does not stop the hook, so indexing needs its own guard; an ASSERT
    // cannot be used in a lambda that returns a value.
    if (fd.Filters().size() == 2) {
      EXPECT_EQ(fd.Filters()[0].first, "目标代码文件 (*.bin)");
      EXPECT_EQ(fd.Filters()[0].second, "*.bin");
      EXPECT_EQ(fd.Filters()[1].first, "所有文件 (*.*)");
      EXPECT_EQ(fd.Filters()[1].second, "*.*");
    }
    chosen = "/home/u/fw/not-this.bin";
    return IDCANCEL;
  });
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    // Leaves the box and m_strFile holding different paths, so that a cancel copying either one to
    // the other would show.
    d.GetDlgItem(IDC_FILE)->SetWindowText("/fw/main.old.bin");
    dlgtest::KillFocus(d, IDC_FILE);
    ASSERT_EQ(d.m_strMapFile, "/fw/main.old.nm");
    d.GetDlgItem(IDC_FILE)->SetWindowText("/fw/typed.bin");  // not yet left

    dlgtest::Click(d, IDC_BROWSE);
    // Without this the checks below would also pass if no dialog had opened.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(FileBox(d), "/fw/typed.bin");
    EXPECT_EQ(d.m_strFile, "/fw/main.old.bin");
    EXPECT_EQ(d.m_strMapFile, "/fw/main.old.nm");
  });
}

TEST_F(SettingsTest, BrowsingCutsAtTheFirstDotAndLeavingTheBoxAtTheLast) {
  // Only dots in the file name count: the one in "fw.d" is left alone under both rules. With
  // "main.old.bin" the rules part: browsing gives "main.nm", leaving the box "main.old.nm".
  const struct {
    const char* chosen;
    const char* browsed;
    const char* left;
  } kCases[] = {
      {"/home/u/fw/main.old.bin", "/home/u/fw/main.nm", "/home/u/fw/main.old.nm"},
      {"/home/u/fw.d/main.bin", "/home/u/fw.d/main.nm", "/home/u/fw.d/main.nm"},
      {"/home/u/固件/誠.bin", "/home/u/固件/誠.nm", "/home/u/固件/誠.nm"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.chosen);
    AfxSetFileDialogHook([&](const CFileDialog&, CString& chosen) {
      chosen = c.chosen;
      return IDOK;
    });
    CTransferDlg dlg;
    dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
      dlgtest::Click(d, IDC_BROWSE);
      EXPECT_EQ(d.m_strFile, c.chosen);
      EXPECT_EQ(FileBox(d), c.chosen);
      EXPECT_EQ(d.m_strMapFile, c.browsed);
      // The text has not changed since browsing, yet leaving the box works out the map path again
      // and replaces the browsed one.
      dlgtest::KillFocus(d, IDC_FILE);
      EXPECT_EQ(d.m_strFile, c.chosen);
      EXPECT_EQ(d.m_strMapFile, c.left);
    });
  }
}

// Closing the window stores the three values and keeps every line a user
// wrote by hand: comments, a line that is not a value, a damaged header with
// the values under it, another program's section.
TEST_F(SettingsTest, ClosingTheWindowKeepsAHandEditedFile) {
  // The damaged header lacks its closing bracket. The PORT of 1 beneath it must not count as this
  // key's, nor the commented-out FILENAME, so the dialog has to show 2 and "/fw/kept.bin".
  const std::string before = R"(REGEDIT4
; COM3 is the cradle

[HKEY_USERS\.DEFAULT\Software\kelmit]
"PORT"=dword:00000002
; "FILENAME"="/fw/old.bin"
"FILENAME"="/fw/kept.bin"
not a value line

[HKEY_USERS\.DEFAULT\Software\kelmit\Profiles
"PORT"=dword:00000001

[HKEY_CURRENT_USER\Software\Other]
"COMMSTRING"="9600"
)";
  std::filesystem::create_directories(ConfigDir());
  testenv::WriteFile(RegistryFilePath(), before);
  {
    CTransferDlg dlg;
    dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
      EXPECT_EQ(d.m_ctlPort.GetCurSel(), 2);
      EXPECT_EQ(FileBox(d), "/fw/kept.bin");
      d.m_ctlPort.SetCurSel(5);
      d.m_strCommString = "38400,N,8,1";
      d.UpdateData(FALSE);
    });
  }
  std::string after = before;
  after.replace(after.find("00000002"), 8, "00000005");
  const std::string file = "\"FILENAME\"=\"/fw/kept.bin\"\n";
  // A new value goes directly behind the section's last value, ahead of the line that is not a
  // value. The search text includes the path, so it skips the commented-out FILENAME.
  after.insert(after.find(file) + file.size(), "\"COMMSTRING\"=\"38400,N,8,1\"\n");
  EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), after);
}

TEST_F(SettingsTest, ReadOnlyRunsLoadButNeverWrite) {
  RegistrySetReadOnly(true);
  {
    CTransferDlg dlg;
    dlgtest::RunModal(dlg, [](CTransferDlg& d) {
      // With no file to load, a read-only run falls back to the first port just as a writable one
      // does, but leaves no key behind.
      EXPECT_EQ(d.m_ctlPort.GetCurSel(), 0);
      d.m_ctlPort.SetCurSel(3);
    });
  }
  EXPECT_FALSE(testenv::FileExists(RegistryFilePath()));

  // Store needs a writable registry, so the switch is lifted while the values are prepared and set
  // again before the dialog runs.
  RegistrySetReadOnly(false);
  Store("PORT", REG_DWORD, Dword(2));
  Store("FILENAME", REG_SZ, std::string("/fw/kept.bin") + '\0');
  const std::string before = testenv::ReadFile(RegistryFilePath());

  RegistrySetReadOnly(true);
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [](CTransferDlg& d) {
    EXPECT_EQ(d.m_ctlPort.GetCurSel(), 2);
    EXPECT_EQ(FileBox(d), "/fw/kept.bin");
    // Both edits differ from the stored values, so any save on closing would alter the file
    // compared below.
    d.m_ctlPort.SetCurSel(5);
    d.GetDlgItem(IDC_FILE)->SetWindowText("/fw/changed.bin");
  });
  EXPECT_EQ(testenv::ReadFile(RegistryFilePath()), before);
}

}  // namespace

// ---- The stations' settings ------------------------------------------------------

namespace {

void StoreStations(const char* name, DWORD type, const std::string& bytes) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, kStationsKey, &hKey), ERROR_SUCCESS);
  RegSetValueExA(hKey, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
  RegCloseKey(hKey);
}

TEST_F(SettingsTest, StationsKeepTheirPortsImageAndFlagsUnderTheirOwnKey) {
  StationSettings settings;
  settings.ports = {"COM1", "/dev/ttyUSB0", "rfc2217://10.0.0.5:4001"};
  settings.image = u8"/home/操作员/fw.bin";
  settings.serve = true;
  ASSERT_TRUE(SaveStationSettings(settings));
  StationSettings loaded = LoadStationSettings();
  EXPECT_EQ(loaded.ports, settings.ports);
  EXPECT_EQ(loaded.image, settings.image);
  EXPECT_TRUE(loaded.serve);
  EXPECT_FALSE(loaded.followCradles);
  // Each flag on its own.
  settings.serve = false;
  settings.followCradles = true;
  ASSERT_TRUE(SaveStationSettings(settings));
  loaded = LoadStationSettings();
  EXPECT_FALSE(loaded.serve);
  EXPECT_TRUE(loaded.followCradles);
  // The interval was never set here, so it has to come through saving and loading as the default.
  EXPECT_EQ(loaded.probeIntervalMs, kDefaultProbeIntervalMs);
  // The window's key is not touched.
  EXPECT_FALSE(Stored("PORTS").has_value());
  const std::string file = testenv::ReadFile(RegistryFilePath());
  EXPECT_NE(file.find("[HKEY_USERS\\.DEFAULT\\Software\\kelmit\\Stations]"), std::string::npos);
}

TEST_F(SettingsTest, AProbeIntervalOutOfRangeReadsAsTheNearestBound) {
  // 99 and 60001 lie outside the range and are pulled to its ends, while 250 lies within and is
  // returned unchanged.
  const struct {
    int stored;
    DWORD read;
  } cases[] = {{0, kMinProbeIntervalMs},
               {99, kMinProbeIntervalMs},
               {250, 250},
               {60001, kMaxProbeIntervalMs}};
  for (const auto& c : cases) {
    StoreStations("PROBEINTERVAL", REG_DWORD, Dword(c.stored));
    EXPECT_EQ(LoadStationSettings().probeIntervalMs, c.read) << c.stored;
  }
  // Not a DWORD: the default.
  StoreStations("PROBEINTERVAL", REG_SZ, std::string("500\0", 4));
  // The text "500" with its zero is four bytes, as long as a DWORD, so only the value's type can
  // tell them apart.
  EXPECT_EQ(LoadStationSettings().probeIntervalMs, kDefaultProbeIntervalMs);
}

TEST(StationPorts, EmptyNamesAreDroppedBothWays) {
  // Leading, doubled and trailing separators each produce an empty name, and none may reach the
  // list as a port.
  EXPECT_EQ(SplitPorts(";COM1;;COM2;"), (std::vector<std::string>{"COM1", "COM2"}));
  EXPECT_EQ(JoinPorts({"COM1", "", "COM2"}), "COM1;COM2");
  // No text means no ports, not a list with one empty name.
  EXPECT_TRUE(SplitPorts("").empty());
}

}  // namespace
