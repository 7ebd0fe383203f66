// The station board driven offscreen against simulated handhelds: Start
// all until every row is done (the image chosen with Browse, by the
// browsing rule for its map, and shown with its SHA-256), Stop on one row
// while another finishes, serving rows, a board read at a glance (states in
// colour, outcomes whole, counts, columns that stay put, rows for any port
// name), the image rule (an empty box refuses firmware, an image changed
// since it was chosen is refused until chosen again), the ways the board
// ends (closed, a station that will not stop, a signal), rows that follow
// a folder of cradles as they come and go, and the counts of today read
// from the run database (with those of earlier runs today, without
// yesterday's, and the events' when there is no database to read).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/station_settings.h"
#include "board/station_board.h"
#include "board/station_process.h"
#include "exchange/progress.h"
#include "platform/afxwin.h"
#include "platform/digest.h"
#include "platform/language.h"
#include "platform/port_names.h"
#include "platform/registry.h"
#include "platform/run_id.h"
#include "platform/serial.h"
#include "records/run_database.h"
#include "records/run_records.h"
#include "res/resource.h"
#include "tests/support/cradle_folder.h"
#include "tests/support/events_check.h"
#include "tests/support/headless_run.h"
#include "tests/support/port_check.h"
#include "tests/support/records_check.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

