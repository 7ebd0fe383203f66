// The pieces of a command-line run that need no handheld: the progress
// line's figures, the summary and the interrupted line; the history record
// and its file (appending, rotation, a file that cannot be written); the
// registry of temporary files; and interrupts acted on in a pause.
#include "exchange/progress.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "exchange/exit_status.h"
#include "exchange/history.h"
#include "exchange/progress_text.h"
#include "platform/file.h"
#include "platform/history_log.h"
#include "platform/interrupt.h"
#include "platform/sleep.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

ProgressState Erasing(long sector, long sectors, std::int64_t elapsedMs) {
  ProgressState s;
  s.phase = ProgressPhase::kErasing;
  s.mode = '$';
  s.sector = sector;
  s.sectors = sectors;
  s.phaseMs = 1000;
  s.nowMs = 1000 + elapsedMs;
  return s;
}

ProgressState Counting(char mode, long done, long total, std::int64_t elapsedMs,
                       long blockBytes = 0) {
  ProgressState s;
  s.phase = mode == '%' ? ProgressPhase::kReceiving : ProgressPhase::kSending;
  s.mode = mode;
  s.totalBytes = total;
  s.doneBytes = done;
  s.blockBytes = blockBytes;
  s.countMs = 5000;
  s.nowMs = 5000 + elapsedMs;
  return s;
}

