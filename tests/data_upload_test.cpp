// Data file upload end to end: the dialog in-process under the offscreen
// platform presses Start against the simulated handheld on a pty; the tests
// look at the transcript, the remaining-bytes display, the PC's answers on
// the line and the file stored in the program's folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "link/crc16.h"
#include "platform/codepage.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::SimProcess;

// The sim ends by itself after one exchange (--once); this bounds the wait
// for it, generously, since a timed-out byte takes seconds.
constexpr int kSimExitBoundMs = 60000;
constexpr int kBlock = 1024;
const char kOld[] = "old contents";

using dlgtest::Exchange;

// Presses Start once with appDir as the program's directory.
Exchange PressStart(const std::string& appDir) {
  return dlgtest::PressStart(
      [&](CTransferDlg&) { g_strAppDir = CString(Utf8ToGbk(appDir)); });
}

std::string Pattern(size_t n, unsigned seed = 11) { return testenv::Pattern(n, seed); }

// The PC's side of a whole upload of size bytes: the probe, the mode, name
// and length queries, the go-ahead, the start command, "NEXT\r" for every
// full block and the final acknowledgement after a shorter last one.
std::string UploadWire(size_t size) {
  std::string wire = std::string("\r") + "a\r" + "nl\r" + "n\r" + "g\r" + "OK_g\r" + "s\r";
  for (size_t i = 0; i < size / kBlock; ++i) wire += "NEXT\r";
  if (size % kBlock != 0) wire += std::string("OK\r\0N", 5);
  return wire;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Lowers the largest file this process may write, so that a store runs out
// of room as on a full disk; the signal that would end the process instead
// is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = m_old;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    ::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  sighandler_t m_oldHandler;
};

class DataUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_appDir = testenv::MakeTempDir("app");
    m_handheldDir = testenv::MakeTempDir("handheld");
  }

  // Starts the handheld for one upload of data under name (GBK bytes).
  void StartHandheld(const std::string& name, const std::string& data, const char* mode,
                     std::vector<std::string> more = {}) {
    const std::string source = m_handheldDir + "/source.bin";
    testenv::WriteFile(source, data);
    std::vector<std::string> args = {"--mode",
                                     "%",
                                     "--once",
                                     "--folder",
                                     m_handheldDir,
                                     "--source",
                                     source,
                                     "--upload-mode",
                                     mode,
                                     "--name-hex",
                                     sim::ToHex(sim::ToBytes(name), true)};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.stderr_text();
  }

  // The sim's verdict: 0 when the PC did what the handheld expected of it.
  int HandheldStatus() {
    EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
    return m_sim.exit_status();
  }

  std::string ReceivedWire() const {
    const sim::Bytes bytes = SimProcess::BytesOf(m_sim.Received());
    return std::string(bytes.begin(), bytes.end());
  }

  std::string AppPath(const std::string& name) const { return m_appDir + "/" + name; }
  std::string Saved(const std::string& nameGbk) const { return nameGbk + "\r\n"; }
  std::string OpenFailed(const std::string& nameGbk) const {
    return std::string("打开文件") + AppPath(nameGbk) + std::string("失败!\r\n");
  }
  std::string WriteFailed(const std::string& nameGbk) const {
    return std::string("写文件") + AppPath(nameGbk) + std::string("失败!\r\n");
  }

  std::string m_appDir;
  std::string m_handheldDir;
  SimProcess m_sim;
};

// ---- Whole files ------------------------------------------------------------

class UploadSizeTest : public DataUploadTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(UploadSizeTest, ReplacesTheOldFileWithEveryByte) {
  const size_t size = GetParam();
  const std::string data = Pattern(size, static_cast<unsigned>(size));
  testenv::WriteFile(AppPath("u.bin"), kOld);
  StartHandheld("u.bin", data, "overwrite");

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, std::string("u.bin\r\n数据文件上传成功\r\n"));
  EXPECT_EQ(testenv::ReadFile(AppPath("u.bin")), data);
  EXPECT_EQ(Entries(m_appDir), std::set<std::string>{"u.bin"});  // no temporary left
  EXPECT_EQ(ReceivedWire(), UploadWire(size));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();

  // One step per data byte, never below 0; a last, shorter block's check
  // bytes that land in the image leave it at 0; cleared at the end.
  std::vector<std::string> expected;
  for (size_t left = size; left > 0; --left) expected.push_back(std::to_string(left - 1));
  const size_t rest = size % kBlock;
  if (rest > 0) expected.insert(expected.end(), rest == kBlock - 1 ? 1 : 2, "0");
  expected.push_back("");
  EXPECT_EQ(ex.remain, expected);
  // After the allocation, after the progress line, and the ending.
  EXPECT_EQ(ex.refreshes, 3);
  EXPECT_TRUE(ex.startEnabled);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UploadSizeTest,
                         ::testing::Values(0, 1, 14, 15, 16, 1022, 1023, 1024, 1025, 1038, 1039,
                                           1040, 5000));

struct AppendCase {
  size_t size;
  bool existing;
};

