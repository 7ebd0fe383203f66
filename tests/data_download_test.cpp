// Data file download end to end: the dialog in-process under the offscreen
// platform presses Start against the simulated handheld on a pty; the tests
// look at the transcript, the remaining-bytes display, the bytes on the line
// and the file that arrived. Also the name check shared with the upload.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/crc16.h"
#include "platform/codepage.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/second_lines.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"
#include "transfer/filename_exchange.h"

namespace {

namespace fs = std::filesystem;
using testenv::SimProcess;

// The sim ends by itself after one exchange (--once); this bounds the wait
// for it, generously, since a timed-out acknowledgement takes seconds.
constexpr int kSimExitBoundMs = 60000;
constexpr int kBlock = 1024;
// Larger than any allocation the tests allow (sparse on disk).
constexpr std::uintmax_t kOverAllocationLimit = 70 * 1024 * 1024;

using dlgtest::Exchange;
using dlgtest::Gbk;
using second_lines::kNameCheck;
using second_lines::kRetry;

// Presses Start once with appDir as the program's directory.
Exchange PressStart(const std::string& appDir, const std::string& logBefore = "") {
  return dlgtest::PressStart([&](CTransferDlg& d) {
    g_strAppDir = CString(Utf8ToGbk(appDir));
    d.m_strLog = CString(logBefore);
  });
}

std::string Pattern(size_t n, unsigned seed = 7) { return testenv::Pattern(n, seed); }

std::string WithCheck(const std::string& bytes) {
  unsigned char check[2];
  Crc16Compute(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<std::int32_t>(bytes.size()), check);
  return bytes + std::string(reinterpret_cast<const char*>(check), 2);
}

// What the PC puts on the line up to and including the name request.
std::string NamingWire() { return std::string("\r") + "nl\r" + "n\r"; }

// Everything the PC sends in a whole download of data: the probe, the name
// exchange, the length and start commands, the blocks. A last, shorter block
// goes out in whole 16-byte pieces while data is left, so what follows its
// check bytes depends on its size modulo 16.
std::string DownloadWire(const std::string& data) {
  char length[16];
  std::snprintf(length, sizeof length, "l%08zu", data.size());
  std::string wire = NamingWire() + WithCheck(length) + "s\r";
  size_t at = 0;
  for (; at + kBlock <= data.size(); at += kBlock) wire += WithCheck(data.substr(at, kBlock));
  const size_t rest = data.size() - at;
  if (rest > 0) {
    std::string last = WithCheck(data.substr(at));
    if (rest % 16 == 15) {
      last += '\0';
    } else if (rest % 16 != 0) {
      last.resize((rest + 15) / 16 * 16, '\0');
    }
    wire += last;
  }
  return wire;
}

std::string ReceivedWire(SimProcess& sim) { return sim.ReceivedWhenEnded(kSimExitBoundMs); }

class DataDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_appDir = testenv::MakeTempDir("app");
    m_handheldDir = testenv::MakeTempDir("handheld");
  }

  // Starts the handheld for one download of name (GBK bytes) with more options.
  void StartHandheld(const std::string& name, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {
        "--mode",   "#",           "--once",
        "--folder", m_handheldDir, "--max-length",
        "99999999", "--name-hex",  sim::ToHex(sim::ToBytes(name), true)};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.stderr_text();
  }

  // The sim's verdict: 0 when the PC did what the handheld expected of it.
  int HandheldStatus() {
    EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
    return m_sim.exit_status();
  }

  std::string AppPath(const std::string& name) const { return m_appDir + "/" + name; }
  std::string OpenFailed(const std::string& nameGbk) const {
    return std::string("打开文件") + m_appDir + "/" + nameGbk + std::string("失败!\r\n");
  }
  // The line under it for a file that is not in the data folder at all.
  std::string NotInFolder(const std::string& nameGbk) const {
    return std::string("数据文件夹 ") + m_appDir + " 中没有文件 " + nameGbk +
           ": 请把文件放进该文件夹, 或在手持机上选择其他文件。\r\n";
  }
  // The line under it for a name that was refused.
  static std::string Refused() {
    return "手持机要的文件名为空或指向数据文件夹之外, 已拒绝: 请在手持机上选择数据文件夹中的文件。"
           "\r\n";
  }
  // The line under it for a file that is there but cannot be read.
  static std::string Unreadable(const std::string& nameGbk) {
    return std::string("数据文件夹中有 ") + nameGbk +
           ", 但无法读取: 请确认它是普通文件并且可读。\r\n";
  }

  std::string m_appDir;
  std::string m_handheldDir;
  SimProcess m_sim;
};

