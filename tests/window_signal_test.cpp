// Signals to the window (logout, kill): an exchange in progress ends at its
// next safe point as a headless run's does (nothing more sent, no partial or
// temporary file, the port closed, the history recorded), then the window
// closes as Exit would, storing the settings; a window that waits for the
// operator closes the same way.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/interrupted.h"
#include "exchange/progress.h"
#include "platform/codepage.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/headless_run.h"
#include "tests/support/records_check.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::SimProcess;

constexpr int kBoundMs = 60000;

// Raises the signal once the upload has received some of its data.
class RaiseMidway : public ProgressSink {
 public:
  void OnProgress(const ProgressState& s) override {
    if (!m_raised && s.phase == ProgressPhase::kReceiving && s.doneBytes >= 1500) {
      m_raised = true;
      ::raise(SIGTERM);
    }
  }
  void OnTranscript(const CString&) override {}

 private:
  bool m_raised = false;
};

TEST(WindowSignal, EndsAnUploadCleanlyThenClosesTheWindow) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = testenv::MakeTempDir("window");
  const std::string hand = dir + "/hand";
  fs::create_directories(hand);
  testenv::WriteFile(hand + "/new.dat", testenv::Pattern(5000, 3));
  testenv::WriteFile(dir + "/up.dat", "old contents");
  testenv::WriteFile(hand + "/up.dat", testenv::Pattern(5000, 4));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--once", "--mode", "%", "--folder", hand, "--name", "new.dat",
                         "--upload-mode", "append", "--line-rate"}))
      << sim.stderr_text();

  EXPECT_EXIT(
      {
        RaiseMidway sink;
        CTransferDlg dlg;
        dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
          InstallWindowInterrupts(d);
          SetProgressSink(&sink);
          g_strAppDir = CString(Utf8ToGbk(dir));
          d.m_ctlPort.SetCurSel(0);
          d.m_strFile = "kept.bin";
          d.SetDlgItemText(IDC_FILE, d.m_strFile);
          dlgtest::Click(d, IDC_START);
        });
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "");

  // The upload's file was never made, no temporary file is left, the
  // history tells where it stopped and the settings were stored.
  EXPECT_FALSE(fs::exists(dir + "/new.dat"));
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  const RunRecord record = testenv::LastRecord();
  EXPECT_EQ(record.procedure, "data upload");
  EXPECT_EQ(record.outcome, "interrupted");
  EXPECT_EQ(record.signal, SIGTERM);
  EXPECT_NE(record.text.find(u8"已被 SIGTERM 中断 (数据上传, 已接收 "), std::string::npos)
      << record.text;
  EXPECT_NE(record.text.find("5000"), std::string::npos) << record.text;
  std::ifstream settings(testenv::ZorvanConfigDir() + "/registry.reg");
  const std::string stored((std::istreambuf_iterator<char>(settings)),
                           std::istreambuf_iterator<char>());
  EXPECT_NE(stored.find("kept.bin"), std::string::npos) << stored;
  // The handheld saw the PC go away.
  EXPECT_TRUE(sim.WaitExit(kBoundMs));
}

// True once the process catches SIGTERM (its handler is installed).
bool CatchesSigterm(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (SIGTERM - 1)) & 1;
    }
  }
  return false;
}

TEST(WindowSignal, AnIdleWindowClosesAndStoresItsSettings) {
  testenv::ZorvanChild window;
  ASSERT_TRUE(window.Start({}));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (!CatchesSigterm(window.Pid()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(CatchesSigterm(window.Pid()));
  const std::string settings = testenv::ZorvanConfigDir() + "/registry.reg";
  fs::remove(settings);
  window.Signal(SIGTERM);
  EXPECT_EQ(window.Wait(kBoundMs), 128 + SIGTERM) << window.err();
  std::ifstream stored(settings);
  const std::string text((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"PORT\""), std::string::npos) << text;
}

}  // namespace
