// The station board driven offscreen against simulated handhelds: Start
// all until every row is done (the image chosen with Browse, by the
// browsing rule for its map), and Stop on one row while another finishes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/station_settings.h"
#include "board/station_board.h"
#include "board/station_process.h"
#include "platform/afxwin.h"
#include "platform/port_names.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

// Texts of the board as gtest prints them.
void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

namespace fs = std::filesystem;
using testenv::SimProcess;

constexpr int kBoundMs = 60000;
// Several programs start at once on a shared machine: a generous answer
// grace keeps a late answer an answer.
constexpr DWORD kGraceMs = 250;

QString Com(int n) { return QStringLiteral("COM%1").arg(n); }

// Serves the event loop until done() holds or the bound passes.
bool WaitUntil(const std::function<bool()>& done, int boundMs = kBoundMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

void SetDword(const char* key, const char* name, DWORD value) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, key, &hKey), ERROR_SUCCESS);
  BYTE bytes[kDwordBytes];
  StoreLittleEndianDword(bytes, value);
  RegSetValueExA(hKey, name, 0, REG_DWORD, bytes, kDwordBytes);
  RegCloseKey(hKey);
}

void SetText(const char* key, const char* name, const std::string& text) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, key, &hKey), ERROR_SUCCESS);
  RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size()) + 1);
  RegCloseKey(hKey);
}

// A data folder named in the settings, the answer grace, an empty list of
// stations, and a board over them.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testenv::MakeTempDir("board");
    m_hands = std::make_unique<testenv::Handhelds>(m_dir);
    SetText(".DEFAULT\\Software\\kelmit", "DATADIR", m_dir);
    SetDword(".DEFAULT\\Software\\kelmit", "GRACE", kGraceMs);
    SaveStationSettings(StationSettings());
    m_board = std::make_unique<StationBoard>(ZORVAN_BINARY);
    m_board->show();
  }

  void TearDown() override {
    m_board.reset();
    AfxSetFileDialogHook(nullptr);
  }

  template <typename T>
  T* Find(const QString& name) const {
    T* widget = m_board->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }

  QString StateOf(int n) const { return Find<QLabel>("state:" + Com(n))->text(); }

  // Adds COMn as the operator does: the port in the box, then Add.
  void AddRow(int n) {
    Find<QComboBox>("newPort")->setCurrentText(Com(n).toLower());
    Find<QPushButton>("add")->click();
  }

  std::string m_dir;
  std::unique_ptr<testenv::Handhelds> m_hands;
  std::unique_ptr<StationBoard> m_board;
};

TEST_F(BoardTest, StartAllRunsEveryRowToDone) {
  // An image whose name has two dots: browsing maps it to fw.nm, as the
  // window does; typed, it would be fw.v2.nm, which does not exist.
  const std::string image = testenv::Pattern(20000, 21);
  testenv::WriteFile(m_dir + "/fw.v2.bin", image);
  testenv::WriteFile(m_dir + "/fw.nm", "0003f0c8 T _start\n");
  const std::string down = testenv::Pattern(3000, 22);
  const std::string up = testenv::Pattern(4000, 23);
  testenv::WriteFile(m_dir + "/down.dat", down);
  testenv::WriteFile(m_hands->Folder(3) + "/up.dat", up);
  m_hands->Start(1, {"--once", "--mode", "$"});
  m_hands->Start(2, {"--once", "--mode", "#", "--name", "down.dat"});
  m_hands->Start(3, {"--once", "--mode", "%", "--name", "up.dat"});
  // The devices behind the links, while the handhelds (and their links) are
  // there.
  std::string devices[4];
  for (int n = 1; n <= 3; ++n) devices[n] = DeviceBehind(testenv::Handhelds::ComLink(n));

  for (int n = 1; n <= 3; ++n) AddRow(n);
  AddRow(2);  // once is enough
  AfxSetFileDialogHook([&](const CFileDialog&, CString& chosen) {
    chosen = CString((m_dir + "/fw.v2.bin").c_str());
    return IDOK;
  });
  Find<QPushButton>("browse")->click();
  EXPECT_EQ(Find<QLabel>("map")->text().toStdString(), u8"符号文件: " + m_dir + "/fw.nm");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(StateOf(n), QStringLiteral("空闲"));

  Find<QPushButton>("startAll")->click();
  const bool allDone = WaitUntil([&]() {
    for (int n = 1; n <= 3; ++n) {
      if (StateOf(n) != QStringLiteral("完成") || m_board->Station(Com(n))->Running()) return false;
    }
    return true;
  });
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(StateOf(n), QStringLiteral("完成"))
        << n << " " << Find<QLabel>("outcome:" + Com(n))->text().toStdString();
  }
  ASSERT_TRUE(allDone);

  const char* outcomes[] = {u8"代码下载成功", u8"数据文件下载成功", u8"数据文件上传成功"};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(Find<QProgressBar>("bar:" + Com(n))->value(), 1000) << n;
    EXPECT_EQ(Find<QLabel>("done:" + Com(n))->text(), "1") << n;
    EXPECT_EQ(Find<QLabel>("failed:" + Com(n))->text(), "0") << n;
    EXPECT_NE(Find<QLabel>("outcome:" + Com(n))->text().toStdString().find(outcomes[n - 1]),
              std::string::npos)
        << Find<QLabel>("outcome:" + Com(n))->text().toStdString();
    // The port with the device it stands for: the device itself, not the
    // link that maps it.
    EXPECT_EQ(Find<QLabel>("port:" + Com(n))->toolTip().toStdString(),
              Com(n).toStdString() + " (" + devices[n] + ")");
    EXPECT_TRUE(Find<QPushButton>("start:" + Com(n))->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("stop:" + Com(n))->isEnabled());
    EXPECT_TRUE(m_hands->sims[n - 1]->WaitExit(kBoundMs));
    EXPECT_EQ(m_hands->sims[n - 1]->exit_status(), 0) << m_hands->sims[n - 1]->stderr_text();
  }
  const sim::Bytes flash = m_hands->sims[0]->Flash();
  EXPECT_NE(std::string(flash.begin(), flash.end()).find(image), std::string::npos);
  EXPECT_TRUE(testenv::ReadFile(m_hands->Folder(2) + "/down.dat") == down);
  EXPECT_TRUE(testenv::ReadFile(m_dir + "/up.dat") == up);

  // The stations and the image are kept for the next time.
  const StationSettings kept = LoadStationSettings();
  EXPECT_EQ(kept.ports, (std::vector<std::string>{"COM1", "COM2", "COM3"}));
  EXPECT_EQ(kept.image, m_dir + "/fw.v2.bin");
  EXPECT_FALSE(kept.serve);
}

