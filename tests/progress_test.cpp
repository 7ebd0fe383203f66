// The pieces of a command-line run that need no handheld: the progress
// line's figures, the summary and the interrupted line; the record each
// exchange writes; the registry of temporary files; and interrupts acted on
// in a pause.
#include "exchange/progress.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "exchange/exit_status.h"
#include "exchange/history.h"
#include "exchange/progress_text.h"
#include "exchange/run_record.h"
#include "exchange/text_columns.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/language.h"
#include "platform/run_id.h"
#include "platform/sleep.h"
#include "tests/support/scoped_language.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

// The phase starts at 1000 ms on this made-up clock, so elapsedMs is the time spent erasing so
// far. The sector is counted from zero: Erasing(1, 2, ...) is shown as sector 2 of 2, with one
// sector already done.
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

// Start and first count share one moment, so the whole of elapsedMs counts towards the rate. Mode
// '%' gives the receiving phase and any other mode the sending one. With blockBytes left at 0 the
// line names no block and the summary no block count.
ProgressState Counting(char mode, long done, long total, std::int64_t elapsedMs,
                       long blockBytes = 0) {
  ProgressState s;
  s.phase = mode == '%' ? ProgressPhase::kReceiving : ProgressPhase::kSending;
  s.mode = mode;
  s.totalBytes = total;
  s.doneBytes = done;
  s.blockBytes = blockBytes;
  s.startMs = 5000;
  s.countMs = 5000;
  s.nowMs = 5000 + elapsedMs;
  return s;
}

TEST(Progress, LineFiguresFromTheCountersOwnTotal) {
  const ScopedLanguage english(Language::kEnglish);
  struct Case {
    const char* what;
    ProgressState state;
    bool bar;
    const char* line;
  };
  // The rate is bytes done over time, and the time left is the remaining bytes at that rate. 40960
  // bytes in 4 s make 10240 B/s, shown as 10.0 KiB/s, and the other 40960 need 4 s more. At 1000
  // B/s the remaining 9999000 bytes take 9999 s, or 2:46:39. The block shown is the one under way:
  // 16384 bytes done is one whole block, so 2/5, but with everything done it stays at 5/5 and does
  // not become 6/5.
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
  // More bytes done than the total, 3000 of 2000, must still draw a bar of 20 marks and not run
  // past its end.
  EXPECT_NE(
      FormatProgressLine(Counting('#', 3000, 2000, 1000), true).find("[####################]"),
      std::string::npos);
  // A count below zero draws the empty bar: a negative number of marks must not reach the drawing.
  EXPECT_NE(FormatProgressLine(Counting('#', -16, 2000, 1000), true).find("[--------------------]"),
            std::string::npos);
}

TEST(Progress, SummaryShowsWholeBlocksTimeAndAverageRate) {
  const ScopedLanguage english(Language::kEnglish);
  // 81920 bytes are 5 blocks of 16384, and over 8 s they average 10240 B/s, which is 10.0 KiB/s.
  EXPECT_EQ(FormatProgressSummary(Counting('$', 81920, 81920, 8000, 16384)),
            "sent 81920 of 81920 bytes (5 blocks of 16 KiB) in 8.0 s, 10.0 KiB/s on average");
  // Without a block size the part in brackets is left out. 4999 bytes in 2 s are 2499.5 B/s, or
  // 2.44 KiB/s, shown with one decimal.
  EXPECT_EQ(FormatProgressSummary(Counting('%', 4999, 4999, 2000)),
            "received 4999 of 4999 bytes in 2.0 s, 2.4 KiB/s on average");
  // One block takes the singular, "1 block".
  EXPECT_EQ(FormatProgressSummary(Counting('$', 16384, 16384, 1000, 16384)),
            "sent 16384 of 16384 bytes (1 block of 16 KiB) in 1.0 s, 16.0 KiB/s on average");
  EXPECT_EQ(FormatProgressSummary(ProgressState()), "") << "nothing counted";
}