// Texts of the board as gtest prints them.
void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace {

using testenv::ExpectPortFree;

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

// A run database of the test's own, a data folder named in the settings,
// the answer grace, an empty list of stations, and a board over them.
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
    SetProgramLanguage(Language::kChinese);
  }

  // A board of its own for a test, over the settings as they are now.
  void NewBoard(const QString& program = ZORVAN_BINARY) {
    m_board.reset();
    m_board = std::make_unique<StationBoard>(program);
    m_board->show();
  }

  // The tone a row's state is drawn in ("done", "failed", ...).
  QString ToneOf(int n) const { return ToneOf(Com(n)); }
  QString ToneOf(const QString& port) const {
    return Find<QLabel>("state:" + port)->property("tone").toString();
  }

  // The firmware image and its map in the data folder, chosen with Browse.
  std::string ChooseImage(const std::string& bytes) {
    testenv::WriteFile(m_dir + "/fw.bin", bytes);
    testenv::WriteFile(m_dir + "/fw.nm", "0003f0c8 T _start\n");
    AfxSetFileDialogHook([this](const CFileDialog&, CString& chosen) {
      chosen = CString((m_dir + "/fw.bin").c_str());
      return IDOK;
    });
    Find<QPushButton>("browse")->click();
    return m_dir + "/fw.bin";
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

  testenv::RecorderScope m_records;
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
  // Beside the path, its short SHA-256 as it was chosen; all of it the tip.
  const std::string sha256 = Sha256Hex(image.data(), image.size());
  EXPECT_EQ(Find<QLabel>("imageHash")->text().toStdString(), "SHA-256 " + ShortSha256(sha256));
  EXPECT_NE(Find<QLabel>("imageHash")->toolTip().toStdString().find(sha256), std::string::npos);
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
  // The image the handheld received, in the detail view.
  Find<QPushButton>("details:COM1")->click();
  EXPECT_NE(m_board->findChild<QPlainTextEdit*>("detailText")
                ->toPlainText()
                .toStdString()
                .find(u8"最近映像: SHA-256 " + sha256 + u8", 20000 字节"),
            std::string::npos);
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
  // The counts must come from each exchange's end, not from the timer.
  m_board->SetRecordsTimerMs(3600 * 1000);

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

// ---- A board read at a glance -------------------------------------------

TEST_F(BoardTest, StatesInColourWholeOutcomesCountsAndColumnsThatStayPut) {
  testenv::WriteFile(m_dir + "/good.dat", testenv::Pattern(3000, 27));
  testenv::WriteFile(m_dir + "/bad.dat", testenv::Pattern(3000, 28));
  m_hands->Start(1, {"--once", "--mode", "#", "--name", "good.dat"});
  m_hands->Start(2, {"--once", "--mode", "#", "--name", "bad.dat", "--fail", "ack@1=14"});
  AddRow(1);
  AddRow(2);
  QCoreApplication::processEvents();
  const QRect countsBefore = Find<QLabel>("done:COM1")->geometry();
  const int stateWidth = Find<QLabel>("state:COM1")->width();
  EXPECT_EQ(ToneOf(1), "idle");
  EXPECT_EQ(Find<QLabel>("share:COM1")->text(), "-");

  Find<QPushButton>("startAll")->click();
  ASSERT_TRUE(WaitUntil([&]() {
    return !m_board->Station("COM1")->Running() && !m_board->Station("COM2")->Running();
  }));
  QCoreApplication::processEvents();

  // Done in green, failed in red, in words and colour.
  EXPECT_EQ(StateOf(1), QStringLiteral("完成"));
  EXPECT_EQ(ToneOf(1), "done");
  EXPECT_EQ(StateOf(2), QStringLiteral("失败"));
  EXPECT_EQ(ToneOf(2), "failed");
  EXPECT_NE(Find<QLabel>("state:COM2")->styleSheet().indexOf("#c62828"), -1);
  // The failure's line and the line under it, both whole in the tip.
  const QString line = Find<QLabel>("outcome:COM2")->text();
  const QString hint = Find<QLabel>("hint:COM2")->text();
  EXPECT_FALSE(line.isEmpty());
  EXPECT_FALSE(hint.isEmpty());
  EXPECT_EQ(Find<QWidget>("cell:COM2")->toolTip(), line + "\n" + hint);
  // And in the detail view.
  Find<QPushButton>("details:COM2")->click();
  auto* detail = m_board->findChild<QDialog*>("detail:COM2");
  ASSERT_NE(detail, nullptr);
  EXPECT_TRUE(detail->isVisible());
  const QString details = detail->findChild<QPlainTextEdit*>("detailText")->toPlainText();
  EXPECT_TRUE(details.contains(line)) << details.toStdString();
  EXPECT_TRUE(details.contains(hint)) << details.toStdString();
  // Each row's counts and share, and the board's.
  EXPECT_EQ(Find<QLabel>("done:COM1")->text(), "1");
  EXPECT_EQ(Find<QLabel>("failed:COM2")->text(), "1");
  EXPECT_EQ(Find<QLabel>("share:COM1")->text(), "100%");
  EXPECT_EQ(Find<QLabel>("share:COM2")->text(), "0%");
  EXPECT_EQ(Find<QLabel>("totals")->text(), QStringLiteral("今日全部: 完成 1, 失败 1, 成功率 50%"));
  // No column moved for what the rows now say.
  EXPECT_EQ(Find<QLabel>("done:COM1")->geometry(), countsBefore);
  EXPECT_EQ(Find<QLabel>("state:COM1")->width(), stateWidth);
}

TEST_F(BoardTest, RowsForAnyPortNameDevicePathOrUrl) {
  for (const char* name : {"/dev/ttyUSB77", "rfc2217://cradle-9:4001", "com5"}) {
    Find<QComboBox>("newPort")->setCurrentText(name);
    Find<QPushButton>("add")->click();
  }
  EXPECT_NE(m_board->Station("/dev/ttyUSB77"), nullptr);
  EXPECT_NE(m_board->Station("rfc2217://cradle-9:4001"), nullptr);
  EXPECT_NE(m_board->Station("COM5"), nullptr);
  EXPECT_FALSE(Find<QLabel>("addComplaint")->isVisible());
  // A URL's row shows the URL as its device.
  EXPECT_EQ(Find<QLabel>("port:rfc2217://cradle-9:4001")->toolTip(), "rfc2217://cradle-9:4001");
  // A name that names no port is told, and makes no row.
  Find<QComboBox>("newPort")->setCurrentText("tty0");
  Find<QPushButton>("add")->click();
  EXPECT_EQ(m_board->Station("tty0"), nullptr);
  EXPECT_TRUE(Find<QLabel>("addComplaint")->isVisible());
  EXPECT_EQ(Find<QLabel>("addComplaint")->text(), QStringLiteral("无此串口: tty0"));
  EXPECT_EQ(LoadStationSettings().ports,
            (std::vector<std::string>{"/dev/ttyUSB77", "rfc2217://cradle-9:4001", "COM5"}));
}

TEST_F(BoardTest, TheBoardSpeaksItsLanguage) {
  SetProgramLanguage(Language::kEnglish);
  NewBoard();
  testenv::WriteFile(m_hands->Folder(1) + "/up.dat", testenv::Pattern(100000, 29));
  m_hands->Start(1, {"--mode", "%", "--name", "up.dat", "--line-rate"});
  AddRow(1);
  bool labelled = false;
  for (QLabel* label : m_board->findChildren<QLabel*>()) {
    labelled = labelled || label->text() == "Firmware image";
  }
  EXPECT_TRUE(labelled);
  Find<QPushButton>("start:COM1")->click();
  ASSERT_TRUE(WaitUntil([&]() {
    return m_board->Station("COM1")->track().state().phase == ProgressPhase::kReceiving;
  }));
  Find<QPushButton>("stop:COM1")->click();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("COM1")->Running(); }));
  // A stop by the operator says so, where it stood, in the board's words.
  const std::string stopped = Find<QLabel>("outcome:COM1")->text().toStdString();
  EXPECT_EQ(stopped.rfind("Stopped by the operator: Data upload, ", 0), 0u) << stopped;
  EXPECT_NE(stopped.find(" bytes received"), std::string::npos) << stopped;
  EXPECT_EQ(StateOf(1), QStringLiteral("Idle"));
  EXPECT_EQ(Find<QLabel>("totals")->text(), "All stations today: 0 done, 1 failed, 0% succeeded");
}

