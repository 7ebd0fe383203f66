// A device that goes away during an exchange (an unplugged adapter, a far
// end that hangs up): the exchange ends at its next step with that step's
// line and a line naming the device, nothing more goes to the port, an
// upload leaves the PC's files as they were, the history and a headless run
// say so, and the window takes the next Start as if nothing had happened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/progress.h"
#include "platform/codepage.h"
#include "platform/line_trace.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/headless_run.h"
#include "tests/support/records_check.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::SimProcess;

constexpr int kSimExitBoundMs = 60000;
const char kMap[] = "0003f0c8 T _start\n";
const char kLostPrefix[] = "串口设备已断开: COM1 (";
// What the line under it asks for, whatever the procedure.
const char kReconnect[] = "请重新接好串口线或适配器, 将手持机重新置于传送界面, 然后按启动。\r\n";

// The transcript ends with a line naming the device that went away and one
// under it that says what the handheld was left with and what to do (texts
// are GBK, as the program's own).
bool EndsWithLostLine(const std::string& log, const std::string& leftWith) {
  const size_t at = log.rfind(kLostPrefix);
  if (at == std::string::npos) return false;
  const size_t end = log.find(")\r\n", at);
  return end != std::string::npos && log.substr(end + 3) == leftWith + kReconnect;
}

// What each procedure leaves on the handheld when its device goes away.
const char kFirmwareLeft[] = "手持机中的固件已不完整, 必须重新下载: ";
const char kDataLeft[] = "手持机没有收到完整的文件, 必须重新下载: ";
const char kUploadLeft[] = "电脑上的文件没有改动, 必须重新上传: ";

struct LostCase {
  const char* name;
  std::vector<std::string> simArgs;  // the procedure and where the line drops
  std::string stepLine;              // the line of the step that noticed, GBK
  std::string leftWith;              // how the line under the device's begins, GBK
};

class LostDevice : public ::testing::TestWithParam<LostCase> {
 protected:
  void SetUp() override {
    m_dir = testenv::MakeTempDir("lost");
    m_hand = m_dir + "/hand";
    fs::create_directories(m_hand);
    m_image = m_dir + "/main.bin";
    testenv::WriteFile(m_image, testenv::Pattern(40000, 3));
    testenv::WriteFile(m_dir + "/main.nm", kMap);
    testenv::WriteFile(m_dir + "/down.dat", testenv::Pattern(3000, 5));
    testenv::WriteFile(m_hand + "/up.dat", testenv::Pattern(3000, 7));
    testenv::WriteFile(m_hand + "/new.dat", testenv::Pattern(3000, 8));
    testenv::WriteFile(m_dir + "/up.dat", "old contents");
  }

  std::string m_dir;
  std::string m_hand;
  std::string m_image;
};

