// One count and one clock for every view of an exchange: a headless run's
// last progress line and last progress event hold the bytes of its end
// event, whose bytes and seconds the summary tells; and in the window the
// line above the bar shows the count that IDC_REMAIN ("Bytes left") shows
// beside it, whenever both are seen.
#include <gtest/gtest.h>
#include <signal.h>

#include <QLabel>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/interrupted.h"
#include "exchange/progress.h"
#include "platform/codepage.h"
#include "platform/interrupt.h"
#include "platform/qt/window_registry.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/headless_run.h"
#include "tests/support/records_check.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testenv::SimProcess;

constexpr int kSimExitBoundMs = 60000;
const char kMap[] = "0003f0c8 T _start\n";

// The files of one case: a firmware image of two blocks and data files on
// both sides, big enough that a signal lands mid-transfer.
struct Files {
  std::string dir = testenv::MakeTempDir("counts");
  std::string hand = dir + "/hand";
  Files() {
    fs::create_directories(hand);
    testenv::WriteFile(dir + "/fw.bin", testenv::Pattern(20000, 1));
    testenv::WriteFile(dir + "/fw.nm", kMap);
    testenv::WriteFile(dir + "/down.dat", testenv::Pattern(30000, 2));
    testenv::WriteFile(hand + "/up.dat", testenv::Pattern(30000, 3));
  }
};

// The simulator's arguments for a procedure.
std::vector<std::string> SimArgs(char mode, const Files& f) {
  std::vector<std::string> args = {"--once", "--mode", std::string(1, mode), "--folder", f.hand};
  if (mode == '#') args.insert(args.end(), {"--name", "down.dat"});
  if (mode == '%') args.insert(args.end(), {"--name", "up.dat", "--upload-mode", "overwrite",
                                            "--line-rate"});
  return args;
}

struct Case {
  const char* name;
  char mode;
  bool interrupt;  // SIGINT once the first bytes have moved
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"code", '$', false},
    {"download", '#', false},
    {"upload", '%', false},
    {"interrupted_download", '#', true},
    {"interrupted_upload", '%', true},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A headless run with --events on standard output and plain progress lines
// on standard error (a pipe).
class OneCount : public ::testing::TestWithParam<Case> {};

TEST_P(OneCount, TheLastLineTheSummaryAndTheEndHoldOneCountAndOneTime) {
  const Case& c = GetParam();
  const Files f;
  SimProcess sim;
  ASSERT_TRUE(sim.Start(SimArgs(c.mode, f))) << sim.stderr_text();
  testenv::ZorvanChild zorvan;
  // Read in English: the lines are matched by their words.
  ASSERT_TRUE(zorvan.Start({"--start", "--events", "--lang", "en", "--port", "COM1", "--data-dir",
                            f.dir, "--file", f.dir + "/fw.bin"}));
  if (c.interrupt) {
    // Past the first progress line that counted something, well before the end.
    ASSERT_TRUE(zorvan.WaitUntil([&]() {
      return std::regex_search(zorvan.err(), std::regex(" [1-9][0-9]*/[0-9]+ B "));
    })) << zorvan.err();
    zorvan.Signal(SIGINT);
  }
  const int status = zorvan.Wait();
  EXPECT_EQ(status, c.interrupt ? 130 : 0) << zorvan.err();

  Json end;
  long lastEventDone = -1;
  for (const std::string& line : Lines(zorvan.out())) {
    const Json event = Json::parse(line);
    if (event["event"] == "progress") lastEventDone = event["done"].get<long>();
    if (event["event"] == "end") end = event;
  }
  ASSERT_TRUE(end.is_object()) << zorvan.out();
  const long bytes = end["bytes"].get<long>();
  const long total = end["total"].get<long>();
  EXPECT_EQ(end["outcome"], c.interrupt ? "interrupted" : "succeeded");
  if (c.interrupt) {
    EXPECT_GT(bytes, 0);
    EXPECT_LT(bytes, total);
  } else {
    EXPECT_EQ(bytes, total);
  }
  EXPECT_EQ(lastEventDone, bytes) << zorvan.out();

  // The last progress line, and the summary: "sent N of M bytes ... in S s".
  std::smatch m;
  std::string lastLine, summary;
  for (const std::string& line : Lines(zorvan.err())) {
    if (std::regex_search(line, std::regex("^(sending|receiving) "))) lastLine = line;
    if (std::regex_search(line, std::regex("^(sent|received) [0-9]+ of "))) summary = line;
  }
  ASSERT_TRUE(std::regex_search(lastLine, m, std::regex(" ([0-9]+)/([0-9]+) B ")))
      << zorvan.err();
  EXPECT_EQ(std::stol(m[1]), bytes) << lastLine;
  EXPECT_EQ(std::stol(m[2]), total) << lastLine;
  ASSERT_TRUE(std::regex_search(summary, m,
                                std::regex("^\\w+ ([0-9]+) of ([0-9]+) bytes.* in ([0-9.]+) s")))
      << zorvan.err();
  EXPECT_EQ(std::stol(m[1]), bytes) << summary;
  EXPECT_EQ(std::stol(m[2]), total) << summary;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", end["seconds"].get<double>());
  EXPECT_EQ(m[3].str(), seconds) << summary << "\n" << end.dump();

  // The record tells the same bytes and time.
  const RunRecord record = testenv::LastRecord();
  EXPECT_EQ(record.runId, end["run_id"].get<std::string>());
  EXPECT_EQ(record.bytesDone, bytes);
  EXPECT_DOUBLE_EQ(record.seconds, end["seconds"].get<double>());
  if (!c.interrupt) EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
}