// ---- The image rule ----------------------------------------------------

TEST_F(BoardTest, AnEmptyImageBoxRefusesFirmwareAndNeverTakesTheWindowsImage) {
  // The window's own image is a good one: the board must not load it.
  const std::string windows = testenv::Pattern(20000, 51);
  testenv::WriteFile(m_dir + "/window.bin", windows);
  testenv::WriteFile(m_dir + "/window.nm", "0003f0c8 T _start\n");
  SetText(".DEFAULT\\Software\\kelmit", "FILENAME", m_dir + "/window.bin");
  m_hands->Start(1, {"--once", "--mode", "$"});
  AddRow(1);
  ASSERT_TRUE(Find<QLineEdit>("image")->text().isEmpty());
  EXPECT_TRUE(Find<QLabel>("imageHash")->text().isEmpty());

  Find<QPushButton>("start:COM1")->click();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("COM1")->Running(); }));
  EXPECT_EQ(StateOf(1), QStringLiteral("失败"));
  EXPECT_EQ(Find<QLabel>("failed:COM1")->text(), "1");
  // The row says to choose an image.
  const std::string hint = Find<QLabel>("hint:COM1")->text().toStdString();
  EXPECT_NE(hint.find(u8"文件框为空"), std::string::npos) << hint;
  // The probe went out and nothing after it.
  const sim::Bytes received = testenv::SimProcess::BytesOf(m_hands->sims[0]->Received());
  EXPECT_EQ(received, sim::Bytes({'\r'}));
  const sim::Bytes flash = m_hands->sims[0]->Flash();
  EXPECT_EQ(std::string(flash.begin(), flash.end()).find(windows), std::string::npos);
}

TEST_F(BoardTest, AnImageChangedSinceItWasChosenIsRefusedUntilItIsChosenAgain) {
  const std::string chosen = testenv::Pattern(20000, 52);
  const std::string path = ChooseImage(chosen);
  // Replaced on disk after it was chosen.
  const std::string replaced = testenv::Pattern(20000, 53);
  testenv::WriteFile(path, replaced);
  // The handheld comes back a second after each exchange, asking for
  // firmware each time.
  m_hands->Start(1, {"--mode", "$", "--away", "1000"});
  AddRow(1);
  Find<QCheckBox>("serve")->click();
  Find<QPushButton>("start:COM1")->click();

  ASSERT_TRUE(WaitUntil([&]() { return Find<QLabel>("failed:COM1")->text() == "1"; }));
  const std::string refused = Find<QLabel>("outcome:COM1")->text().toStdString();
  EXPECT_EQ(refused, u8"映像文件在选定后已改动, 不能下传!");
  EXPECT_EQ(m_board->Station("COM1")->track().lastExchange()["step"], "image-changed");
  const sim::Bytes probes = testenv::SimProcess::BytesOf(m_hands->sims[0]->Received());
  EXPECT_EQ(probes, sim::Bytes(probes.size(), '\r'));
  // The serving station goes on serving.
  EXPECT_TRUE(m_board->Station("COM1")->Running());

  // Chosen again (Enter in the box): the station takes it between two
  // handhelds and the next one gets it.
  emit Find<QLineEdit>("image")->returnPressed();
  EXPECT_EQ(Find<QLabel>("imageHash")->text().toStdString(),
            "SHA-256 " + ShortSha256(Sha256Hex(replaced.data(), replaced.size())));
  ASSERT_TRUE(WaitUntil([&]() { return Find<QLabel>("done:COM1")->text() == "1"; }))
      << Find<QLabel>("outcome:COM1")->text().toStdString();
  EXPECT_EQ(Find<QLabel>("failed:COM1")->text(), "1");
  const sim::Bytes flash = m_hands->sims[0]->Flash();
  EXPECT_NE(std::string(flash.begin(), flash.end()).find(replaced), std::string::npos);
  Find<QPushButton>("stop:COM1")->click();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("COM1")->Running(); }));
}