// ---- Whole files ------------------------------------------------------------

class DownloadSizeTest : public DataDownloadTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(DownloadSizeTest, ArrivesWholeWithTheLastBlockLaidOutByItsSize) {
  const size_t size = GetParam();
  const std::string data = Pattern(size, static_cast<unsigned>(size));
  testenv::WriteFile(AppPath("f.bin"), data);
  StartHandheld("f.bin");

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, std::string("f.bin\r\n数据文件下载成功\r\n"));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(testenv::ReadFile(m_handheldDir + "/f.bin"), data);
  EXPECT_EQ(ReceivedWire(m_sim), DownloadWire(data));

  // The counter drops by 16 per piece of data, never below 0, and is
  // cleared at the end.
  std::vector<std::string> expected;
  const size_t pieces = size / kBlock * (kBlock / 16) + (size % kBlock + 15) / 16;
  for (size_t i = 1; i <= pieces; ++i) {
    expected.push_back(std::to_string(16 * i < size ? size - 16 * i : 0));
  }
  expected.push_back("");
  EXPECT_EQ(ex.remain, expected);
  // The progress line and the ending; no separator on an empty transcript.
  EXPECT_EQ(ex.refreshes, 2);
  EXPECT_TRUE(ex.startEnabled);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DownloadSizeTest,
                         ::testing::Values(0, 1, 14, 15, 16, 1023, 1024, 1025, 1038, 1039, 1040,
                                           5000));

TEST_F(DataDownloadTest, AGbkNameWhoseTrailByteIsABackslashIsAPlainName) {
  // "誠" is D5 5C in GBK: its trail byte is no separator.
  const std::string name = "誠.bin";  // narrow literals are GBK
  ASSERT_EQ(name.substr(0, 2), "\xD5\x5C");
  const std::string data = Pattern(40);
  testenv::WriteFile(AppPath(u8"誠.bin"), data);  // the disk holds UTF-8
  StartHandheld(name);

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, name + std::string("\r\n数据文件下载成功\r\n"));
  EXPECT_EQ(ReceivedWire(m_sim), DownloadWire(data));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