INSTANTIATE_TEST_SUITE_P(Runs, OneCount, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// The text a static of the window shows on its widget now (not the text
// the program last gave it, which reaches the widget only at the next pass).
std::string ShownText(CTransferDlg& dlg, int id) {
  auto* label = qobject_cast<QLabel*>(afxqt::WidgetOf(dlg.GetDlgItem(id)->m_hWnd));
  return label == nullptr ? std::string() : label->text().toStdString();
}

// At every report, what the window shows: IDC_REMAIN's widget beside the
// count in the line above the bar; and the count IDC_REMAIN was last given.
class WindowWatch : public ProgressSink {
 public:
  WindowWatch(CTransferDlg& dlg, bool stop) : m_dlg(dlg), m_stop(stop) {}

  void OnProgress(const ProgressState& s) override {
    if (!IsCounting(s)) return;
    std::smatch m;
    const std::string remain = ShownText(m_dlg, IDC_REMAIN);
    const std::string phase = ShownText(m_dlg, IDC_PHASE);
    if (!remain.empty() && std::regex_search(phase, m, std::regex("([0-9]+)/([0-9]+)"))) {
      ++m_seen;
      const long shownLeft = std::stol(remain);
      const long shownLeftByLine = std::stol(m[2]) - std::stol(m[1]);
      if (shownLeft != shownLeftByLine && m_mismatch.empty()) {
        m_mismatch = "IDC_REMAIN shows " + remain + " beside \"" + phase + "\"";
      }
    }
    if (m_stop && !m_posted && s.doneBytes >= s.totalBytes / 4) {
      m_posted = true;
      AfxPostCallback([this]() { dlgtest::Click(m_dlg, IDC_STOP); });
    }
  }
  void OnTranscript(const CString&) override {}

  int seen() const { return m_seen; }
  const std::string& mismatch() const { return m_mismatch; }

 private:
  CTransferDlg& m_dlg;
  const bool m_stop;
  bool m_posted = false;
  int m_seen = 0;
  std::string m_mismatch;
};

class OneCountInTheWindow : public ::testing::TestWithParam<Case> {};

TEST_P(OneCountInTheWindow, BytesLeftIsTheCountThatTheLineAndTheRecordTell) {
  const Case& c = GetParam();
  const Files f;
  SimProcess sim;
  ASSERT_TRUE(sim.Start(SimArgs(c.mode, f))) << sim.stderr_text();

  std::vector<std::string> given;  // every text IDC_REMAIN was given
  AfxSetTextTraceHook([&](int id, const CString& text) {
    if (id == IDC_REMAIN) given.push_back(text.str());
  });
  CTransferDlg dlg;
  WindowWatch watch(dlg, c.interrupt);
  std::string log;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    InstallWindowInterrupts(d);
    AddProgressSink(&watch);
    g_strAppDir = CString(Utf8ToGbk(f.dir));
    d.m_dwAnswerGraceMs = 200;
    d.m_ctlPort.SetCurSel(0);
    d.m_strFile = CString(Utf8ToGbk(f.dir + "/fw.bin"));
    d.SetDlgItemText(IDC_FILE, d.m_strFile);
    d.m_strMapFile = CString(Utf8ToGbk(f.dir + "/fw.nm"));
    dlgtest::Click(d, IDC_START);
    RemoveProgressSink(&watch);
    log = GbkToUtf8(d.m_strLog.str());
  });
  InterruptInstall(nullptr);
  AfxSetTextTraceHook(nullptr);

  const ExchangeResult& result = CurrentResult();
  EXPECT_EQ(result.outcome,
            c.interrupt ? ExchangeOutcome::kInterrupted : ExchangeOutcome::kSucceeded)
      << log;
  EXPECT_GT(watch.seen(), 0);
  EXPECT_EQ(watch.mismatch(), "");
  // The last count IDC_REMAIN was given, before the ending emptied it.
  ASSERT_GE(given.size(), 2u);
  EXPECT_EQ(given.back(), "");
  const std::string last = given[given.size() - 2];
  EXPECT_EQ(std::stol(last), result.bytesTotal - result.bytesDone) << log;
  const RunRecord record = testenv::LastRecord();
  EXPECT_EQ(record.bytesDone, result.bytesDone);
  if (c.interrupt) {
    // The stop line tells the same count.
    const std::string count =
        std::to_string(result.bytesDone) + "/" + std::to_string(result.bytesTotal);
    EXPECT_NE(log.find(count), std::string::npos) << count << "\n" << log;
  } else {
    EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, OneCountInTheWindow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