// ---- Ending the board --------------------------------------------------

// Hidden temporary files in dir.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().string());
  }
  return found;
}

// The records from index on of exchanges that were interrupted during their
// data upload.
size_t InterruptedRecordsFrom(size_t index) {
  const std::vector<RunRecord> records = testenv::Records();
  size_t interrupted = 0;
  for (size_t i = index; i < records.size(); ++i) {
    interrupted += records[i].outcome == "interrupted" && records[i].procedure == "data upload";
  }
  return interrupted;
}

size_t HistoryRecords() { return testenv::Records().size(); }

// Two handhelds uploading at line rate (about 9 s each) into files the PC
// has in an older form.
class BoardEnding : public BoardTest {
 protected:
  void StartUploads() {
    for (int n = 1; n <= 2; ++n) {
      const std::string name = "up" + std::to_string(n) + ".dat";
      testenv::WriteFile(m_dir + "/" + name, "the file as it was before\n");
      testenv::WriteFile(m_hands->Folder(n) + "/" + name, testenv::Pattern(100000, 60 + n));
      m_hands->Start(n,
                     {"--mode", "%", "--name", name, "--upload-mode", "overwrite", "--line-rate"});
    }
    StationSettings settings;
    settings.ports = {"COM1", "COM2"};
    SaveStationSettings(settings);
    m_records = HistoryRecords();
  }

  // Both handhelds have begun to send their file.
  bool Uploading() const {
    for (const auto& sim : m_hands->sims) {
      bool begun = false;
      for (const sim::LogEntry& e : sim->LogEntries()) {
        begun = begun || (e.kind == '#' && e.text.find(": upload of ") != std::string::npos);
      }
      if (!begun) return false;
    }
    return true;
  }

  // Every exchange recorded as interrupted, the old files as they were, no
  // temporary file, the ports free.
  void ExpectEndedCleanly() const {
    EXPECT_EQ(InterruptedRecordsFrom(m_records), 2u);
    for (int n = 1; n <= 2; ++n) {
      EXPECT_EQ(testenv::ReadFile(m_dir + "/up" + std::to_string(n) + ".dat"),
                "the file as it was before\n");
      ExpectPortFree(testenv::Handhelds::ComLink(n));
    }
    EXPECT_TRUE(HiddenFiles(m_dir).empty());
  }

  size_t m_records = 0;
};

TEST_F(BoardEnding, ClosingTheBoardStopsEveryStationAndEndsTheProgram) {
  StartUploads();
  m_board.reset();
  // The board as the program runs it; the test presses Start all, then
  // Quit once both stations are uploading.
  bool hadIcon = false;
  QTimer watch;
  QTimer::singleShot(0, [&]() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* board = qobject_cast<StationBoard*>(window);
      if (board == nullptr) continue;
      hadIcon = !board->windowIcon().isNull();
      board->StartAll();
      QObject::connect(&watch, &QTimer::timeout, board, [&, board]() {
        if (Uploading()) board->findChild<QPushButton*>("quit")->click();
      });
      watch.start(50);
    }
  });
  // Should the board not end, the test does not wait for ever. As in the
  // program, a closed window alone does not end the application.
  QTimer::singleShot(kBoundMs, []() { QCoreApplication::exit(99); });
  const bool quitOnClose = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  EXPECT_EQ(RunStationBoard(0, nullptr, IDR_MAINFRAME, ZORVAN_BINARY), 0);
  QApplication::setQuitOnLastWindowClosed(quitOnClose);
  EXPECT_TRUE(hadIcon);
  ExpectEndedCleanly();
}

