// The pacing of every procedure, watched through the serial and sleep layers
// (line_trace.h) while the dialog presses Start against the simulated
// handheld: the least time after each write before the line is used again,
// the most bytes the upload takes between two pauses, and the number of
// reads and pauses of a wait that never ends. Time is only ever checked as a
// minimum: a late pause is never a fault, an early one always is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/line_trace.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using testenv::SimProcess;

// The sim ends by itself after one exchange (--once); a wait that times out
// takes seconds, so this is generous.
constexpr int kSimExitBoundMs = 60000;
constexpr std::int64_t kNsPerMs = 1000000;

// Pauses the handheld relies on, in ms.
constexpr DWORD kProbeMs = 20;
constexpr DWORD kNameStepMs = 10;
constexpr DWORD kDownloadCommandMs = 20;  // length and start commands
constexpr DWORD kUploadCommandMs = 10;
constexpr DWORD kPieceMs = 2;     // after every piece of data (and a data block's check)
constexpr DWORD kFlashMs = 1000;  // erase and commit
constexpr DWORD kPromptMs = 2;
constexpr DWORD kAnnounceMs = 5;
constexpr DWORD kBlockCheckMs = 5;
constexpr DWORD kReceivePauseMs = 2;
// A wait for a byte that never comes: this many reads, a pause after every
// thousandth but the last.
constexpr std::uint64_t kPollReads = 1000000;
constexpr std::uint64_t kPollReadsPerPause = 1000;
constexpr DWORD kPollPauseMs = 2;
// The upload takes at most this many bytes between two pauses.
constexpr size_t kBytesPerReceivePause = 16;

constexpr size_t kPiece = 16;
constexpr size_t kCheck = 2;

// One write of a procedure, and the least time that must pass after it before
// the next read or write.
struct PacedWrite {
  std::string what;
  size_t size;  // bytes written
  DWORD pauseMs;
};
using PaceTable = std::vector<PacedWrite>;

void Add(PaceTable* table, const std::string& what, size_t size, DWORD pauseMs, size_t times = 1) {
  table->insert(table->end(), times, PacedWrite{what, size, pauseMs});
}

bool UsesLine(const LineEvent& e) {
  return e.kind == LineEvent::kRead || e.kind == LineEvent::kWrite;
}

std::vector<size_t> WriteIndexes(const std::vector<LineEvent>& events) {
  std::vector<size_t> writes;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind == LineEvent::kWrite) writes.push_back(i);
  }
  return writes;
}

// Checks a run's writes against its table: the same writes in the same order
// (by size; the bytes themselves are the other tests' business), and after
// each, the next read or write no sooner than its pause, both by the pauses
// asked in between and by the clock. One failure per kind of write.
void ExpectPaced(const std::vector<LineEvent>& events, const PaceTable& table) {
  const std::vector<size_t> writes = WriteIndexes(events);
  std::vector<size_t> sizes, expectedSizes;
  for (size_t i : writes) sizes.push_back(events[i].size);
  for (const PacedWrite& p : table) expectedSizes.push_back(p.size);
  ASSERT_EQ(sizes, expectedSizes) << "the sizes of the writes, in order";

  struct Tally {
    DWORD pauseMs = 0;
    size_t writes = 0;
    size_t early = 0;
    std::string first;
  };
  std::map<std::string, Tally> tallies;
  for (size_t k = 0; k < writes.size(); ++k) {
    const PacedWrite& paced = table[k];
    if (paced.pauseMs == 0) continue;
    Tally& tally = tallies[paced.what];
    tally.pauseMs = paced.pauseMs;
    ++tally.writes;
    const LineEvent& write = events[writes[k]];
    DWORD asked = 0;
    size_t next = writes[k] + 1;
    for (; next < events.size() && !UsesLine(events[next]); ++next) {
      if (events[next].kind == LineEvent::kPause) asked += events[next].size;
    }
    std::ostringstream why;
    if (next == events.size()) {
      why << "nothing read or written after it";
    } else {
      const std::int64_t gapNs = events[next].ns - write.ns;
      if (asked >= paced.pauseMs && gapNs >= paced.pauseMs * kNsPerMs) continue;
      why << (events[next].kind == LineEvent::kRead ? "read" : "written") << " "
          << static_cast<double>(gapNs) / kNsPerMs << " ms after it, " << asked
          << " ms of pauses asked";
    }
    if (tally.early++ == 0) tally.first = "write #" + std::to_string(k) + ": " + why.str();
  }
  for (const auto& [what, tally] : tallies) {
    if (tally.early == 0) continue;
    ADD_FAILURE() << what << ": " << tally.early << " of " << tally.writes
                  << " writes followed sooner than " << tally.pauseMs << " ms; first, "
                  << tally.first;
  }
}