TEST_F(DataDownloadTest, ALaterExchangeOpensWithTheSeparatorLine) {
  StartHandheld("absent.bin", {"--expect", "stopped"});

  const Exchange ex = PressStart(m_appDir, "earlier\r\n");

  EXPECT_EQ(ex.log, "earlier\r\n--------------------\r\n" + OpenFailed("absent.bin") +
                        NotInFolder("absent.bin"));
  EXPECT_EQ(ex.refreshes, 2);  // after the separator, and the ending
  EXPECT_EQ(ex.remain, std::vector<std::string>{""});
  EXPECT_TRUE(ex.startEnabled);
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// ---- Every outcome ----------------------------------------------------------

struct OutcomeCase {
  const char* label;
  std::vector<std::string> handheld;  // options that make the handheld fail
  const char* tail;  // after the name line when afterName, else alone (narrow: GBK)
  bool afterName;
  std::string hint;  // the line under it, UTF-8
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.label; }

class DownloadOutcomeTest : public DataDownloadTest,
                            public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(DownloadOutcomeTest, EndsWithItsLine) {
  const OutcomeCase& c = GetParam();
  // Two blocks: a full one and a shorter last one.
  testenv::WriteFile(AppPath("d.bin"), Pattern(1500));
  StartHandheld("d.bin", c.handheld);

  const Exchange ex = PressStart(m_appDir);

  const std::string expected =
      (c.afterName ? std::string("d.bin\r\n") : "") + c.tail + Gbk(c.hint) + "\r\n";
  EXPECT_EQ(ex.log, expected);
  EXPECT_EQ(ex.refreshes, c.afterName ? 2 : 1);
  ASSERT_FALSE(ex.remain.empty());
  EXPECT_EQ(ex.remain.back(), "");
  EXPECT_TRUE(ex.boxes.empty());
  EXPECT_TRUE(ex.startEnabled);
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DownloadOutcomeTest,
    ::testing::Values(
        OutcomeCase{
            "NameCheck", {"--fail", "name=crc"}, "文件名校验出错(n)\r\n", false, kNameCheck},
        // A name length the answer area cannot hold is refused like a bad name.
        OutcomeCase{"NameTooLong",
                    {"--fail", "name-length=big"},
                    "文件名校验出错(n)\r\n",
                    false,
                    kNameCheck},
        OutcomeCase{"NameLengthOverTheArea",  // "97": the first length that does not fit
                    {"--fail", "name-length=hex:3937"},
                    "文件名校验出错(n)\r\n",
                    false,
                    kNameCheck},
        OutcomeCase{"NameLengthSigned",
                    {"--fail", "name-length=negative"},
                    "文件名校验出错(n)\r\n",
                    false,
                    kNameCheck},
        // "-1", then no name: the two missing bytes would pass as the check
        // of a one-byte unit.
        OutcomeCase{"NameLengthSignedThenSilence",
                    {"--fail", "name-length=negative", "--silent-after", "name"},
                    "文件名校验出错(n)\r\n",
                    false,
                    kNameCheck},
        OutcomeCase{
            "Overlong",
            {"--fail", "overlong"},
            "文件长度大于接收缓冲!\r\n",
            false,
            u8"手持机放不下这个 1500 字节的文件: 请换用较小的文件, 或在手持机上选择其他文件。"},
        OutcomeCase{"NoLengthAnswer",
                    {"--fail", "length-cmd=none"},
                    "通讯出错(l)!\r\n",
                    false,
                    u8"手持机没有接受文件长度: " + kRetry},
        OutcomeCase{"WrongLengthAnswer",
                    {"--fail", "length-cmd=wrong"},
                    "通讯出错(l)!\r\n",
                    false,
                    u8"手持机没有接受文件长度: " + kRetry},
        OutcomeCase{"WrongStartAnswer",
                    {"--fail", "start=wrong"},
                    "通讯出错(s)!\r\n",
                    false,
                    u8"手持机没有回应开始传送的命令: " + kRetry},
        OutcomeCase{"ShortStartAnswer",
                    {"--fail", "start=short"},
                    "通讯出错(s)!\r\n",
                    false,
                    u8"手持机没有回应开始传送的命令: " + kRetry},
        OutcomeCase{"AckCheckError",
                    {"--fail", "ack@0=14"},
                    "校验出错(s)!\r\n",
                    true,
                    u8"手持机收到的数据块未通过校验(线路受干扰?): " + kRetry},
        OutcomeCase{"ForeignAckAfterFullBlock",
                    {"--fail", "ack@0=A"},
                    "A通讯有误(s)!\r\n",
                    true,
                    u8"手持机对数据块的应答无法识别: " + kRetry},
        OutcomeCase{"ZeroAckAfterFullBlock",
                    {"--fail", "ack@0=0x00"},
                    "通讯有误(s)!\r\n",
                    true,
                    u8"手持机对数据块的应答无法识别: " + kRetry},
        OutcomeCase{"ForeignAckAfterLastBlock",
                    {"--fail", "ack@last=A"},
                    "通讯有误(s)!\r\n",
                    true,
                    u8"手持机对数据块的应答无法识别: " + kRetry},
        OutcomeCase{"NoAck",
                    {"--fail", "ack@0=none"},
                    "通讯超时(s)\r\n",
                    true,
                    u8"手持机没有确认收到数据块: " + kRetry}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.label; });

TEST_F(DataDownloadTest, NoNameAtAllIsRefused) {
  // Neither "nl\r" nor "n\r" is answered. Read as zeros, the length would be
  // 0 and the missing check bytes would pass; a length that has not arrived
  // is refused instead, after the name request the handheld expects.
  testenv::WriteFile(AppPath("d.bin"), Pattern(10));
  StartHandheld("d.bin", {"--silent-after", "name-length"});

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, "文件名校验出错(n)\r\n" + Gbk(kNameCheck) + "\r\n");
  EXPECT_EQ(ReceivedWire(m_sim), NamingWire() + "Err\r");
  HandheldStatus();
}