TEST_P(LostDevice, EndsAtTheNextStepWithTheDevicesLine) {
  const LostCase& c = GetParam();
  SimProcess sim;
  std::vector<std::string> args = {"--once", "--folder", m_hand};
  args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
  ASSERT_TRUE(sim.Start(args)) << sim.stderr_text();

  LineTrace trace;
  const dlgtest::Exchange ex = dlgtest::PressStart([&](CTransferDlg& d) {
    g_strAppDir = CString(Utf8ToGbk(m_dir));
    d.m_strFile = CString(Utf8ToGbk(m_image));
    d.SetDlgItemText(IDC_FILE, d.m_strFile);
    d.m_strMapFile = CString(Utf8ToGbk(m_dir + "/main.nm"));
  });

  // The step's own line (without the advice of a step that failed on a live
  // line), then the device's and what to do.
  EXPECT_TRUE(EndsWithLostLine(ex.log, c.leftWith)) << GbkToUtf8(ex.log);
  const size_t lost = ex.log.rfind(kLostPrefix);
  ASSERT_NE(lost, std::string::npos);
  EXPECT_EQ(ex.log.substr(0, lost).substr(lost - std::min(lost, c.stepLine.size())), c.stepLine)
      << GbkToUtf8(ex.log);
  EXPECT_TRUE(ex.boxes.empty());
  EXPECT_TRUE(ex.inputsEnabled);
  EXPECT_EQ(CurrentResult().outcome, ExchangeOutcome::kDeviceLost);
  EXPECT_EQ(testenv::LastRecord().outcome, "device-lost");
  EXPECT_EQ(testenv::LastRecord().text,
            GbkToUtf8(ex.log.substr(lost, ex.log.find("\r\n", lost) - lost)));

  // Nothing went to the port once the loss was seen, and no wait ran its
  // course: the rest of a block's pieces pause at most 65 times, while a
  // wait for an answer or an acknowledgement would pause a thousand.
  bool seen = false;
  int pausesAfter = 0;
  for (const LineEvent& e : trace.events()) {
    if (e.kind == LineEvent::kLost) seen = true;
    EXPECT_FALSE(seen && e.kind == LineEvent::kWrite) << "a write after the device went away";
    if (seen && e.kind == LineEvent::kPause) ++pausesAfter;
  }
  EXPECT_TRUE(seen);
  EXPECT_LE(pausesAfter, 65);

  // An upload leaves the PC's file as it was, and no file of its own.
  EXPECT_EQ(testenv::ReadFile(m_dir + "/up.dat"), "old contents");
  for (const auto& e : fs::directory_iterator(m_dir)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  EXPECT_FALSE(fs::exists(m_dir + "/new.dat"));
  EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LostDevice,
    ::testing::Values(
        // The first erase command is cut short: its answer never comes.
        LostCase{
            "erase", {"--mode", "$", "--drop-after", "3"}, "\r\n通讯出错(80)\r\n", kFirmwareLeft},
        // Erase (7), prompt (2), announcement (2), then 5000 of the block's bytes.
        LostCase{
            "pieces", {"--mode", "$", "--drop-after", "5011"}, "通讯出错(00>)\r\n", kFirmwareLeft},
        // Name (5), length (11), start (2), then 82 bytes of the first block.
        LostCase{"data_pieces",
                 {"--mode", "#", "--name", "down.dat", "--drop-after", "100"},
                 "通讯超时(s)\r\n",
                 kDataLeft},
        // Mode, name, length and go-ahead queries, the start command (16),
        // then the first block's "NEXT\r": the line drops after it.
        LostCase{
            "upload_data",
            {"--mode", "%", "--name", "up.dat", "--upload-mode", "overwrite", "--drop-after", "21"},
            "接收超时(s)\r\n",
            kUploadLeft},
        LostCase{
            "upload_new_file",
            {"--mode", "%", "--name", "new.dat", "--upload-mode", "append", "--drop-after", "21"},
            "接收超时(s)\r\n",
            kUploadLeft}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// The window goes on after a device went away: the next Start, with the
// device back, runs a whole exchange.
TEST(LostDeviceWindow, StartAfterTheDeviceIsBackWorks) {
  const std::string dir = testenv::MakeTempDir("back");
  const std::string hand = dir + "/hand";
  fs::create_directories(hand);
  testenv::WriteFile(dir + "/down.dat", testenv::Pattern(3000, 9));

  std::vector<std::string> logs;
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    d.m_dwAnswerGraceMs = 0;
    g_strAppDir = CString(Utf8ToGbk(dir));
    d.m_ctlPort.SetCurSel(0);
    {
      SimProcess sim;
      ASSERT_TRUE(sim.Start({"--once", "--mode", "#", "--folder", hand, "--name", "down.dat",
                             "--drop-after", "100"}))
          << sim.stderr_text();
      dlgtest::Click(d, IDC_START);
      logs.push_back(d.m_strLog.str());
      EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
    }
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--once", "--mode", "#", "--folder", hand, "--name", "down.dat"}))
        << sim.stderr_text();
    dlgtest::Click(d, IDC_START);
    logs.push_back(d.m_strLog.str());
    EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
    EXPECT_EQ(sim.exit_status(), 0) << sim.stderr_text();
    EXPECT_EQ(d.m_hCom, INVALID_HANDLE_VALUE);
  });
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(EndsWithLostLine(logs[0], kDataLeft)) << GbkToUtf8(logs[0]);
  EXPECT_EQ(logs[1].substr(logs[0].size()),
            std::string("--------------------\r\ndown.dat\r\n") + "数据文件下载成功\r\n");
  EXPECT_EQ(testenv::ReadFile(hand + "/down.dat"), testenv::Pattern(3000, 9));
}

// Headless: exit status 3 and a word on standard error.
TEST(LostDeviceHeadless, ExitsWithThePortStatus) {
  const std::string dir = testenv::MakeTempDir("headless");
  const std::string hand = dir + "/hand";
  fs::create_directories(hand);
  testenv::WriteFile(dir + "/down.dat", testenv::Pattern(3000, 4));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--once", "--mode", "#", "--folder", hand, "--name", "down.dat",
                         "--drop-after", "100"}))
      << sim.stderr_text();
  const testenv::ProcessResult r =
      testenv::RunZorvan({"--start", "--port", "COM1", "--data-dir", dir, "--quiet"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find(u8"过程中断开"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(u8"串口设备已断开: COM1 ("), std::string::npos) << r.out;
  EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
}

// A line that ends at the probe, before the mode character: a device gone
// away at the probe, said once and alike in the transcript, on standard
// error, in the history, the events and the exit status; no word of a
// handheld that did not answer.
TEST(LostDeviceProbe, ALineThatEndsBeforeTheModeCharacterIsALostDeviceEverywhere) {
  const std::string dir = testenv::MakeTempDir("probe");
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--once", "--mode", "#", "--hangup", "probe"})) << sim.stderr_text();
  // The grace lets the hang-up show within the probe's read on a busy machine.
  const testenv::ProcessResult r = testenv::RunZorvan(
      {"--start", "--port", "COM1", "--data-dir", dir, "--grace", "500", "--events"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));

  // The transcript, as the events carry it: the lost line and what to do.
  std::vector<std::string> lines;
  std::string end;
  for (size_t at = 0, next; at < r.out.size(); at = next + 1) {
    next = r.out.find('\n', at);
    if (next == std::string::npos) next = r.out.size();
    const std::string event = r.out.substr(at, next - at);
    if (event.find("{\"event\":\"line\"") == 0) lines.push_back(event);
    if (event.find("{\"event\":\"end\"") == 0) end = event;
  }
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_NE(lines[0].find(u8"串口设备已断开: COM1 ("), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(u8"还没有传送任何数据"), std::string::npos) << lines[1];
  EXPECT_EQ(r.out.find(u8"无应答"), std::string::npos) << r.out;
  EXPECT_NE(end.find("\"outcome\":\"device-lost\""), std::string::npos) << end;
  EXPECT_NE(end.find("\"step\":\"probe\""), std::string::npos) << end;
  EXPECT_NE(end.find("\"procedure\":null"), std::string::npos) << end;

  EXPECT_NE(r.err.find(u8"在探测手持机时断开"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(u8"无应答"), std::string::npos) << r.err;

  // The record: no procedure, lost at the probe, the lost line as its text.
  const RunRecord record = testenv::LastRecord();
  EXPECT_EQ(record.procedure, "") << record.text;
  EXPECT_EQ(record.outcome, "device-lost") << record.text;
  EXPECT_EQ(record.step, "probe") << record.text;
  EXPECT_EQ(record.text.find(u8"串口设备已断开: COM1 ("), 0u) << record.text;
}

}  // namespace