// Texts lined up by the columns a terminal gives them: a wide character two,
// and a cut never halves one.
TEST(Progress, TextsTakeTheColumnsATerminalGivesThem) {
  // A cut keeps whole characters, so its result may be narrower than asked: at 3 columns the first
  // text of two wide characters keeps one, 2 columns wide, because the second would need a fourth
  // column. One column is too narrow for any wide character, which leaves the empty string.
  const struct {
    const char* text;
    size_t columns;
    size_t cutTo;
    const char* cut;
  } cases[] = {
      {"receiving", 9, 4, "rece"}, {u8"发送", 4, 3, u8"发"},
      {u8"ab发送", 6, 3, "ab"},    {u8"已发送 16/16 字节", 17, 17, u8"已发送 16/16 字节"},
      {u8"剩余 0:04", 9, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextColumns(c.text), c.columns) << c.text;
    EXPECT_EQ(CutToColumns(c.text, c.cutTo), c.cut) << c.text;
    // Padding widens but does not cut: the 17-column text stays at 17 when 12 are asked for.
    EXPECT_EQ(TextColumns(PaddedToColumns(c.text, 12)), std::max<size_t>(c.columns, 12)) << c.text;
  }
}

// A Chinese run's line and summary: every word in Chinese, the phase's name
// padded by the columns it takes so that the bars line up as in English.
TEST(Progress, LineAndSummaryInChinese) {
  // This must stand above the table, because the table's strings are formatted while it is being
  // initialised and take the language set at that moment.
  const ScopedLanguage chinese(Language::kChinese);
  const struct {
    const char* what;
    // With a bar, the two-character phase name takes 4 columns and is followed by 7 spaces, which
    // puts the bar at column 11, just where "sending" and its 4 spaces put it in English.
    std::string shown;
    const char* expected;
  } cases[] = {
      {"erasing, with a bar", FormatProgressLine(Erasing(0, 2, 0), true),
       u8"擦除       第 1/2 扇区  [--------------------]    0%  剩余 --:--"},
      {"sending, with a bar", FormatProgressLine(Counting('$', 40960, 81920, 4000), true),
       u8"发送       [##########----------]   50%  40960/81920 B  10.0 KiB/s  剩余 0:04"},
      {"receiving, plain", FormatProgressLine(Counting('%', 0, 99999, 0), false),
       u8"接收    0%  0/99999 B  -- B/s  剩余 --:--"},
      {"whole blocks", FormatProgressLine(Counting('$', 16384, 81920, 2000, 16384), false),
       u8"发送   20%  16384/81920 B  第 2/5 块  8.0 KiB/s  剩余 0:08"},
      {"summary of blocks", FormatProgressSummary(Counting('$', 81920, 81920, 8000, 16384)),
       u8"已发送 81920/81920 字节(5 块, 每块 16 KiB), 用时 8.0 秒, 平均 10.0 KiB/s"},
      {"summary of one block", FormatProgressSummary(Counting('$', 16384, 16384, 1000, 16384)),
       u8"已发送 16384/16384 字节(1 块, 每块 16 KiB), 用时 1.0 秒, 平均 16.0 KiB/s"},
      {"summary of an upload", FormatProgressSummary(Counting('%', 4999, 4999, 2000)),
       u8"已接收 4999/4999 字节, 用时 2.0 秒, 平均 2.4 KiB/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.what;
}

TEST(Progress, InterruptedRunsSayWhereTheExchangeStood) {
  ProgressState probing;
  probing.phase = ProgressPhase::kProbing;
  ProgressState preparing;
  preparing.phase = ProgressPhase::kPreparing;
  // The mode is what lets the text name the procedure; the phase alone would not tell a data
  // upload from a download.
  preparing.mode = '%';
  ProgressState ended;
  ended.phase = ProgressPhase::kEnded;
  // The phase chooses the sentence and the mode the procedure in it: '$' is the code download, '#'
  // the data download and '%' the data upload. Sectors are again shown from one, so sector 1 of 17
  // reads as "sector 2 of 17".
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
  const ScopedLanguage english(Language::kEnglish);
  // Keeps a copy of each state as it arrives, so that the order of the reports can be checked
  // after the exchange has ended.
  struct Recorder : ProgressSink {
    std::vector<ProgressState> states;
    std::vector<std::string> logs;
    void OnProgress(const ProgressState& s) override { states.push_back(s); }
    void OnTranscript(const CString& log) override { logs.push_back(log.str()); }
  } sink;
  // Installed before the exchange begins, or the first report, the probing one, would be missed.
  SetProgressSink(&sink);
  ProgressExchangeBegins("COM1", "/dev/ttyS0");
  ProgressModeChosen('$');
  ProgressErasing(0, 2);
  ProgressErasing(1, 2);
  ProgressCounting(81920, 16384);
  ProgressTranscriptShown("fw.bin\r\n");
  // Counts down from the full length to zero in 5121 reports, both ends included. The signed type
  // matters: the loop ends when remain reaches -16, which an unsigned one would never do.
  for (LONG remain = 81920; remain >= 0; remain -= 16) ProgressRemaining(remain);
  ProgressExchangeEnds();
  // The sink is a local object, so it is taken out before the test returns; a later report would
  // otherwise go to a destroyed object.
  SetProgressSink(nullptr);

  ASSERT_FALSE(sink.states.empty());
  // The indexes follow the calls above: 0 is the beginning, 2 and 3 are the two erasing reports,
  // and 4 is the first state after them. A call that starts to report one state more or less
  // shifts all that follow.
  EXPECT_EQ(sink.states[0].phase, ProgressPhase::kProbing);
  EXPECT_EQ(sink.states[2].phase, ProgressPhase::kErasing);
  EXPECT_EQ(sink.states[3].sector, 1);
  const ProgressState& first = sink.states[4];
  EXPECT_EQ(first.phase, ProgressPhase::kSending);
  EXPECT_EQ(first.totalBytes, 81920);
  EXPECT_EQ(first.doneBytes, 0);
  // The end changes the phase but keeps the counters, so the last state still holds the full
  // figures. The result's port and byte counts are filled in too, although no outcome was reported
  // here.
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
  const ScopedLanguage english(Language::kEnglish);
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
    // The first count comes one step below the length, for example 2984 of 3000. As 3000 is not a
    // multiple of 16, the last piece leaves 8 - 16 = -8, which is reported as 0. The 10-byte row
    // goes below zero at once and reports a single 0. The loop is left after the report, not
    // before it, so the final zero is sent in every row.
    for (LONG remain = row.length - row.step;; remain -= row.step) {
      ProgressRemaining(remain < 0 ? 0 : remain);
      if (remain <= 0) break;
    }
    ProgressExchangeEnds();
    // The result and the progress can still be read after the exchange has ended, with no sink
    // installed. The second row's 10 bytes also show that nothing of the 3000 before it is carried
    // over.
    EXPECT_EQ(CurrentResult().bytesDone, row.length);
    EXPECT_EQ(CurrentResult().bytesTotal, row.length);
    // Finding the text at position 0 compares the beginning alone: the time and rate that follow
    // depend on the real clock.
    EXPECT_EQ(FormatProgressSummary(CurrentProgress()).rfind(row.summary, 0), 0u)
        << FormatProgressSummary(CurrentProgress());
  }
}

// Keeps the records that exchanges write, instead of the program's
// recorder, for each case.
class RecordsKept : public ::testing::Test, public RunRecorder {
 protected:
  // The installed recorder is read before it is replaced. The other way round, m_saved would point
  // to this fixture, and TearDown would leave a destroyed object installed.
  void SetUp() override {
    m_saved = InstalledRunRecorder();
    SetRunRecorder(this);
  }
  // The recorder and the skipping of unanswered probes both outlive a single test, so both are put
  // back here, which also happens when a test stops at a failed ASSERT.
  void TearDown() override {
    SetRunRecorder(m_saved);
    ExchangeRecord::SkipUnansweredProbes(false);
  }
  bool Write(const RunRecord& record, std::string*) override {
    m_records.push_back(record);
    return true;
  }
  void SendPending() override {}

  RunRecorder* m_saved = nullptr;
  std::vector<RunRecord> m_records;
};

// Every outcome an exchange can reach, reported as the program reports it:
// the exit status a headless run ends with and the history's fields come
// from the result alone.
TEST_F(RecordsKept, EachOutcomeGivesItsExitStatusAndRecord) {
  struct Row {
    const char* name;
    std::function<void()> report;  // what the exchange reports after Start
    int status;
    const char* procedure;  // the record's
    const char* image;
    const char* dataFile;
    // -1 stands for a size that was not given, or that belongs to an image and not to a data file;
    // 0 would read as an empty file.
    long long dataBytes;
    long long bytes;
    const char* outcome;
    const char* step;
    const char* text;  // UTF-8
    int signal;
    std::string sha256 = "";    // the image read
    long long imageBytes = -1;
  };
  // 64 characters, the length of a SHA-256 in hexadecimal. The rows' functions hold it by
  // reference, so it must outlive the table.
  const std::string sha256 = std::string(63, 'c') + "d";
  const Row rows[] = {
      {"succeeded",
       [] {
         ProgressModeChosen('#');
         ProgressFile("order.dat");
         ProgressCounting(3000, 0);
         ProgressRemaining(0);
         // The record keeps the text without its closing line end, as the expected text shows; a
         // line end inside a text, as in the memory failure below, stays.
         ExchangeSucceeded("数据文件下载成功\r\n");
       },
       0, "data download", "", "order.dat", 3000, 3000, "succeeded", "", u8"数据文件下载成功", 0},
      {"failed",
       [&sha256] {
         ProgressModeChosen('$');
         ProgressFile("/fw/main.bin");
         ProgressCounting(81920, 16384);
         // 65536 bytes remain of 81920, so the record must show 16384 done. The image's own size,
         // 65536, is a separate figure from the total being sent.
         ProgressRemaining(81920 - 16384);
         ProgressImage(sha256, 65536);
         ExchangeFailed("blockcheck", "通讯出错(00>)\r\n");
       },
       1, "code download", "/fw/main.bin", "", -1, 16384, "failed", "blockcheck", u8"通讯出错(00>)",
       0, sha256, 65536},
      // The image read is not the one pinned: refused before anything was
      // sent, with the status of an image that cannot be used.
      {"image_changed",
       [&sha256] {
         ProgressModeChosen('$');
         ProgressFile("/fw/main.bin");
         ProgressImage(sha256, 20000);
         // Reported by the same call as the memory failure below, and recorded as "failed" like
         // it, but ending with 5 where that one ends with 1: the outcome alone does not decide the
         // exit status.
         ExchangeFailedByBox(kImageChangedStep, "映像文件在选定后已改动, 不能下传!");
       },
       5, "code download", "/fw/main.bin", "", -1, 0, "failed", kImageChangedStep,
       u8"映像文件在选定后已改动, 不能下传!", 0, sha256, 20000},
      {"failed_by_box",
       [] {
         ProgressModeChosen('%');
         ProgressFile("up.dat");
         ExchangeFailedByBox("memory", "内存不够,\n请关闭其它程序再试!");
       },
       1, "data upload", "", "up.dat", -1, 0, "failed", "memory",
       u8"内存不够,\n请关闭其它程序再试!", 0},
      {"no_answer",
       [] {
         // Mode 0 means that no procedure was chosen, so the record's procedure is empty. The step
         // "probe" is not passed in; it comes with the no-answer report.
         ProgressModeChosen(0);
         ExchangeNoAnswer("手持机无应答!\r\n");
       },
       4, "", "", "", -1, 0, "no-answer", "probe", u8"手持机无应答!", 0},
      {"port_failed", [] { ExchangePortFailed("SetCommState", "SetCommState失败!"); }, 3, "", "",
       "", -1, 0, "port-failed", "SetCommState", u8"SetCommState失败!", 0},
      {"device_lost",
       [] {
         ProgressModeChosen('#');
         ProgressFile("order.dat");
         ProgressCounting(3000, 0);
         ProgressRemaining(3000 - 96);
         ExchangeFailed("ack", "通讯超时(s)\r\n");
         // The loss comes after a failure already reported. It replaces the outcome and the text,
         // while the step "ack" from the failure stays and tells where the exchange stood. The
         // status becomes 3, as for a port that could not be set up, and the 96 bytes done are
         // kept.
         ExchangeDeviceLost("串口设备已断开: COM1 (/dev/ttyUSB0)\r\n");
       },
       3, "data download", "", "order.dat", 3000, 96, "device-lost", "ack",
       u8"串口设备已断开: COM1 (/dev/ttyUSB0)", 0},
      {"interrupted",
       [] {
         ProgressModeChosen('%');
         // The status is 128 plus the signal's number: SIGINT is 2, hence 130. The recorded text
         // is built from the second argument; the third, about the files on the computer, does not
         // appear in it.
         ExchangeInterrupted(SIGINT,
                             "interrupted by SIGINT during the data upload, before any data moved",
                             u8"电脑上的文件没有改动");
       },
       130, "data upload", "", "", -1, 0, "interrupted", "",
       // As the run showed it: in Chinese, where it stood too.
       u8"已被 SIGINT 中断 (数据上传, 尚未传送数据)", SIGINT},
  };
  std::vector<std::string> runIds;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row must leave exactly one record, so those of the row before are dropped first.
    m_records.clear();
    // Declared outside the block because it is compared with the record, which exists only after
    // the block has closed.
    std::string runId;
    {
      // The record is written when this object is destroyed, at the closing brace. That is why the
      // block is needed, and why nothing may have been written while it is still open.
      const ExchangeRecord record("COM1");
      row.report();
      EXPECT_EQ(ExitStatusFor(CurrentResult()), row.status);
      runId = CurrentResult().runId;
      EXPECT_TRUE(m_records.empty()) << "written when the exchange ends";
    }
    // An ASSERT, since the lines below read the first element.
    ASSERT_EQ(m_records.size(), 1u);
    const RunRecord& r = m_records[0];
    EXPECT_TRUE(IsUuid(r.runId)) << r.runId;
    EXPECT_EQ(r.runId, runId);
    EXPECT_EQ(std::count(runIds.begin(), runIds.end(), r.runId), 0) << "one id per exchange";
    runIds.push_back(r.runId);
    EXPECT_EQ(r.port, "COM1");
    EXPECT_EQ(r.cradle, "") << "COM1 leads to no cradle";
    EXPECT_EQ(r.procedure, row.procedure);
    EXPECT_EQ(r.imagePath, row.image);
    EXPECT_EQ(r.dataFile, row.dataFile);
    EXPECT_EQ(r.dataBytes, row.dataBytes);
    EXPECT_EQ(r.bytesDone, row.bytes);
    EXPECT_EQ(r.outcome, row.outcome);
    EXPECT_EQ(r.step, row.step);
    // As the operator saw it, in the run's language.
    EXPECT_EQ(r.text, ShownText(row.text));
    EXPECT_EQ(r.signal, row.signal);
    // Equal times are allowed: an exchange as short as these can begin and end within one
    // millisecond.
    EXPECT_LE(r.startedMs, r.endedMs);
    EXPECT_EQ(r.startedAt, IsoLocalTime(r.startedMs));
    EXPECT_EQ(r.imageSha256, row.sha256);
    EXPECT_EQ(r.imageBytes, row.imageBytes);
  }
}