TEST(Progress, LineFiguresFromTheCountersOwnTotal) {
  struct Case {
    const char* what;
    ProgressState state;
    bool bar;
    const char* line;
  };
  const Case cases[] = {
      {"first sector, nothing to judge by yet", Erasing(0, 2, 0), true,
       "erasing    sector 1 of 2  [--------------------]    0%  --:-- left"},
      {"second sector after 1 s", Erasing(1, 2, 1000), false,
       "erasing  sector 2 of 2   50%  0:01 left"},
      {"half of 5 blocks in 4 s", Counting('$', 40960, 81920, 4000), true,
       "sending    [##########----------]   50%  40960/81920 B  10.0 KiB/s  0:04 left"},
      {"first count: no rate yet", Counting('%', 0, 99999, 0), false,
       "receiving    0%  0/99999 B  -- B/s  --:-- left"},
      {"below 1 KiB/s", Counting('#', 500, 2000, 1000), false,
       "sending   25%  500/2000 B  500 B/s  0:03 left"},
      {"over an hour left", Counting('#', 1000, 10000000, 1000), false,
       "sending    0%  1000/10000000 B  1000 B/s  2:46:39 left"},
      {"all of it", Counting('$', 81920, 81920, 8000), true,
       "sending    [####################]  100%  81920/81920 B  10.0 KiB/s  0:00 left"},
      {"whole blocks: the block on its way", Counting('$', 16384, 81920, 2000, 16384), false,
       "sending   20%  16384/81920 B  block 2/5  8.0 KiB/s  0:08 left"},
      {"the last block's count done", Counting('$', 81920, 81920, 8000, 16384), false,
       "sending  100%  81920/81920 B  block 5/5  10.0 KiB/s  0:00 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatProgressLine(c.state, c.bar), c.line) << c.what;
  }
  EXPECT_NE(
      FormatProgressLine(Counting('#', 3000, 2000, 1000), true).find("[####################]"),
      std::string::npos);
  EXPECT_NE(FormatProgressLine(Counting('#', -16, 2000, 1000), true).find("[--------------------]"),
            std::string::npos);
}

TEST(Progress, SummaryShowsWholeBlocksTimeAndAverageRate) {
  EXPECT_EQ(FormatProgressSummary(Counting('$', 81920, 81920, 8000, 16384)),
            "sent 81920 of 81920 bytes (5 blocks of 16 KiB) in 8.0 s, 10.0 KiB/s on average");
  EXPECT_EQ(FormatProgressSummary(Counting('%', 4999, 4999, 2000)),
            "received 4999 of 4999 bytes in 2.0 s, 2.4 KiB/s on average");
  EXPECT_EQ(FormatProgressSummary(Counting('$', 16384, 16384, 1000, 16384)),
            "sent 16384 of 16384 bytes (1 block of 16 KiB) in 1.0 s, 16.0 KiB/s on average");
  EXPECT_EQ(FormatProgressSummary(ProgressState()), "") << "nothing counted";
}

TEST(Progress, InterruptedRunsSayWhereTheExchangeStood) {
  ProgressState probing;
  probing.phase = ProgressPhase::kProbing;
  ProgressState preparing;
  preparing.phase = ProgressPhase::kPreparing;
  preparing.mode = '%';
  ProgressState ended;
  ended.phase = ProgressPhase::kEnded;
  const std::pair<ProgressState, const char*> cases[] = {
      {ProgressState(), "before the exchange began"},
      {probing, "while opening the port and probing the handheld"},
      {preparing, "during the data upload, before any data moved"},
      {Erasing(1, 17, 0), "during the code download, while erasing sector 2 of 17"},
      {Counting('#', 2048, 5000, 0), "during the data download, with 2048 of 5000 bytes sent"},
      {Counting('%', 10, 20, 0), "during the data upload, with 10 of 20 bytes received"},
      {ended, "after the exchange ended"},
  };
  for (const auto& [state, text] : cases) EXPECT_EQ(DescribeProgress(state), text);
}

// The reports an exchange makes, as a sink sees them: the total is the
// exchange's bytes, announced before the first count, whatever the first
// count shows.
TEST(Progress, TheTotalIsTheExchangesBytes) {
  struct Recorder : ProgressSink {
    std::vector<ProgressState> states;
    std::vector<std::string> logs;
    void OnProgress(const ProgressState& s) override { states.push_back(s); }
    void OnTranscript(const CString& log) override { logs.push_back(log.str()); }
  } sink;
  SetProgressSink(&sink);
  ProgressExchangeBegins("COM1", "/dev/ttyS0");
  ProgressModeChosen('$');
  ProgressErasing(0, 2);
  ProgressErasing(1, 2);
  ProgressCounting(81920, 16384);
  ProgressTranscriptShown("fw.bin\r\n");
  for (LONG remain = 81920; remain >= 0; remain -= 16) ProgressRemaining(remain);
  ProgressExchangeEnds();
  SetProgressSink(nullptr);

  ASSERT_FALSE(sink.states.empty());
  EXPECT_EQ(sink.states[0].phase, ProgressPhase::kProbing);
  EXPECT_EQ(sink.states[2].phase, ProgressPhase::kErasing);
  EXPECT_EQ(sink.states[3].sector, 1);
  const ProgressState& first = sink.states[4];
  EXPECT_EQ(first.phase, ProgressPhase::kSending);
  EXPECT_EQ(first.totalBytes, 81920);
  EXPECT_EQ(first.doneBytes, 0);
  const ProgressState& end = sink.states.back();
  EXPECT_EQ(end.phase, ProgressPhase::kEnded);
  EXPECT_EQ(end.doneBytes, 81920);
  EXPECT_EQ(end.blockBytes, 16384);
  EXPECT_TRUE(end.probed);
  EXPECT_EQ(end.result.port, "COM1");
  EXPECT_EQ(end.result.bytesDone, 81920);
  EXPECT_EQ(end.result.bytesTotal, 81920);
  EXPECT_EQ(sink.logs, std::vector<std::string>{"fw.bin\r\n"});
}

// The data procedures show their first count after the first piece or byte
// has moved: the total still counts every byte, and the summary says so.
TEST(Progress, DataCountsStartBelowTheirTotal) {
  struct Row {
    char mode;
    long length;
    LONG step;  // bytes per shown count
    const char* summary;
  };
  const Row rows[] = {
      {'#', 3000, 16, "sent 3000 of 3000 bytes"},
      {'#', 10, 16, "sent 10 of 10 bytes"},
      {'%', 3000, 1, "received 3000 of 3000 bytes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.summary);
    ProgressExchangeBegins("COM1", "/dev/ttyS0");
    ProgressModeChosen(row.mode);
    ProgressCounting(row.length, 0);
    for (LONG remain = row.length - row.step;; remain -= row.step) {
      ProgressRemaining(remain < 0 ? 0 : remain);
      if (remain <= 0) break;
    }
    ProgressExchangeEnds();
    EXPECT_EQ(CurrentResult().bytesDone, row.length);
    EXPECT_EQ(CurrentResult().bytesTotal, row.length);
    EXPECT_EQ(FormatProgressSummary(CurrentProgress()).rfind(row.summary, 0), 0u)
        << FormatProgressSummary(CurrentProgress());
  }
}

TEST(HistoryRecord, FieldsAreTabSeparatedAndKeptOnOneLine) {
  EXPECT_EQ(HistoryRecordLine("2026-12-16 08:30:53 +0000", "COM1", "/dev/ttyS0", "code download",
                              "/fw/a\tb.bin", 81920, 8.126, u8"打开串口失败!\n串口不存在",
                              std::string(64, 'e'), 65536),
            u8"2026-12-16 08:30:53 +0000\tCOM1\t/dev/ttyS0\tcode download\t/fw/a b.bin\t81920\t"
            u8"8.13\t" +
                std::string(64, 'e') + u8"\t65536\t打开串口失败! 串口不存在");
  // No image read: both of its fields are "-"; an empty image is 0 bytes.
  EXPECT_EQ(HistoryRecordLine("t", "", "", "-", "", 0, 0, "", "", -1),
            "t\t-\t-\t-\t-\t0\t0.00\t-\t-\t-");
  EXPECT_EQ(HistoryRecordLine("t", "", "", "-", "", 0, 0, "", std::string(64, '0'), 0),
            "t\t-\t-\t-\t-\t0\t0.00\t" + std::string(64, '0') + "\t0\t-");
}

// Each case gets its own XDG_STATE_HOME.
class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = getenv("XDG_STATE_HOME");
    m_saved = old ? old : "";
    m_state = testenv::MakeTempDir("state");
    ::setenv("XDG_STATE_HOME", m_state.c_str(), 1);
  }
  void TearDown() override { ::setenv("XDG_STATE_HOME", m_saved.c_str(), 1); }

  std::string m_state;
  std::string m_saved;
};