void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.size << " bytes to " << (c.existing ? "an existing file" : "no file");
}

class UploadAppendTest : public DataUploadTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(UploadAppendTest, ExtendsTheFileOrCreatesIt) {
  const AppendCase& c = GetParam();
  const std::string data = Pattern(c.size);
  if (c.existing) testenv::WriteFile(AppPath("log.bin"), kOld);
  StartHandheld("log.bin", data, "append");

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, std::string("log.bin\r\n数据文件上传成功\r\n"));
  EXPECT_EQ(testenv::ReadFile(AppPath("log.bin")), (c.existing ? kOld : "") + data);
  EXPECT_EQ(ReceivedWire(), UploadWire(c.size));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Modes, UploadAppendTest,
                         ::testing::Values(AppendCase{0, true}, AppendCase{0, false},
                                           AppendCase{1, true}, AppendCase{1025, true},
                                           AppendCase{3000, false}));

TEST_F(DataUploadTest, ANameEndsAtItsFirstZeroByte) {
  StartHandheld(std::string("ab\0cd", 5), "zero", "overwrite");

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, std::string("ab\r\n数据文件上传成功\r\n"));
  EXPECT_EQ(testenv::ReadFile(AppPath("ab")), "zero");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// ---- Every outcome ----------------------------------------------------------

struct OutcomeCase {
  const char* label;
  std::vector<std::string> handheld;  // options that make the handheld fail
  const char* tail;  // after the name line when afterName, else alone (narrow: GBK)
  bool afterName;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.label; }

class UploadOutcomeTest : public DataUploadTest,
                          public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(UploadOutcomeTest, EndsWithItsLineAndLeavesTheOldFile) {
  const OutcomeCase& c = GetParam();
  testenv::WriteFile(AppPath("k.bin"), kOld);
  // Two blocks: a full one and a shorter last one.
  StartHandheld("k.bin", Pattern(1500), "overwrite", c.handheld);

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, (c.afterName ? Saved("k.bin") : "") + std::string(c.tail));
  EXPECT_EQ(testenv::ReadFile(AppPath("k.bin")), kOld);
  EXPECT_EQ(Entries(m_appDir), std::set<std::string>{"k.bin"});
  EXPECT_EQ(ex.refreshes, c.afterName ? 3 : 1);
  ASSERT_FALSE(ex.remain.empty());
  EXPECT_EQ(ex.remain.back(), "");
  EXPECT_TRUE(ex.boxes.empty());
  EXPECT_TRUE(ex.startEnabled);
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UploadOutcomeTest,
    ::testing::Values(
        OutcomeCase{"WrongMode", {"--fail", "mode-query=wrong"}, "\r\n通讯出错(a)\r\n", false},
        OutcomeCase{"NoMode", {"--fail", "mode-query=none"}, "\r\n通讯出错(a)\r\n", false},
        OutcomeCase{"NameCheck", {"--fail", "name=crc"}, "文件名校验出错(n)\r\n", false},
        // A name length the answer area cannot hold is refused like a bad name.
        OutcomeCase{"NameTooLong", {"--fail", "name-length=big"}, "文件名校验出错(n)\r\n", false},
        OutcomeCase{
            "NameLengthSigned", {"--fail", "name-length=negative"}, "文件名校验出错(n)\r\n", false},
        OutcomeCase{
            "LengthCheck", {"--fail", "length-query=crc"}, "数据长度校验出错(g)\r\n", false},
        // A signed length would break the block arithmetic: refused likewise.
        OutcomeCase{
            "LengthSigned", {"--fail", "length-query=negative"}, "数据长度校验出错(g)\r\n", false},
        OutcomeCase{"NoGoAhead", {"--fail", "okg=none"}, "通讯出错(OK_g)\r\n", false},
        OutcomeCase{"WrongGoAhead", {"--fail", "okg=wrong"}, "通讯出错(OK_g)\r\n", false},
        OutcomeCase{"FullBlockCheck", {"--fail", "upload-block@0=crc"}, "校验出错(s)\r\n", true},
        OutcomeCase{"LastBlockCheck", {"--fail", "upload-block@last=crc"}, "校验出错(s)\r\n", true},
        OutcomeCase{"BlockCutShort", {"--fail", "upload-block@0=short"}, "接收超时(s)\r\n", true},
        OutcomeCase{"BlockMissing", {"--fail", "upload-block@1=none"}, "接收超时(s)\r\n", true}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.label; });

TEST_F(DataUploadTest, ALengthWithAPlusSignIsRefused) {
  // A sign has no place in the 8 digits, though atol would read past it.
  std::string answer = "+0000010";
  unsigned char check[2];
  Crc16Compute(reinterpret_cast<const unsigned char*>(answer.data()), 8, check);
  answer.append(reinterpret_cast<const char*>(check), 2);
  testenv::WriteFile(AppPath("k.bin"), kOld);
  StartHandheld("k.bin", Pattern(10), "overwrite",
                {"--fail", "length-query=hex:" + sim::ToHex(sim::ToBytes(answer), true)});

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, "数据长度校验出错(g)\r\n");
  EXPECT_EQ(testenv::ReadFile(AppPath("k.bin")), kOld);
  EXPECT_EQ(ReceivedWire(), std::string("\r") + "a\r" + "nl\r" + "n\r" + "g\r" + "Err\r");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// ---- Where the file may go ----------------------------------------------------