// A serving station's look for the next handheld that finds none is no
// exchange: no record; one that runs a procedure is.
TEST_F(RecordsKept, AServingStationRecordsOnlyItsExchanges) {
  // With this off, an unanswered probe does leave a record, as the no_answer row above shows. The
  // setting holds for both exchanges below; TearDown turns it off again.
  ExchangeRecord::SkipUnansweredProbes(true);
  {
    const ExchangeRecord record("COM1");
    ProgressModeChosen(0);
    ExchangeNoAnswer("手持机无应答!\r\n");
  }
  EXPECT_TRUE(m_records.empty());
  {
    const ExchangeRecord record("COM1");
    ProgressModeChosen('#');
    ExchangeSucceeded("数据文件下载成功\r\n");
  }
  ASSERT_EQ(m_records.size(), 1u);
  EXPECT_EQ(m_records[0].outcome, "succeeded");
}

// The result's image identity and cradle go into the record as they are.
TEST(RunRecordOf, TheImageAndCradleOfTheResultAreKept) {
  ExchangeResult result;
  // The mode decides where the result's file goes: '$' makes it the image path and leaves the data
  // file empty.
  result.mode = '$';
  result.outcome = ExchangeOutcome::kSucceeded;
  result.port = "/dev/ttyUSB3";
  result.cradle = "usb-1.2.3";
  result.file = "/fw/a.bin";
  result.imageSha256 = std::string(64, 'a');
  result.imageBytes = 65536;
  result.bytesTotal = 81920;
  const RunRecord r = RecordOfExchange(result, 1000, 2500, 1.5);
  EXPECT_EQ(r.cradle, "usb-1.2.3");
  EXPECT_EQ(r.imagePath, "/fw/a.bin");
  EXPECT_EQ(r.imageSha256, std::string(64, 'a'));
  EXPECT_EQ(r.imageBytes, 65536);
  EXPECT_EQ(r.dataFile, "");
  EXPECT_EQ(r.dataBytes, -1) << "the image's bytes are not a data file's";
  EXPECT_EQ(r.bytesTotal, 81920);
  EXPECT_EQ(r.startedMs, 1000);
  EXPECT_EQ(r.endedMs, 2500);
}