// The index of the last write of a run.
size_t LastWrite(const std::vector<LineEvent>& events) {
  const std::vector<size_t> writes = WriteIndexes(events);
  return writes.empty() ? events.size() : writes.back();
}

// What the program did after its last write, while it waited for a byte
// that never came: its reads (empty, one byte asked each), the reads between
// two pauses, and the pauses that came after its first read.
struct Wait {
  std::uint64_t reads = 0;
  std::vector<std::uint64_t> readsBetweenPauses;
  size_t pauses = 0;
  DWORD leastPauseAskedMs = ~DWORD{0};
  std::int64_t leastPauseNs = INT64_MAX;  // from a pause to the read after it
  size_t otherCalls = 0;                  // writes, purges, reads of bytes or of more than one
};

Wait WaitAfterLastWrite(const std::vector<LineEvent>& events) {
  Wait wait;
  size_t i = LastWrite(events) + 1;
  while (i < events.size() && events[i].kind != LineEvent::kRead) ++i;
  std::uint64_t stretch = 0;
  for (; i < events.size(); ++i) {
    const LineEvent& e = events[i];
    if (e.kind == LineEvent::kPause) {
      ++wait.pauses;
      wait.leastPauseAskedMs = std::min(wait.leastPauseAskedMs, e.size);
      if (i + 1 < events.size()) {
        wait.leastPauseNs = std::min(wait.leastPauseNs, events[i + 1].ns - e.ns);
      }
      wait.readsBetweenPauses.push_back(stretch);
      stretch = 0;
    } else if (e.kind == LineEvent::kRead && e.size == 1 && e.bytes.empty()) {
      wait.reads += e.calls;
      stretch += e.calls;
    } else {
      ++wait.otherCalls;
    }
  }
  wait.readsBetweenPauses.push_back(stretch);
  return wait;
}

// A wait of kPollReads reads with a kPollPauseMs pause after every
// kPollReadsPerPause-th but the last, and nothing else.
void ExpectWholeWait(const std::vector<LineEvent>& events) {
  const Wait wait = WaitAfterLastWrite(events);
  EXPECT_EQ(wait.reads, kPollReads);
  EXPECT_EQ(wait.pauses, kPollReads / kPollReadsPerPause);
  // The first pause after the 999th read, the last one before the last read.
  std::vector<std::uint64_t> expected(kPollReads / kPollReadsPerPause + 1, kPollReadsPerPause);
  expected.front() = kPollReadsPerPause - 1;
  expected.back() = 1;
  const auto [got, want] =
      std::mismatch(wait.readsBetweenPauses.begin(), wait.readsBetweenPauses.end(),
                    expected.begin(), expected.end());
  EXPECT_TRUE(got == wait.readsBetweenPauses.end() && want == expected.end())
      << "reads between pauses: stretch #" << (got - wait.readsBetweenPauses.begin()) << " of "
      << wait.readsBetweenPauses.size() << " holds "
      << (got == wait.readsBetweenPauses.end() ? std::string("nothing") : std::to_string(*got))
      << " reads instead of "
      << (want == expected.end() ? std::string("nothing") : std::to_string(*want));
  EXPECT_GE(wait.leastPauseAskedMs, kPollPauseMs);
  EXPECT_GE(wait.leastPauseNs, kPollPauseMs * kNsPerMs);
  EXPECT_EQ(wait.otherCalls, 0u);
}