TEST_F(BoardEnding, ASignalToTheBoardStopsEveryStationAndEndsIt) {
  StartUploads();
  m_board.reset();
  // The board as a program of its own, its stations started at once.
  testenv::ZorvanChild board;
  ASSERT_TRUE(board.Start({}, "", BOARD_CHILD_BINARY));
  ASSERT_TRUE(WaitUntil([&]() { return Uploading(); })) << board.err();
  board.Signal(SIGTERM);
  // It ends by itself (the test's own bound aside), with the signal's
  // status.
  EXPECT_EQ(board.Wait(), 143) << board.err();
  ExpectEndedCleanly();
}

TEST_F(BoardTest, AStationThatDoesNotStopIsEndedHardAndSaidSo) {
  // A station that takes no notice of Stop.
  const std::string stubborn = m_dir + "/stubborn.sh";
  testenv::WriteFile(stubborn,
                     "#!/bin/sh\ntrap '' INT\necho '{\"event\":\"wait\",\"interval\":1000}'\n"
                     "exec sleep 600\n");
  fs::permissions(stubborn, fs::perms::owner_all);
  NewBoard(QString::fromStdString(stubborn));
  AddRow(1);
  m_board->SetStopBoundMs(300);
  Find<QPushButton>("start:COM1")->click();
  // Its wait event is out: it has set itself to take no notice.
  ASSERT_TRUE(WaitUntil([&]() { return m_board->Station("COM1")->track().waiting(); }));

  testing::internal::CaptureStderr();
  bool closed = false;
  QObject::connect(m_board.get(), &StationBoard::closed, [&closed]() { closed = true; });
  m_board->close();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(m_board->Station("COM1")->Running());
  // In the board's language (Chinese here).
  EXPECT_NE(said.find(u8"zorvan: COM1 上的站点 0.3 秒内没有停止, 已强行结束"), std::string::npos)
      << said;
}

// ---- Following the cradles ---------------------------------------------

// A cradle folder (ZORVAN_CRADLE_DIR) made before the board.
class BoardCradles : public BoardTest {
 protected:
  void SetUp() override {
    m_cradles = std::make_unique<testenv::CradleFolder>();
    BoardTest::SetUp();
  }

  // A serving handheld in the cradle at ports, away a second after each
  // exchange of a data download.
  void Handheld(const std::string& ports, const std::string& port = "0") {
    m_cradles->Handheld(testenv::CradleEntry(ports, port),
                        {"--mode", "#", "--name", "down.dat", "--away", "1000"});
  }

  int Done(const QString& port) const { return Find<QLabel>("done:" + port)->text().toInt(); }

  // The rows there are.
  bool HasRow(const QString& port) const { return m_board->Station(port) != nullptr; }

  std::unique_ptr<testenv::CradleFolder> m_cradles;
};