TEST_F(HistoryFile, LinesAreAppendedInTheFolderItMakes) {
  EXPECT_EQ(HistoryLogPath(), m_state + "/zorvan/history.log");
  std::string text;
  std::string error;
  ASSERT_TRUE(HistoryRead(&text, &error)) << error;
  EXPECT_EQ(text, "");
  ASSERT_TRUE(HistoryAppend("one", &error)) << error;
  ASSERT_TRUE(HistoryAppend("two", &error)) << error;
  EXPECT_EQ(testenv::ReadFile(HistoryLogPath()), "one\ntwo\n");
  ASSERT_TRUE(HistoryRead(&text, &error)) << error;
  EXPECT_EQ(text, "one\ntwo\n");
}

TEST_F(HistoryFile, AFullFileMovesAsideBeforeTheNextLine) {
  fs::create_directories(m_state + "/zorvan");
  const std::string full(kHistoryRotateBytes - 1, 'x');
  testenv::WriteFile(HistoryLogPath(), full);
  std::string error;
  ASSERT_TRUE(HistoryAppend("fits", &error)) << error;
  EXPECT_FALSE(testenv::FileExists(HistoryLogPath() + ".1")) << "not full yet";
  ASSERT_TRUE(HistoryAppend("next", &error)) << error;
  EXPECT_EQ(testenv::ReadFile(HistoryLogPath() + ".1"), full + "fits\n");
  EXPECT_EQ(testenv::ReadFile(HistoryLogPath()), "next\n");
  std::string text;
  ASSERT_TRUE(HistoryRead(&text, &error)) << error;
  EXPECT_EQ(text, full + "fits\nnext\n");
}

TEST_F(HistoryFile, AFileThatCannotBeWrittenSaysWhy) {
  fs::create_directories(HistoryLogPath());
  std::string error;
  EXPECT_FALSE(HistoryAppend("lost", &error));
  EXPECT_NE(error.find(HistoryLogPath()), std::string::npos) << error;
  std::string text;
  EXPECT_FALSE(HistoryRead(&text, &error));
}