// How the upload takes its data from the receive queue, from event `from`
// on: the most bytes taken between two pauses of at least pauseMs (the
// pauses asked between two reads add up to it, and the clock agrees), and all
// bytes taken.
struct Intake {
  size_t most = 0;
  size_t total = 0;
};

Intake IntakeFrom(const std::vector<LineEvent>& events, size_t from, DWORD pauseMs) {
  Intake intake;
  size_t sincePause = 0;
  DWORD asked = 0;
  const LineEvent* lastTake = nullptr;
  for (size_t i = from; i < events.size(); ++i) {
    const LineEvent& e = events[i];
    if (e.kind == LineEvent::kPause) asked += e.size;
    if (e.kind != LineEvent::kRead || e.bytes.empty()) continue;
    if (lastTake && asked >= pauseMs && e.ns - lastTake->ns >= pauseMs * kNsPerMs) sincePause = 0;
    sincePause += e.bytes.size();
    intake.total += e.bytes.size();
    intake.most = std::max(intake.most, sincePause);
    asked = 0;
    lastTake = &e;
  }
  return intake;
}

class PacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_appDir = testenv::MakeTempDir("app");
    m_handheldDir = testenv::MakeTempDir("handheld");
  }

  void StartHandheld(std::vector<std::string> args) {
    args.insert(args.begin(), "--once");
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.stderr_text();
  }

  // Presses Start once, recording the line meanwhile.
  dlgtest::Exchange Run(const std::function<void(CTransferDlg&)>& setup = {}) {
    LineTrace trace;
    const dlgtest::Exchange ex = dlgtest::PressStart([&](CTransferDlg& d) {
      g_strAppDir = CString(Utf8ToGbk(m_appDir));
      if (setup) setup(d);
    });
    m_events = trace.events();
    return ex;
  }

  // The sim's verdict: 0 when the PC did what the handheld expected of it.
  int HandheldStatus() {
    EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
    return m_sim.exit_status();
  }

  // A data file of size bytes, in the program's folder for a download.
  void StartDownload(size_t size, std::vector<std::string> more = {}) {
    testenv::WriteFile(m_appDir + "/p.bin", testenv::Pattern(size, 3));
    std::vector<std::string> args = {"--mode", "#", "--folder", m_handheldDir, "--name", "p.bin"};
    args.insert(args.end(), more.begin(), more.end());
    StartHandheld(args);
  }

  // A data file of size bytes on the handheld, for an upload.
  void StartUpload(size_t size, std::vector<std::string> more = {}) {
    const std::string source = m_handheldDir + "/source.bin";
    testenv::WriteFile(source, testenv::Pattern(size, 5));
    std::vector<std::string> args = {"--mode",   "%",    "--folder",      m_handheldDir,
                                     "--source", source, "--upload-mode", "overwrite",
                                     "--name",   "u.bin"};
    args.insert(args.end(), more.begin(), more.end());
    StartHandheld(args);
  }

  std::string m_appDir;
  std::string m_handheldDir;
  SimProcess m_sim;
  std::vector<LineEvent> m_events;
};

// Probe and name exchange, the start of every data file run.
PaceTable DataFileOpening() {
  PaceTable table;
  Add(&table, "probe", 1, kProbeMs);
  Add(&table, "name length request", 3, kNameStepMs);
  Add(&table, "name request", 2, kNameStepMs);
  return table;
}

TEST_F(PacingTest, DataDownloadKeepsEveryPause) {
  // A full block, then a last block of 31 bytes: two pieces, the second
  // ending with the first check byte, and a write of the second check byte
  // and a zero.
  StartDownload(1024 + 31);

  const dlgtest::Exchange ex = Run();

  ASSERT_EQ(ex.log, std::string("p.bin\r\n数据文件下载成功\r\n"));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  PaceTable table = DataFileOpening();
  Add(&table, "length command", 11, kDownloadCommandMs);
  Add(&table, "start command", 2, kDownloadCommandMs);
  Add(&table, "piece of data", kPiece, kPieceMs, 1024 / kPiece);
  Add(&table, "check bytes", kCheck, kPieceMs);
  Add(&table, "piece of data", kPiece, kPieceMs, 2);
  Add(&table, "check bytes", kCheck, kPieceMs);
  ExpectPaced(m_events, table);
}