TEST_F(BoardCradles, RowsComeWithCradlesGreyWhenTheyGoAndServeWhenTheyComeBack) {
  testenv::WriteFile(m_dir + "/down.dat", testenv::Pattern(2000, 70));
  Handheld("1.1");
  Handheld("1.2");
  Find<QCheckBox>("serve")->click();
  Find<QCheckBox>("followCradles")->click();
  // A row for each cradle there, named by its label, the device beside it.
  ASSERT_TRUE(HasRow("usb-1.1") && HasRow("usb-1.2"));
  EXPECT_EQ(m_board->findChildren<QPushButton*>(QRegularExpression("^start:")).size(), 2);
  EXPECT_EQ(Find<QLabel>("port:usb-1.1")->toolTip().toStdString(),
            "usb-1.1 (" + DeviceBehind(m_cradles->dir() + "/" + testenv::CradleEntry("1.1")) + ")");
  EXPECT_TRUE(LoadStationSettings().followCradles);

  Find<QPushButton>("startAll")->click();
  ASSERT_TRUE(WaitUntil([&]() { return Done("usb-1.1") >= 1 && Done("usb-1.2") >= 1; }))
      << Find<QLabel>("outcome:usb-1.1")->text().toStdString();

  // A third comes (a CDC-ACM name): a row, served at once as the board
  // serves.
  Handheld("1.3", "");
  ASSERT_TRUE(WaitUntil([&]() { return HasRow("usb-1.3"); }));
  ASSERT_TRUE(WaitUntil([&]() { return Done("usb-1.3") >= 1; }))
      << Find<QLabel>("outcome:usb-1.3")->text().toStdString();

  // usb-1.1 goes right after an exchange: grey, unplugged, its station
  // waiting for it; nothing served there while it is away, though its
  // handheld is ready again.
  const int before = Done("usb-1.1");
  ASSERT_TRUE(WaitUntil([&]() { return Done("usb-1.1") > before; }));
  const std::string entry = m_cradles->dir() + "/" + testenv::CradleEntry("1.1");
  const std::string target = fs::read_symlink(entry);
  fs::remove(entry);
  ASSERT_TRUE(WaitUntil([&]() { return ToneOf("usb-1.1") == "unplugged"; }));
  const int away = Done("usb-1.1");
  EXPECT_EQ(Find<QLabel>("state:usb-1.1")->text(), QStringLiteral("已拔出"));
  EXPECT_FALSE(Find<QLabel>("port:usb-1.1")->isEnabled());
  // Its last outcome in the grey of the row, not green.
  EXPECT_TRUE(Find<QLabel>("outcome:usb-1.1")->styleSheet().isEmpty());
  EXPECT_FALSE(Find<QPushButton>("start:usb-1.1")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("stop:usb-1.1")->isEnabled());
  EXPECT_TRUE(m_board->Station("usb-1.1")->Running());
  EXPECT_TRUE(Find<QLabel>("port:usb-1.2")->isEnabled());
  EXPECT_FALSE(WaitUntil([&]() { return Done("usb-1.1") > away; }, 3000));

  // Back: live again and served again.
  fs::create_symlink(target, entry);
  ASSERT_TRUE(WaitUntil([&]() { return Done("usb-1.1") > away; }))
      << Find<QLabel>("outcome:usb-1.1")->text().toStdString();
  EXPECT_NE(ToneOf("usb-1.1"), "unplugged");
  EXPECT_TRUE(Find<QLabel>("port:usb-1.1")->isEnabled());
  m_board->StopEveryStation();

  // Rows of cradles are not kept as stations: the folder makes them again
  // for a board that follows it.
  EXPECT_TRUE(LoadStationSettings().ports.empty());
  NewBoard();
  EXPECT_TRUE(Find<QCheckBox>("followCradles")->isChecked());
  EXPECT_TRUE(HasRow("usb-1.1") && HasRow("usb-1.2") && HasRow("usb-1.3"));
  // Not following any more: they go.
  Find<QCheckBox>("followCradles")->click();
  EXPECT_FALSE(HasRow("usb-1.1") || HasRow("usb-1.2") || HasRow("usb-1.3"));
  EXPECT_FALSE(LoadStationSettings().followCradles);
}

TEST_F(BoardCradles, AServingCradleStationThatEndsByItselfIsStartedAgain) {
  testenv::WriteFile(m_dir + "/down.dat", testenv::Pattern(2000, 71));
  // The cradle is there, its device not yet: the station's port does not
  // open, and it ends.
  const std::string entry = testenv::CradleEntry("1.4");
  m_cradles->Link(entry, m_cradles->root() + "/not-yet");
  Find<QCheckBox>("serve")->click();
  Find<QCheckBox>("followCradles")->click();
  ASSERT_TRUE(HasRow("usb-1.4"));
  Find<QPushButton>("startAll")->click();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("usb-1.4")->Running(); }));
  // Its device comes (the same cradle, so no change is told): the station
  // started again serves it.
  Handheld("1.4");
  ASSERT_TRUE(WaitUntil([&]() { return Done("usb-1.4") >= 1; }))
      << Find<QLabel>("outcome:usb-1.4")->text().toStdString() << " "
      << Find<QLabel>("hint:usb-1.4")->text().toStdString();
  m_board->StopEveryStation();
}

// ---- Counts from the run database ----------------------------------------

// A record of an exchange on port that began at startedMs, written as the
// program writes one (a second connection to the database in the board's
// process would take the log of the board's own from under it).
void Recorded(const std::string& port, const std::string& outcome, std::int64_t startedMs) {
  RunRecord r;
  r.runId = NewUuid();
  r.startedMs = r.endedMs = startedMs;
  r.startedAt = r.endedAt = IsoLocalTime(startedMs);
  r.port = port;
  r.procedure = "data download";
  r.outcome = outcome;
  std::string error;
  ASSERT_NE(RunRecords::Installed(), nullptr);
  ASSERT_TRUE(RunRecords::Installed()->Write(r, &error)) << error;
}