TEST_F(DataUploadTest, NamesLeadingOutOfTheFolderStoreNothing) {
  const std::string outside = testenv::MakeTempDir("outside");
  const std::string outsideName = fs::path(outside).filename().string();
  fs::create_directories(m_appDir + "/sub");
  const std::string names[] = {"../" + outsideName + "/new.bin",
                               "..\\" + outsideName + "\\new.bin",
                               outside + "/new.bin",
                               "sub/new.bin",
                               "sub\\new.bin",
                               "C:new.bin",
                               ".."};
  for (const char* mode : {"overwrite", "append"}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      StartHandheld(name, "payload", mode);

      const Exchange ex = PressStart(m_appDir);

      EXPECT_EQ(ex.log, Saved(name) + OpenFailed(name));
      EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
      EXPECT_TRUE(fs::is_empty(outside));
      EXPECT_TRUE(fs::is_empty(m_appDir + "/sub"));
      EXPECT_EQ(Entries(m_appDir), std::set<std::string>{"sub"});
    }
  }
}

TEST_F(DataUploadTest, ADirectoryInTheWayIsReportedAndKept) {
  fs::create_directories(AppPath("d.bin"));
  testenv::WriteFile(AppPath("d.bin") + "/inner", kOld);
  for (const char* mode : {"overwrite", "append"}) {
    SCOPED_TRACE(mode);
    StartHandheld("d.bin", Pattern(100), mode);

    const Exchange ex = PressStart(m_appDir);

    EXPECT_EQ(ex.log, Saved("d.bin") + OpenFailed("d.bin"));
    EXPECT_EQ(testenv::ReadFile(AppPath("d.bin") + "/inner"), kOld);
    EXPECT_EQ(Entries(m_appDir), std::set<std::string>{"d.bin"});
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  }
}

// A store that runs out of room must neither report success nor lose what
// the file held before.
TEST_F(DataUploadTest, AFailedReplacementKeepsTheOldFile) {
  testenv::WriteFile(AppPath("w.bin"), kOld);
  StartHandheld("w.bin", Pattern(5000), "overwrite");

  Exchange ex;
  {
    const FileSizeLimit limit(2000);
    ex = PressStart(m_appDir);
  }

  EXPECT_EQ(ex.log, Saved("w.bin") + WriteFailed("w.bin"));
  EXPECT_EQ(testenv::ReadFile(AppPath("w.bin")), kOld);
  EXPECT_EQ(Entries(m_appDir), std::set<std::string>{"w.bin"});
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

TEST_F(DataUploadTest, AFailedExtensionIsCutBack) {
  testenv::WriteFile(AppPath("w.bin"), kOld);
  StartHandheld("w.bin", Pattern(5000), "append");

  Exchange ex;
  {
    const FileSizeLimit limit(2000);
    ex = PressStart(m_appDir);
  }

  EXPECT_EQ(ex.log, Saved("w.bin") + WriteFailed("w.bin"));
  EXPECT_EQ(testenv::ReadFile(AppPath("w.bin")), kOld);
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

TEST_F(DataUploadTest, AFailedFirstWriteLeavesNoFile) {
  StartHandheld("w.bin", Pattern(5000), "append");

  Exchange ex;
  {
    const FileSizeLimit limit(2000);
    ex = PressStart(m_appDir);
  }

  EXPECT_EQ(ex.log, Saved("w.bin") + WriteFailed("w.bin"));
  EXPECT_TRUE(fs::is_empty(m_appDir));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// ---- Memory ------------------------------------------------------------------

TEST_F(DataUploadTest, NoMemoryForTheDataShowsTheBoxAndReceivesNothing) {
  if (!kAllocationLimit) GTEST_SKIP() << "needs the sanitizer's allocation limit";
  // The handheld announces 99,999,999 bytes, more than the heap allows.
  testenv::WriteFile(AppPath("k.bin"), kOld);
  StartHandheld("k.bin", Pattern(10), "overwrite", {"--fail", "length-query=huge"});

  const Exchange ex = PressStart(m_appDir);

  ASSERT_EQ(ex.boxes.size(), 1u);
  EXPECT_EQ(ex.boxes[0].text, "内存不够,\n请关闭其它程序再试!");
  EXPECT_EQ(ex.boxes[0].caption, "错误");
  EXPECT_EQ(ex.boxes[0].type, MB_ICONERROR);
  EXPECT_EQ(ex.log, "");  // no line in the transcript
  EXPECT_EQ(ex.refreshes, 1);
  EXPECT_EQ(testenv::ReadFile(AppPath("k.bin")), kOld);
  // No start command: the PC ends after the go-ahead.
  EXPECT_EQ(ReceivedWire(), std::string("\r") + "a\r" + "nl\r" + "n\r" + "g\r" + "OK_g\r");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

}  // namespace