// Every outcome an exchange can reach, reported as the program reports it:
// the exit status a headless run ends with and the history's fields come
// from the result alone.
TEST_F(HistoryFile, EachOutcomeGivesItsExitStatusAndRecord) {
  struct Row {
    const char* name;
    std::function<void()> report;  // what the exchange reports after Start
    int status;
    const char* procedure;  // history field
    const char* file;
    long bytes;
    const char* outcome;       // history field, UTF-8
    std::string sha256 = "-";  // history fields: the image read
    std::string imageBytes = "-";
  };
  const std::string sha256 = std::string(63, 'c') + "d";
  const Row rows[] = {
      {"succeeded",
       [] {
         ProgressModeChosen('#');
         ProgressFile("order.dat");
         ProgressCounting(3000, 0);
         ProgressRemaining(0);
         ExchangeSucceeded("数据文件下载成功\r\n");
       },
       0, "data download", "order.dat", 3000, u8"数据文件下载成功"},
      {"failed",
       [&sha256] {
         ProgressModeChosen('$');
         ProgressFile("/fw/main.bin");
         ProgressCounting(81920, 16384);
         ProgressRemaining(81920 - 16384);
         ProgressImage(sha256, 65536);
         ExchangeFailed("blockcheck", "通讯出错(00>)\r\n");
       },
       1, "code download", "/fw/main.bin", 16384, u8"通讯出错(00>)", sha256, "65536"},
      // The image read is not the one pinned: refused before anything was
      // sent, with the status of an image that cannot be used.
      {"image_changed",
       [&sha256] {
         ProgressModeChosen('$');
         ProgressFile("/fw/main.bin");
         ProgressImage(sha256, 20000);
         ExchangeFailedByBox(kImageChangedStep, "映像文件在选定后已改动, 不能下传!");
       },
       5, "code download", "/fw/main.bin", 0, u8"映像文件在选定后已改动, 不能下传!", sha256,
       "20000"},
      {"failed_by_box",
       [] {
         ProgressModeChosen('%');
         ProgressFile("up.dat");
         ExchangeFailedByBox("memory", "内存不够,\n请关闭其它程序再试!");
       },
       1, "data upload", "up.dat", 0, u8"内存不够, 请关闭其它程序再试!"},
      {"no_answer",
       [] {
         ProgressModeChosen(0);
         ExchangeNoAnswer("手持机无应答!\r\n");
       },
       4, "no answer", "-", 0, u8"手持机无应答!"},
      {"port_failed", [] { ExchangePortFailed("SetCommState", "SetCommState失败!"); }, 3, "-", "-",
       0, u8"SetCommState失败!"},
      {"device_lost",
       [] {
         ProgressModeChosen('#');
         ProgressFile("order.dat");
         ProgressCounting(3000, 0);
         ProgressRemaining(3000 - 96);
         ExchangeFailed("ack", "通讯超时(s)\r\n");
         ExchangeDeviceLost("串口设备已断开: COM1 (/dev/ttyUSB0)\r\n");
       },
       3, "data download", "order.dat", 96, u8"串口设备已断开: COM1 (/dev/ttyUSB0)"},
      {"interrupted",
       [] {
         ProgressModeChosen('%');
         ExchangeInterrupted(SIGINT, "interrupted by SIGINT during the data upload",
                             u8"电脑上的文件没有改动");
       },
       130, "data upload", "-", 0, "interrupted by SIGINT during the data upload"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      const ExchangeRecord record("COM1");
      row.report();
      EXPECT_EQ(ExitStatusFor(CurrentResult()), row.status);
    }
    std::string text;
    std::string error;
    ASSERT_TRUE(HistoryRead(&text, &error)) << error;
    text.pop_back();
    const std::string line = text.substr(text.rfind('\n') + 1);
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    ASSERT_EQ(fields.size(), 10u) << line;
    EXPECT_EQ(fields[1], "COM1");
    EXPECT_EQ(fields[3], row.procedure);
    EXPECT_EQ(fields[4], row.file);
    EXPECT_EQ(fields[5], std::to_string(row.bytes));
    EXPECT_EQ(fields[7], row.sha256);
    EXPECT_EQ(fields[8], row.imageBytes);
    EXPECT_EQ(fields[9], row.outcome);
  }
}

TEST(TemporaryFiles, OnlyUnfinishedTemporaryFilesAreRemoved) {
  const std::string dir = testenv::MakeTempDir("temporary");
  const CString target = (dir + "/data.txt").c_str();
  auto create = [](const CString& path) {
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Close());
  };

  // An unfinished one is removed; the target stays as it was.
  testenv::WriteFile(dir + "/data.txt", "old");
  const CString temp = CFile::TemporaryPathFor(target);
  create(temp);
  EXPECT_EQ(CFile::RemoveTemporaryFiles(), 1);
  EXPECT_FALSE(testenv::FileExists(temp.str()));
  EXPECT_EQ(testenv::ReadFile(dir + "/data.txt"), "old");

  // One that took the target's place, or was removed, is no longer there to
  // remove; an ordinary file never was.
  create(temp);
  ASSERT_TRUE(CFile::Replace(temp, target));
  create(temp);
  ASSERT_TRUE(CFile::Remove(temp));
  create((dir + "/other.txt").c_str());
  EXPECT_EQ(CFile::RemoveTemporaryFiles(), 0);
  EXPECT_EQ(testenv::ReadFile(dir + "/data.txt"), "new");
  EXPECT_TRUE(testenv::FileExists(dir + "/other.txt"));
}

// The hook runs in the pause that the signal interrupts, long before the
// pause would end; without a hook the pause goes on.
TEST(InterruptDeathTest, ASignalEndsAPauseThroughTheHook) {
  EXPECT_EXIT(
      {
        InterruptInstall([](int signo) {
          std::fputs("hook ran\n", stderr);
          ::_exit(InterruptExitStatus(signo));
        });
        std::thread([] {
          ::usleep(50000);
          ::kill(::getpid(), SIGTERM);
        }).detach();
        Sleep(30000);
        std::fputs("pause ended\n", stderr);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(143), "hook ran");
  EXPECT_EXIT(
      {
        InterruptInstall(nullptr);
        ::raise(SIGINT);
        Sleep(1);
        std::fputs("pause ended\n", stderr);
        ::_exit(7);
      },
      ::testing::ExitedWithCode(7), "pause ended");
  // A hook that returns still ends the run with the signal's status.
  EXPECT_EXIT(
      {
        InterruptInstall([](int) {});
        ::raise(SIGHUP);
        InterruptCheck();
        ::_exit(0);
      },
      ::testing::ExitedWithCode(129), "");
}

}  // namespace
