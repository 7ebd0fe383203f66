// Stop in the window, and Escape or the close box during an exchange: the
// exchange ends at its next safe point as an interrupted headless run's does
// (nothing more sent, the port closed, no partial or temporary file, the
// history recorded), the transcript's last line says where it stopped, and
// the window stays, ready for the next Start.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/interrupted.h"
#include "exchange/history.h"
#include "exchange/progress.h"
#include "platform/codepage.h"
#include "platform/interrupt.h"
#include "platform/line_trace.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/records_check.h"
#include "tests/support/second_lines.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using dlgtest::Gbk;
using second_lines::kStoppedData;
using second_lines::kStoppedFirmware;
using second_lines::kStoppedUpload;
using testenv::SimProcess;

constexpr int kSimExitBoundMs = 60000;
const char kMap[] = "0003f0c8 T _start\n";

// How the operator asks the window to stop.
enum class Way { kStopButton, kEscape, kCloseBox };

void AskToStop(CTransferDlg& dlg, Way way) {
  switch (way) {
    case Way::kStopButton:
      dlgtest::Click(dlg, IDC_STOP);
      break;
    case Way::kEscape:
      // What the dialog gets for the Escape key.
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      break;
    case Way::kCloseBox:
      dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
}

size_t Writes(const LineTrace& trace) {
  size_t n = 0;
  for (const LineEvent& e : trace.events()) n += e.kind == LineEvent::kWrite;
  return n;
}

// Once the exchange has counted past a point, posts the operator's request
// (as input comes: through the procedure's next pump) and notes how many
// writes had gone out by the time it was taken.
class StopMidway : public ProgressSink {
 public:
  StopMidway(CTransferDlg& dlg, Way way, long afterBytes, const LineTrace& trace)
      : m_dlg(dlg), m_way(way), m_afterBytes(afterBytes), m_trace(trace) {}

  void OnProgress(const ProgressState& s) override {
    const bool counting =
        s.phase == ProgressPhase::kSending || s.phase == ProgressPhase::kReceiving;
    // A negative count stops during the erase, once that many sectors are done.
    const bool due = m_afterBytes < 0
                         ? s.phase == ProgressPhase::kErasing && s.sector >= -m_afterBytes
                         : counting && s.doneBytes >= m_afterBytes;
    if (m_posted || !due) return;
    m_posted = true;
    AfxPostCallback([this]() {
      m_stopEnabled = m_dlg.GetDlgItem(IDC_STOP)->IsWindowEnabled() != FALSE;
      m_writesAtStop = Writes(m_trace);
      AskToStop(m_dlg, m_way);
    });
  }
  void OnTranscript(const CString&) override {}

  bool posted() const { return m_posted; }
  bool stopEnabled() const { return m_stopEnabled; }
  size_t writesAtStop() const { return m_writesAtStop; }

 private:
  CTransferDlg& m_dlg;
  const Way m_way;
  const long m_afterBytes;
  const LineTrace& m_trace;
  bool m_posted = false;
  bool m_stopEnabled = false;
  size_t m_writesAtStop = 0;
};

struct StopCase {
  const char* name;
  char mode;
  Way way;
  long afterBytes;
  const char* stopLine;  // UTF-8, up to the count
  std::string leftWith;  // the line under it, UTF-8
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class WindowStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(WindowStop, EndsTheExchangeAsAnInterruptAndKeepsTheWindow) {
  const StopCase& c = GetParam();
  const std::string app = testenv::MakeTempDir("app");
  const std::string hand = testenv::MakeTempDir("hand");
  const std::string fw = testenv::MakeTempDir("fw");
  // Three sectors to erase, three blocks to send.
  testenv::WriteFile(fw + "/main.bin", testenv::Pattern(140000, 5));
  testenv::WriteFile(fw + "/main.nm", kMap);
  testenv::WriteFile(app + "/out.dat", testenv::Pattern(6000, 6));
  testenv::WriteFile(hand + "/up.dat", testenv::Pattern(6000, 7));

  std::vector<std::string> args = {"--once", "--mode", std::string(1, c.mode), "--line-rate"};
  if (c.mode == '#') {
    args.insert(args.end(), {"--folder", hand, "--name", "out.dat", "--max-length", "99999"});
  } else if (c.mode == '%') {
    args.insert(args.end(), {"--folder", hand, "--name", "up.dat", "--upload-mode", "overwrite"});
  }
  SimProcess sim;
  ASSERT_TRUE(sim.Start(args)) << sim.stderr_text();

  LineTrace trace;
  dlgtest::BoxRecorder boxes;
  CTransferDlg dlg;
  StopMidway stopper(dlg, c.way, c.afterBytes, trace);
  std::string log;
  bool portClosed = false, inputsEnabled = false, stopEnabledAfter = true;
  CString remain, phase;
  int bar = -1;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    InstallWindowInterrupts(d);
    AddProgressSink(&stopper);
    g_strAppDir = CString(Utf8ToGbk(app));
    // A generous grace: a busy machine must not end the exchange before Stop.
    d.m_dwAnswerGraceMs = 200;
    d.m_ctlPort.SetCurSel(0);
    d.m_strFile = CString(Utf8ToGbk(fw + "/main.bin"));
    d.SetDlgItemText(IDC_FILE, d.m_strFile);
    d.m_strMapFile = CString(Utf8ToGbk(fw + "/main.nm"));
    dlgtest::Click(d, IDC_START);
    RemoveProgressSink(&stopper);
    log = d.m_strLog.str();
    portClosed = d.m_hCom == INVALID_HANDLE_VALUE;
    inputsEnabled = d.GetDlgItem(IDC_START)->IsWindowEnabled() &&
                    d.GetDlgItem(IDC_EXIT)->IsWindowEnabled() &&
                    d.GetDlgItem(IDC_PORT)->IsWindowEnabled();
    stopEnabledAfter = d.GetDlgItem(IDC_STOP)->IsWindowEnabled() != FALSE;
    d.GetDlgItemText(IDC_REMAIN, remain);
    d.GetDlgItemText(IDC_PHASE, phase);
    bar = static_cast<CProgressCtrl*>(d.GetDlgItem(IDC_PROGRESS))->GetPos();
  });
  InterruptInstall(nullptr);

  ASSERT_TRUE(stopper.posted()) << log;
  EXPECT_TRUE(stopper.stopEnabled());
  // Nothing went out after the request was taken: during the erase not
  // even the next sector's command or the prompt.
  EXPECT_EQ(Writes(trace), stopper.writesAtStop());
  for (const LineEvent& e : trace.events()) {
    if (c.afterBytes < 0) EXPECT_NE(e.bytes, "p\r");
  }
  // The last lines say where it stopped and what the handheld needs now;
  // no failure line, no progress line.
  const std::string leftWith = Gbk(c.leftWith) + "\r\n";
  ASSERT_GT(log.size(), leftWith.size());
  EXPECT_EQ(log.substr(log.size() - leftWith.size()), leftWith) << GbkToUtf8(log);
  const std::string stopped = log.substr(0, log.size() - leftWith.size());
  const size_t last = stopped.rfind("\r\n", stopped.size() - 3);
  const std::string stopLine = stopped.substr(last == std::string::npos ? 0 : last + 2);
  EXPECT_EQ(stopLine.rfind(Gbk(c.stopLine), 0), 0u) << GbkToUtf8(log);
  EXPECT_EQ(log.find(Gbk(u8"通讯")), std::string::npos) << GbkToUtf8(log);
  EXPECT_EQ(log.find(Gbk(u8"正在")), std::string::npos) << GbkToUtf8(log);
  EXPECT_TRUE(boxes.boxes().empty());
  // The same end as an interrupt: result, history, port, files.
  EXPECT_EQ(CurrentResult().outcome, ExchangeOutcome::kInterrupted);
  const RunRecord record = testenv::LastRecord();
  EXPECT_EQ(record.outcome, "interrupted");
  // As the operator saw it (a Chinese run).
  EXPECT_EQ(record.text.rfind(u8"操作员已停止: ", 0), 0u) << record.text;
  EXPECT_TRUE(portClosed);
  for (const auto& e : fs::directory_iterator(app)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  if (c.mode == '%') EXPECT_FALSE(fs::exists(app + "/up.dat"));
  // The window is ready for the next exchange.
  EXPECT_TRUE(inputsEnabled);
  EXPECT_FALSE(stopEnabledAfter);
  EXPECT_EQ(remain, CString(""));
  EXPECT_EQ(phase, CString(""));
  EXPECT_EQ(bar, 0);
  // The handheld saw the PC stop talking.
  EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
}

INSTANTIATE_TEST_SUITE_P(
    EachProcedure, WindowStop,
    ::testing::Values(StopCase{"CodeDownloadWhileErasing", '$', Way::kStopButton, -1,
                               u8"传送已停止: 代码下载, 擦除第 3/3 扇区时", kStoppedFirmware},
                      StopCase{"CodeDownloadByStop", '$', Way::kStopButton, 16384,
                               u8"传送已停止: 代码下载, 已发送 ", kStoppedFirmware},
                      StopCase{"DataDownloadByStop", '#', Way::kStopButton, 1024,
                               u8"传送已停止: 数据下载, 已发送 ", kStoppedData},
                      StopCase{"UploadByStop", '%', Way::kStopButton, 1500,
                               u8"传送已停止: 数据上传, 已接收 ", kStoppedUpload},
                      StopCase{"CodeDownloadByEscape", '$', Way::kEscape, 16384,
                               u8"传送已停止: 代码下载, 已发送 ", kStoppedFirmware},
                      StopCase{"UploadByCloseBox", '%', Way::kCloseBox, 1500,
                               u8"传送已停止: 数据上传, 已接收 ", kStoppedUpload}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Stop does nothing while the window waits for the operator, and Escape
// then still ends the dialog as it always did.
TEST(WindowStopIdle, StopIsDisabledAndEscapeEndsTheDialog) {
  CTransferDlg dlg;
  bool stopEnabled = true;
  const INT_PTR result = dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    stopEnabled = d.GetDlgItem(IDC_STOP)->IsWindowEnabled() != FALSE;
    d.OnStop();
    EXPECT_FALSE(InterruptStopPending());
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  EXPECT_FALSE(stopEnabled);
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