TEST_F(PacingTest, DataUploadKeepsEveryPauseAndTakesSixteenBytesAtMostBetweenPauses) {
  // A full block and a last one of 40 bytes: 1068 bytes with the checks.
  StartUpload(1024 + 40);

  const dlgtest::Exchange ex = Run();

  ASSERT_EQ(ex.log, std::string("u.bin\r\n数据文件上传成功\r\n"));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  PaceTable table = DataFileOpening();
  table.insert(table.begin() + 1, PacedWrite{"mode query", 2, kUploadCommandMs});
  Add(&table, "length query", 2, kUploadCommandMs);
  Add(&table, "length accepted", 5, kUploadCommandMs);
  Add(&table, "start command", 2, 0);
  Add(&table, "block accepted", 5, 0);
  Add(&table, "final acknowledgement", 5, 0);
  ExpectPaced(m_events, table);

  // From the start command on: every byte of both blocks, check bytes
  // included, counted across the block boundary.
  const std::vector<size_t> writes = WriteIndexes(m_events);
  ASSERT_EQ(writes.size(), table.size());
  const size_t start = std::find_if(table.begin(), table.end(),
                                    [](const PacedWrite& p) { return p.what == "start command"; }) -
                       table.begin();
  const Intake intake = IntakeFrom(m_events, writes[start], kReceivePauseMs);
  EXPECT_EQ(intake.total, 1024u + 40u + 2 * kCheck);
  EXPECT_LE(intake.most, kBytesPerReceivePause);
}

TEST_F(PacingTest, CodeDownloadKeepsEveryPause) {
  // One sector and one block.
  const std::string image = m_appDir + "/main.bin";
  const std::string map = m_appDir + "/main.nm";
  testenv::WriteFile(image, testenv::Pattern(100, 9));
  testenv::WriteFile(map, "0003f0c8 T _start\n");
  StartHandheld({"--mode", "$"});

  const dlgtest::Exchange ex = Run([&](CTransferDlg& d) {
    d.m_strFile = CString(Utf8ToGbk(image));
    d.SetDlgItemText(IDC_FILE, d.m_strFile);
    d.m_strMapFile = CString(Utf8ToGbk(map));
  });

  ASSERT_EQ(ex.log, Utf8ToGbk(image) + std::string("\r\n代码下载成功!\r\n"));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  PaceTable table;
  Add(&table, "probe", 1, kProbeMs);
  Add(&table, "erase", 7, kFlashMs);
  Add(&table, "prompt", 2, kPromptMs);
  Add(&table, "announce", 2, kAnnounceMs);
  Add(&table, "piece of data", kPiece, kPieceMs, 16384 / kPiece);
  Add(&table, "block check", kCheck, kBlockCheckMs);
  Add(&table, "commit", 7, kFlashMs);
  Add(&table, "finish", 5, 0);
  ExpectPaced(m_events, table);
}

// ---- Waits that never end -------------------------------------------------

TEST_F(PacingTest, AnAcknowledgementThatNeverComesIsAMillionReads) {
  StartDownload(40, {"--fail", "ack@0=none"});

  const dlgtest::Exchange ex = Run();

  // The outcome line (the line under it is the data tests' concern).
  ASSERT_EQ(ex.log.rfind(std::string("p.bin\r\n通讯超时(s)\r\n"), 0), 0u) << ex.log;
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  ExpectWholeWait(m_events);
}

TEST_F(PacingTest, AnUploadByteThatNeverComesIsAMillionReads) {
  StartUpload(40, {"--fail", "upload-block@0=none"});

  const dlgtest::Exchange ex = Run();

  ASSERT_EQ(ex.log.rfind(std::string("u.bin\r\n接收超时(s)\r\n"), 0), 0u) << ex.log;
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  ExpectWholeWait(m_events);
}

}  // namespace