TEST_F(BoardTest, StopOnOneRowEndsThatStationAloneAndCleanly) {
  const std::string old = "the file as it was before\n";
  testenv::WriteFile(m_dir + "/up1.dat", old);
  const std::string up2 = testenv::Pattern(30000, 25);
  testenv::WriteFile(m_hands->Folder(1) + "/up1.dat", testenv::Pattern(100000, 24));
  testenv::WriteFile(m_hands->Folder(2) + "/up2.dat", up2);
  m_hands->Start(1, {"--mode", "%", "--name", "up1.dat", "--line-rate"});
  m_hands->Start(2, {"--mode", "%", "--name", "up2.dat", "--line-rate"});
  AddRow(1);
  AddRow(2);

  Find<QPushButton>("startAll")->click();
  ASSERT_TRUE(WaitUntil([&]() {
    return StateOf(1) == QStringLiteral("接收中") && StateOf(2) == QStringLiteral("接收中");
  })) << StateOf(1).toStdString()
      << " " << StateOf(2).toStdString();
  EXPECT_FALSE(Find<QPushButton>("start:COM1")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("remove:COM1")->isEnabled());
  Find<QPushButton>("stop:COM1")->click();

  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("COM1")->Running(); }));
  EXPECT_EQ(StateOf(1), QStringLiteral("空闲"));
  // The board's own words: a stop by the operator, where it stood, no
  // signal's name.
  const std::string stopped = Find<QLabel>("outcome:COM1")->text().toStdString();
  EXPECT_EQ(stopped.rfind(u8"操作员已停止: 数据上传, ", 0), 0u) << stopped;
  EXPECT_EQ(stopped.find("SIG"), std::string::npos) << stopped;
  EXPECT_EQ(Find<QLabel>("failed:COM1")->text(), "1");
  EXPECT_TRUE(Find<QPushButton>("start:COM1")->isEnabled());
  // The other station goes on to its end.
  EXPECT_TRUE(m_board->Station("COM2")->Running());
  ASSERT_TRUE(WaitUntil([&]() { return StateOf(2) == QStringLiteral("完成"); }))
      << StateOf(2).toStdString();
  EXPECT_TRUE(testenv::ReadFile(m_dir + "/up2.dat") == up2);

  // Nothing of the stopped upload is left: the old file as it was, no
  // temporary file, the port free again.
  EXPECT_EQ(testenv::ReadFile(m_dir + "/up1.dat"), old);
  for (const auto& entry : fs::directory_iterator(m_dir)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
  HANDLE h = CreateFileA(testenv::Handhelds::ComLink(1).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << SerialLastError();
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

TEST_F(BoardTest, ServingRowsWaitForTheNextHandheldAndCountItsExchanges) {
  const std::string down = testenv::Pattern(2000, 26);
  testenv::WriteFile(m_dir + "/down.dat", down);
  m_hands->Start(1, {"--mode", "#", "--name", "down.dat", "--away", "1500"});
  AddRow(1);
  Find<QCheckBox>("serve")->click();
  EXPECT_TRUE(LoadStationSettings().serve);

  Find<QPushButton>("start:COM1")->click();
  // Two exchanges, then waiting again while the handheld is away.
  ASSERT_TRUE(WaitUntil([&]() {
    return Find<QLabel>("done:COM1")->text() == "2" && StateOf(1) == QStringLiteral("等待手持机");
  })) << StateOf(1).toStdString()
      << " " << Find<QLabel>("done:COM1")->text().toStdString();
  EXPECT_TRUE(m_board->Station("COM1")->Running());
  EXPECT_EQ(Find<QLabel>("outcome:COM1")->text(), QStringLiteral("数据文件下载成功"));

  Find<QPushButton>("stop:COM1")->click();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("COM1")->Running(); }));
  // Stopped while waiting: idle, the counts and the last exchange's line
  // kept, no exchange failed.
  EXPECT_EQ(StateOf(1), QStringLiteral("空闲"));
  EXPECT_EQ(Find<QLabel>("done:COM1")->text(), "2");
  EXPECT_EQ(Find<QLabel>("failed:COM1")->text(), "0");
  EXPECT_EQ(Find<QLabel>("outcome:COM1")->text(), QStringLiteral("数据文件下载成功"));
  EXPECT_TRUE(testenv::ReadFile(m_hands->Folder(1) + "/down.dat") == down);
}

}  // namespace
