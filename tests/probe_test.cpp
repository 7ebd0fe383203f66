// The Start handler against the simulated handheld on a real pty: the probe
// on the wire, the no-answer report and its separator rule, answers that
// come too late or begin with a foreign byte, and the boxes for ports that do
// not open, which the transcript keeps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "link/port_report.h"
#include "platform/serial.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using dlgtest::BoxRecorder;
using dlgtest::Click;
using dlgtest::RunModal;
using testenv::SimProcess;

const char* const kNoAnswer = "手持机无应答!\r\n";

// The no-answer report as the transcript shows it for COM1: the line and,
// under it, the device tried and what to do.
std::string NoAnswerReport() { return kNoAnswer + NoAnswerHint("COM1").str(); }
const char* const kSeparator = "--------------------\r\n";
const char* const kOpenFailed = "打开串口失败!\n串口不存在,或其他程序正在使用该串口!";

void SelectPort(CTransferDlg& d, int index) { d.m_ctlPort.SetCurSel(index); }

// Presses Start n times with COM1 selected; returns the transcript after
// each press and the refresh count after each.
struct Presses {
  std::vector<std::string> logs;
  std::vector<int> refreshes;
  std::vector<AfxMessageBoxRecord> boxes;
};

Presses PressStart(int n, int portIndex = 0) {
  Presses result;
  BoxRecorder recorder;
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    // The probe's exact window: its answer is read once, after the pause.
    d.m_dwAnswerGraceMs = 0;
    SelectPort(d, portIndex);
    for (int i = 0; i < n; ++i) {
      Click(d, IDC_START);
      result.logs.push_back(d.m_strLog.str());
      result.refreshes.push_back(d.m_nRefreshCount);
      EXPECT_EQ(d.m_hCom, INVALID_HANDLE_VALUE) << "the port lives for one click";
    }
  });
  result.boxes = recorder.boxes();
  return result;
}

TEST(Probe, SilentHandheldGivesTheNoAnswerLineWithSeparatorsAfterTheFirst) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  const Presses p = PressStart(3);
  EXPECT_TRUE(p.boxes.empty());
  ASSERT_EQ(p.logs.size(), 3u);
  EXPECT_EQ(p.logs[0], NoAnswerReport());
  EXPECT_EQ(p.logs[1], NoAnswerReport() + kSeparator + NoAnswerReport());
  EXPECT_EQ(p.logs[2], p.logs[1] + kSeparator + NoAnswerReport());
  // One refresh per report, after the separator and the line together.
  EXPECT_EQ(p.refreshes, (std::vector<int>{1, 2, 3}));
  // Each press put exactly one carriage return on the line.
  EXPECT_EQ(SimProcess::BytesOf(sim.Received()), sim::Bytes({0x0D, 0x0D, 0x0D}));
}

TEST(Probe, LateOrForeignAnswersCountAsNoAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"answer after 60 ms", {"--mode", "$", "--probe-delay-ms", "60"}},
      {"foreign first byte, then $", {"--mode", "$", "--probe-answer", "4124"}},
      {"zero byte first", {"--mode", "#", "--probe-answer", "0023"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimProcess sim;
    ASSERT_TRUE(sim.Start(c.args)) << sim.stderr_text();
    const Presses p = PressStart(1);
    ASSERT_EQ(p.logs.size(), 1u);
    EXPECT_EQ(p.logs[0], NoAnswerReport());
    EXPECT_EQ(SimProcess::BytesOf(sim.Received()), sim::Bytes({0x0D}));
  }
}

TEST(Probe, PortsThatDoNotOpenShowTheBoxAndKeepItInTheTranscript) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();

  // COM2 names a device that does not exist.
  const std::string dir = testenv::ZorvanConfigDir() + "/dosdevices";
  ::unlink((dir + "/com2").c_str());
  std::filesystem::create_symlink(testenv::Root() + "/no-such-device", dir + "/com2");

  struct Case {
    const char* name;
    int portIndex;
    bool holdCom1;
  };
  const Case cases[] = {
      {"missing device", 1, false},
      {"no port selected", -1, false},
      {"port held by another open", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.holdCom1) {
      held = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    const Presses p = PressStart(2, c.portIndex);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ASSERT_EQ(p.boxes.size(), 2u);
    // The box's own text, then a last line with the device and the reason.
    const std::string text = p.boxes[0].text.str();
    EXPECT_EQ(text.substr(0, std::strlen(kOpenFailed) + 1), std::string(kOpenFailed) + "\n");
    EXPECT_EQ(text.find('\n', std::strlen(kOpenFailed) + 1), std::string::npos);
    EXPECT_EQ(p.boxes[0].caption, "错误");
    EXPECT_EQ(p.boxes[0].type, MB_OK | MB_ICONERROR);
    // Once the box is closed the transcript keeps what it said, a line for
    // each of its lines, shown at once; a later press opens with the
    // separator, as an exchange does.
    const std::string detail = text.substr(std::strlen(kOpenFailed) + 1);
    const std::string entry =
        "打开串口失败!\r\n串口不存在,或其他程序正在使用该串口!\r\n" + detail + "\r\n";
    EXPECT_EQ(p.logs[0], entry);
    EXPECT_EQ(p.logs[1], entry + kSeparator + entry);
    EXPECT_EQ(p.refreshes, (std::vector<int>{1, 2}));
  }
  // Nothing reached the handheld.
  EXPECT_TRUE(sim.Received().empty());
}

TEST(Probe, PortSettingsDoNotFollowTheHiddenLineSettingsText) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    d.m_dwAnswerGraceMs = 0;
    d.m_strCommString = "38400,N,8,1";
    d.UpdateData(FALSE);
    d.m_ctlPort.SetCurSel(0);
    Click(d, IDC_START);
    EXPECT_EQ(d.m_strLog, CString(NoAnswerReport().c_str()));
  });
  // The pty's slave carries the speed the program set.
  DCB dcb = {};
  HANDLE h = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(GetCommState(h, &dcb));
  CloseHandle(h);
  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
}

}  // namespace