// The database's counts of today, per port.
std::vector<PortCounts> TodaysCounts() {
  std::string error;
  std::vector<PortCounts> counts;
  EXPECT_TRUE(RunRecords::Installed()->CountsSince(LocalMidnightMs(WallClockMs()), &counts, &error))
      << error;
  return counts;
}

TEST_F(BoardTest, CountsAreTodaysFromTheRunDatabase) {
  // Before the board: one exchange earlier today on COM1, one yesterday.
  const std::int64_t now = WallClockMs();
  const std::int64_t midnight = LocalMidnightMs(now);
  Recorded("COM1", "succeeded", std::max(midnight, now - 1000));
  Recorded("COM1", "failed", midnight - 1000);
  Recorded("COM2", "interrupted", midnight - 1);
  StationSettings settings;
  settings.ports = {"COM1", "COM2"};
  SaveStationSettings(settings);
  NewBoard();
  EXPECT_EQ(Find<QLabel>("done:COM1")->text(), "1");
  EXPECT_EQ(Find<QLabel>("failed:COM1")->text(), "0");
  EXPECT_EQ(Find<QLabel>("share:COM2")->text(), "-");
  EXPECT_EQ(Find<QLabel>("totals")->text(),
            QStringLiteral("今日全部: 完成 1, 失败 0, 成功率 100%"));

  // Exchanges through the board: one more done on COM1, one failed on COM2.
  testenv::WriteFile(m_dir + "/good.dat", testenv::Pattern(3000, 72));
  testenv::WriteFile(m_dir + "/bad.dat", testenv::Pattern(3000, 73));
  m_hands->Start(1, {"--once", "--mode", "#", "--name", "good.dat"});
  m_hands->Start(2, {"--once", "--mode", "#", "--name", "bad.dat", "--fail", "ack@1=14"});
  Find<QPushButton>("startAll")->click();
  ASSERT_TRUE(WaitUntil([&]() {
    return !m_board->Station("COM1")->Running() && !m_board->Station("COM2")->Running();
  }));
  EXPECT_EQ(Find<QLabel>("done:COM1")->text(), "2");
  EXPECT_EQ(Find<QLabel>("failed:COM1")->text(), "0");
  EXPECT_EQ(Find<QLabel>("done:COM2")->text(), "0");
  EXPECT_EQ(Find<QLabel>("failed:COM2")->text(), "1");
  EXPECT_EQ(Find<QLabel>("share:COM1")->text(), "100%");
  EXPECT_EQ(Find<QLabel>("totals")->text(), QStringLiteral("今日全部: 完成 2, 失败 1, 成功率 66%"));
  // Each row as the database has it.
  const std::vector<PortCounts> counts = TodaysCounts();
  ASSERT_EQ(counts.size(), 2u);
  for (const PortCounts& c : counts) {
    const QString port = QString::fromStdString(c.port);
    EXPECT_EQ(Find<QLabel>("done:" + port)->text().toLongLong(), c.succeeded) << c.port;
    EXPECT_EQ(Find<QLabel>("failed:" + port)->text().toLongLong(), c.failed + c.interrupted)
        << c.port;
  }
  // The detail view says whose counts they are.
  Find<QPushButton>("details:COM1")->click();
  EXPECT_TRUE(m_board->findChild<QPlainTextEdit*>("detailText")
                  ->toPlainText()
                  .contains(QStringLiteral("今日: 完成 2, 失败 0, 中断 0")));
}

TEST_F(BoardTest, AStationThatEndedWithoutARecordStillCountsAsFailed) {
  // A station that ends at once without a word of its exchange: no record.
  const std::string broken = m_dir + "/broken.sh";
  testenv::WriteFile(broken, "#!/bin/sh\necho 'zorvan: cannot read the image' >&2\nexit 5\n");
  fs::permissions(broken, fs::perms::owner_all);
  NewBoard(QString::fromStdString(broken));
  AddRow(1);
  Find<QPushButton>("start:COM1")->click();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("COM1")->Running(); }));
  m_board->RecountFromRecords();
  EXPECT_TRUE(TodaysCounts().empty());
  EXPECT_EQ(Find<QLabel>("failed:COM1")->text(), "1");
  EXPECT_EQ(Find<QLabel>("totals")->text(), QStringLiteral("今日全部: 完成 0, 失败 1, 成功率 0%"));
}