// Local time with milliseconds and the offset, whatever the zone.
TEST(RunRecordOf, TimesAreLocalWithTheirOffset) {
  const char* old = ::getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer that getenv returned. The
  // pointer is afterwards used just to tell whether TZ was set at all.
  const std::string saved = old ? old : "";
  struct Case {
    const char* tz;
    std::int64_t ms;
    const char* text;
  };
  // In a POSIX zone string a positive offset lies west of Greenwich, so 3:30 gives -03:30. The CET
  // rule has summer time in July, which makes 10:00 UTC 12:00 with +02:00. One millisecond before
  // the epoch must round down to the second before it, with 999 ms; dividing towards zero would
  // give second 0 and -1 ms.
  const Case cases[] = {
      {"UTC0", 1767225600123, "2026-01-01T00:00:00.123+00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1782900000000, "2026-07-01T12:00:00.000+02:00"},
      {"<-0330>3:30", 1767225600999, "2025-12-31T20:30:00.999-03:30"},
      {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
  };
  // Changing TZ is not enough by itself: tzset makes the C library read the new zone before the
  // time is formatted.
  for (const Case& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    EXPECT_EQ(IsoLocalTime(c.ms), c.text) << c.tz;
  }
  // An unset TZ and an empty one do not mean the same to the C library, so each is restored as it
  // was. The checks above are EXPECTs, so a wrong time does not skip this and leave later tests in
  // another zone.
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(TemporaryFiles, OnlyUnfinishedTemporaryFilesAreRemoved) {
  const std::string dir = testenv::MakeTempDir("temporary");
  const CString target = (dir + "/data.txt").c_str();
  // The ASSERTs in here leave just this lambda, not the test, so after a failed creation the
  // checks further down still run and fail as well.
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
  // The return value is the number of files removed: one here, the temporary file that was written
  // but not yet put in place.
  EXPECT_EQ(CFile::RemoveTemporaryFiles(), 1);
  EXPECT_FALSE(testenv::FileExists(temp.str()));
  // The new contents went to the temporary path alone, so removing it leaves the old data whole.
  EXPECT_EQ(testenv::ReadFile(dir + "/data.txt"), "old");

  // One that took the target's place, or was removed, is no longer there to
  // remove; an ordinary file never was.
  create(temp);
  // Replace moves the temporary file onto the target, which frees its name for the next creation
  // and gives the target the contents "new" checked below.
  ASSERT_TRUE(CFile::Replace(temp, target));
  create(temp);
  ASSERT_TRUE(CFile::Remove(temp));
  create((dir + "/other.txt").c_str());
  // Nothing is left to remove: one temporary file became the target and the other was deleted,
  // while other.txt was created under an ordinary name and must survive.
  EXPECT_EQ(CFile::RemoveTemporaryFiles(), 0);
  EXPECT_EQ(testenv::ReadFile(dir + "/data.txt"), "new");
  EXPECT_TRUE(testenv::FileExists(dir + "/other.txt"));
}

// The hook runs in the pause that the signal interrupts, long before the
// pause would end; without a hook the pause goes on.
TEST(InterruptDeathTest, ASignalEndsAPauseThroughTheHook) {
  // EXPECT_EXIT runs each block in a child process, so the signals, hooks and exits do not touch
  // the test program. The signal comes after 50 ms of a 30 s pause; had the pause run its course,
  // the status would be 0. Statuses are 128 plus the signal's number: 143 for SIGTERM, 15, and 129
  // for SIGHUP, 1.
  EXPECT_EXIT(
      {
        InterruptInstall([](int signo) {
          // Standard error is unbuffered, so the text is out before _exit, which flushes no stdio
          // buffers.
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
  // With no hook the SIGINT must neither kill the process, as its default action would, nor end
  // the run at the pause: the block goes on to its own exit with 7.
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