TEST_F(DataDownloadTest, ANameOfNinetySixBytesIsTheLongestHeld) {
  const std::string name(96, 'n');
  const std::string data = Pattern(20);
  testenv::WriteFile(AppPath(name), data);
  StartHandheld(name);

  const Exchange ex = PressStart(m_appDir);

  EXPECT_EQ(ex.log, name + "\r\n数据文件下载成功\r\n");
  EXPECT_EQ(ReceivedWire(m_sim), DownloadWire(data));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// ---- Names that would leave the folder ------------------------------------

TEST_F(DataDownloadTest, NamesLeadingOutOfTheFolderAreNotOpened) {
  // Each name reaches a real file, so only the check keeps it from being sent.
  const std::string outside = testenv::MakeTempDir("outside");
  testenv::WriteFile(outside + "/secret.bin", "outside");
  fs::create_directories(m_appDir + "/sub");
  testenv::WriteFile(m_appDir + "/sub/x.bin", "below");
  testenv::WriteFile(AppPath("x.bin"), "here");
  testenv::WriteFile(AppPath("C:x.bin"), "drive");
  testenv::WriteFile(AppPath("x\r\n.bin"), "control bytes");
  const std::string outsideName = fs::path(outside).filename().string();
  const std::string names[] = {
      "../" + outsideName + "/secret.bin", "..\\" + outsideName + "\\secret.bin",
      "sub/../../" + outsideName + "/secret.bin", outside + "/secret.bin", "C:x.bin", "./x.bin",
      "sub/./x.bin", "sub//x.bin", "sub\\\\x.bin", "sub/",
      // A line end in a name would write a line of its own
      // into the transcript; no file name holds one.
      "x\r\n.bin"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    StartHandheld(name, {"--expect", "stopped"});

    const Exchange ex = PressStart(m_appDir);

    EXPECT_EQ(ex.log, OpenFailed(name) + Refused());
    // Nothing goes to the handheld after the name.
    EXPECT_EQ(ReceivedWire(m_sim), NamingWire());
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  }
}

TEST_F(DataDownloadTest, ANameInASubfolderIsSentWithEitherSeparator) {
  fs::create_directories(m_appDir + u8"/sub/日志");
  const std::string data = Pattern(1500);
  testenv::WriteFile(m_appDir + u8"/sub/日志/x.bin", data);
  for (const std::string name : {"sub/日志/x.bin", "sub\\日志\\x.bin", "sub\\日志/x.bin"}) {
    SCOPED_TRACE(name);
    StartHandheld(name);

    const Exchange ex = PressStart(m_appDir);

    EXPECT_EQ(ex.log, name + "\r\n数据文件下载成功\r\n");
    EXPECT_EQ(ReceivedWire(m_sim), DownloadWire(data));
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  }
}

// Files the name check lets through that still cannot be sent: the open
// fails, and nothing follows the name.
TEST_F(DataDownloadTest, NamesThatOpenNothingEndAtTheOpen) {
  // "a\xD5" and "a\xD6" are not GBK; once they turned into the name "a?".
  testenv::WriteFile(AppPath("a?"), "question mark");
  const std::string names[] = {"a\xD5", "a\xD6", "missing/x.bin", "pipe.bin"};
  for (const std::string& name : names) {
    SCOPED_TRACE(sim::ToHex(sim::ToBytes(name)));
    // A FIFO in a file's place would hold the open until a writer came.
    std::unique_ptr<testenv::FifoGuard> fifo;
    if (name == "pipe.bin") fifo = std::make_unique<testenv::FifoGuard>(AppPath(name));
    StartHandheld(name, {"--expect", "stopped"});

    const Exchange ex = PressStart(m_appDir);

    if (fifo) {
      EXPECT_FALSE(fifo->fired()) << "the open blocked on the FIFO";
    }
    // Only a file that is not there at all gets the line naming the folder.
    EXPECT_EQ(ex.log,
              OpenFailed(name) + (name == "missing/x.bin" ? NotInFolder(name) : Unreadable(name)));
    EXPECT_EQ(ReceivedWire(m_sim), NamingWire());
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  }
}

// ---- Files that cannot go out whole -----------------------------------------

TEST_F(DataDownloadTest, AFileTooLongForTheLengthCommandIsRefusedBeforeItIsAnnounced) {
  // 100,000,000 bytes need 9 digits, and 5 GiB more than 32 bits. The files
  // are sparse, so they cost no disk.
  for (const std::uintmax_t size : {std::uintmax_t{100000000}, std::uintmax_t{5} << 30}) {
    SCOPED_TRACE(size);
    testenv::WriteFile(AppPath("big.bin"), "");
    fs::resize_file(AppPath("big.bin"), size);
    StartHandheld("big.bin", {"--expect", "stopped"});

    const Exchange ex = PressStart(m_appDir);

    EXPECT_EQ(ex.log,
              std::string("文件太大,无法下传!\r\n") +
                  "数据文件超过 99999999 字节, 无法告知手持机其长度: 请换用较小的文件。\r\n");
    EXPECT_EQ(ReceivedWire(m_sim), NamingWire());
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  }
}

TEST_F(DataDownloadTest, AFileThatReadsOtherThanItsLengthIsNotSent) {
  // A kernel file says 4096 bytes and reads far fewer; a process file says 0
  // and reads more. Sent as they stand, the handheld would get a wrong file
  // that the transcript calls a success.
  const std::string files[] = {"/sys/kernel/mm/transparent_hugepage/enabled", "/proc/self/status"};
  for (const std::string& target : files) {
    SCOPED_TRACE(target);
    std::error_code ec;
    if (!fs::exists(target, ec)) continue;
    fs::remove(AppPath("odd.bin"), ec);
    fs::create_symlink(target, AppPath("odd.bin"));
    StartHandheld("odd.bin", {"--expect", "stopped"});

    const Exchange ex = PressStart(m_appDir);

    EXPECT_EQ(ex.log, std::string("读文件错误!\r\n") +
                          "数据文件没能按其长度完整读出(也许正被其他程序改写): 请等文件写完, "
                          "再将手持机重新置于传送界面, 然后按启动。\r\n");
    EXPECT_EQ(ReceivedWire(m_sim), NamingWire());
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  }
}

// ---- Memory ------------------------------------------------------------------

TEST_F(DataDownloadTest, NoMemoryForTheFileShowsTheBoxAndSendsNothing) {
  if (!kAllocationLimit) GTEST_SKIP() << "needs the sanitizer's allocation limit";
  testenv::WriteFile(AppPath("huge.bin"), "");
  fs::resize_file(AppPath("huge.bin"), kOverAllocationLimit);
  StartHandheld("huge.bin", {"--expect", "stopped"});

  const Exchange ex = PressStart(m_appDir);

  ASSERT_EQ(ex.boxes.size(), 1u);
  EXPECT_EQ(ex.boxes[0].text, "内存不够,\n请关闭其它程序再试!");
  EXPECT_EQ(ex.boxes[0].caption, "错误");
  EXPECT_EQ(ex.boxes[0].type, MB_ICONERROR);
  EXPECT_EQ(ex.log, "内存不够,\r\n请关闭其它程序再试!\r\n");  // what the box said
  EXPECT_EQ(ex.remain, std::vector<std::string>{""});
  EXPECT_EQ(ReceivedWire(m_sim), NamingWire());
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// ---- The name check ---------------------------------------------------------

TEST(DataFileNameTest, KeepsNamesInsideTheFolder) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"data.txt", true},    {"a", true},
      {"..data", true},  // dots inside a name are no component
      {"x..", true},         {"...", true},
      {"数据.txt", true},    {"\xD5\x5C.txt", true},  // a trail byte 0x5C belongs to its character
      {"ab:c", true},                                 // a colon further on names no drive
      {"a/b", true},                                  // a subfolder, with either separator
      {"a\\b", true},        {"sub/dir\\x.dat", true},
      {"\xD5\x5C\\x", true},  // a real backslash after a double-byte character
      {"a\xD5", true},        // the encoding is judged where the path opens
      {"\xD5/x", true},       // a byte that cannot trail a lead byte stands alone
      {"a\x7F", true},       {"", false},
      {".", false},          {"..", false},
      {"../x", false},       {"..\\x", false},
      {"a/../b", false},     {"a/..", false},
      {"./a", false},        {"a/./b", false},
      {"a/.", false},        {"a//b", false},  // empty components
      {"a\\\\b", false},     {"a/", false},
      {"a\\", false},        {"/etc/passwd", false},
      {"\\x", false},        {"C:", false},
      {"c:x", false},        {"a\r\nb", false},  // control bytes
      {"\x01", false},       {"a\x1F.txt", false},
      {"sub/\tx", false},    {"\xD5\x5C\x1F", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeDataFileName(c.name.c_str()), c.safe) << sim::ToHex(sim::ToBytes(c.name));
  }
}

}  // namespace