// A port on this machine that takes connections and never answers them (a
// line's server that hangs), or, once closed, refuses them.
class SilentServer {
 public:
  SilentServer() {
    std::uint16_t port = 0;
    m_fd = testenv::ListenOnLoopback(4, &port);
    EXPECT_GE(m_fd, 0);
    m_port = port;
  }
  ~SilentServer() { Close(); }
  std::string Uri() const { return "postgresql://127.0.0.1:" + std::to_string(m_port) + "/line"; }
  // True once a client has connected (within boundMs).
  bool Connected(int boundMs) {
    pollfd p = {m_fd, POLLIN, 0};
    if (::poll(&p, 1, boundMs) != 1) return false;
    m_client = ::accept(m_fd, nullptr, nullptr);
    return m_client >= 0;
  }
  void Close() {
    if (m_client >= 0) ::close(m_client);
    if (m_fd >= 0) ::close(m_fd);
    m_client = m_fd = -1;
  }

 private:
  int m_fd = -1;
  int m_client = -1;
  int m_port = 0;
};

TEST_F(BoardTest, WaitingRecordsGoOutFromAChildWhileTheBoardGoesOn) {
  SilentServer server;
  RecordsConfig config;
  config.databasePath = RunDatabase::DefaultPath();
  config.serverUri = server.Uri();
  RunRecords recorder(config);
  recorder.Install();
  NewBoard();
  // Nothing waits: nothing is started.
  m_board->SendWaitingRecords();
  EXPECT_FALSE(m_board->Pushing());

  // A record waits and the server hangs: the board hands the send to a
  // child and goes on at once; the child reaches the server.
  Recorded("COM1", "succeeded", WallClockMs());
  m_board->SendWaitingRecords();
  EXPECT_TRUE(m_board->Pushing());
  EXPECT_TRUE(server.Connected(kBoundMs));
  // The board reads the database meanwhile.
  AddRow(1);
  m_board->RecountFromRecords();
  EXPECT_EQ(Find<QLabel>("done:COM1")->text(), "1");

  // A server that refuses: the child fails, and the board leaves the server
  // alone for the retry pause; the record still waits.
  server.Close();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Pushing(); }));
  m_board->SendWaitingRecords();
  EXPECT_FALSE(m_board->Pushing());
  long long waiting = 0;
  std::string error;
  ASSERT_TRUE(recorder.Database(&error)->CountWaiting(&waiting, &error)) << error;
  EXPECT_EQ(waiting, 1);
}

TEST_F(BoardTest, WithoutADatabaseToReadTheCountsAreTheEventsAndSaySo) {
  // The database the stations write holds an exchange of today on COM1;
  // the board's recorder cannot open its own.
  Recorded("COM1", "succeeded", WallClockMs());
  testenv::WriteFile(m_dir + "/file", "not a folder\n");
  RecordsConfig config;
  config.databasePath = m_dir + "/file/runs.sqlite";
  RunRecords unreadable(config);
  unreadable.Install();
  NewBoard();
  AddRow(1);
  EXPECT_EQ(Find<QLabel>("done:COM1")->text(), "0");
  EXPECT_EQ(Find<QLabel>("totals")->text(),
            QStringLiteral("看板打开以来全部 (运行记录不可用): 完成 0, 失败 0, 成功率 -"));
  EXPECT_FALSE(Find<QLabel>("totals")->toolTip().isEmpty());

  testenv::WriteFile(m_dir + "/good.dat", testenv::Pattern(3000, 74));
  m_hands->Start(1, {"--once", "--mode", "#", "--name", "good.dat"});
  Find<QPushButton>("start:COM1")->click();
  ASSERT_TRUE(WaitUntil([&]() { return !m_board->Station("COM1")->Running(); }));
  EXPECT_EQ(Find<QLabel>("done:COM1")->text(), "1");
  EXPECT_EQ(Find<QLabel>("totals")->text(),
            QStringLiteral("看板打开以来全部 (运行记录不可用): 完成 1, 失败 0, 成功率 100%"));
  m_board.reset();
}

}  // namespace
