// Data file upload end to end: the dialog in-process under the offscreen
// platform presses Start against the simulated handheld on a pty; the tests
// look at the transcript, the remaining-bytes display, the PC's answers on
// the line and the file stored in the program's folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "link/crc16.h"
#include "platform/codepage.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/headless_run.h"
#include "tests/support/second_lines.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"
#include "transfer/filename_exchange.h"

namespace {

namespace fs = std::filesystem;
using testenv::SimProcess;

// The sim ends by itself after one exchange (--once); this bounds the wait
// for it, generously, since a timed-out byte takes seconds.
constexpr int kSimExitBoundMs = 60000;
constexpr int kBlock = 1024;
const char kOld[] = "old contents";

using dlgtest::Exchange;
using dlgtest::Gbk;
using second_lines::kLengthCheck;
using second_lines::kNameCheck;
using second_lines::kRefusedName;
using second_lines::kRetry;

// Presses Start once with appDir as the program's directory.
Exchange PressStart(const std::string& appDir) {
  return dlgtest::PressStart([&](CTransferDlg&) { g_strAppDir = CString(Utf8ToGbk(appDir)); });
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

  std::string ReceivedWire() { return m_sim.ReceivedWhenEnded(kSimExitBoundMs); }

  std::string AppPath(const std::string& name) const { return m_appDir + "/" + name; }
  std::string Saved(const std::string& nameGbk) const { return nameGbk + "\r\n"; }
  std::string OpenFailed(const std::string& nameGbk) const {
    return std::string("打开文件") + AppPath(nameGbk) + std::string("失败!\r\n");
  }
  // A store that failed for the reason the file size limit gives.
  std::string WriteFailed(const std::string& nameGbk) const {
    return std::string("写文件") + AppPath(nameGbk) + std::string("失败!\r\n") +
           "写入没有完成(" + Utf8ToGbk(std::strerror(EFBIG)) +
           "), 原有文件保持不变: 请检查数据文件夹所在的磁盘, 再将手持机重新置于传送界面, "
           "然后按启动。\r\n";
  }
  // The line under the open-failure line of a file that cannot be written.
  std::string NotWritable(const std::string& nameGbk) const {
    return std::string("无法在数据文件夹 ") + m_appDir + " 中写入 " + nameGbk +
           ": 请确认文件夹存在并且可写, 或在手持机上换一个文件名。\r\n";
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
  std::string hint;  // the line under it, UTF-8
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

  EXPECT_EQ(ex.log, (c.afterName ? Saved("k.bin") : "") + c.tail + Gbk(c.hint) + "\r\n");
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
        OutcomeCase{"WrongMode",
                    {"--fail", "mode-query=wrong"},
                    "\r\n通讯出错(a)\r\n",
                    false,
                    u8"手持机没有说明要覆盖还是追加文件: " + kRetry},
        OutcomeCase{"NoMode",
                    {"--fail", "mode-query=none"},
                    "\r\n通讯出错(a)\r\n",
                    false,
                    u8"手持机没有说明要覆盖还是追加文件: " + kRetry},
        OutcomeCase{
            "NameCheck", {"--fail", "name=crc"}, "文件名校验出错(n)\r\n", false, kNameCheck},
        // A name length the answer area cannot hold is refused like a bad name.
        OutcomeCase{"NameTooLong",
                    {"--fail", "name-length=big"},
                    "文件名校验出错(n)\r\n",
                    false,
                    kNameCheck},
        OutcomeCase{"NameLengthSigned",
                    {"--fail", "name-length=negative"},
                    "文件名校验出错(n)\r\n",
                    false,
                    kNameCheck},
        OutcomeCase{"LengthCheck",
                    {"--fail", "length-query=crc"},
                    "数据长度校验出错(g)\r\n",
                    false,
                    kLengthCheck},
        // A signed length would break the block arithmetic: refused likewise.
        OutcomeCase{"LengthSigned",
                    {"--fail", "length-query=negative"},
                    "数据长度校验出错(g)\r\n",
                    false,
                    kLengthCheck},
        OutcomeCase{"NoGoAhead",
                    {"--fail", "okg=none"},
                    "通讯出错(OK_g)\r\n",
                    false,
                    u8"手持机没有确认开始上传: " + kRetry},
        OutcomeCase{"WrongGoAhead",
                    {"--fail", "okg=wrong"},
                    "通讯出错(OK_g)\r\n",
                    false,
                    u8"手持机没有确认开始上传: " + kRetry},
        OutcomeCase{"FullBlockCheck",
                    {"--fail", "upload-block@0=crc"},
                    "校验出错(s)\r\n",
                    true,
                    u8"收到的数据块未通过校验(线路受干扰?), 电脑上的文件没有改动: " + kRetry},
        OutcomeCase{"LastBlockCheck",
                    {"--fail", "upload-block@last=crc"},
                    "校验出错(s)\r\n",
                    true,
                    u8"收到的数据块未通过校验(线路受干扰?), 电脑上的文件没有改动: " + kRetry},
        OutcomeCase{"BlockCutShort",
                    {"--fail", "upload-block@0=short"},
                    "接收超时(s)\r\n",
                    true,
                    u8"手持机中途停止发送, 电脑上的文件没有改动: " + kRetry},
        OutcomeCase{"BlockMissing",
                    {"--fail", "upload-block@1=none"},
                    "接收超时(s)\r\n",
                    true,
                    u8"手持机中途停止发送, 电脑上的文件没有改动: " + kRetry}),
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

  EXPECT_EQ(ex.log, "数据长度校验出错(g)\r\n" + Gbk(kLengthCheck) + "\r\n");
  EXPECT_EQ(testenv::ReadFile(AppPath("k.bin")), kOld);
  EXPECT_EQ(ReceivedWire(), std::string("\r") + "a\r" + "nl\r" + "n\r" + "g\r" + "Err\r");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// ---- Where the file may go ----------------------------------------------------

// What the PC sends when it refuses a file it cannot store: the probe, the
// mode query, the name exchange and "Err\r" in place of the length query.
std::string RefusedWire() { return std::string("\r") + "a\r" + "nl\r" + "n\r" + "Err\r"; }

// A file the PC cannot store is refused as soon as the name has arrived,
// while the handheld still keeps its copy: "Err\r", the open-failure line,
// and nothing left in the folder that was not there before.
struct RefusalCase {
  const char* label;
  std::string name;                               // GBK
  bool nameRefused;  // the name may not be stored (else the file cannot be made)
  std::function<void(const std::string&)> setup;  // prepares the data folder
  std::vector<const char*> modes = {"overwrite", "append"};
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class UploadRefusalTest : public DataUploadTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UploadRefusalTest, RefusesBeforeTheDataAndKeepsTheFolder) {
  const RefusalCase& c = GetParam();
  const std::string outside = testenv::MakeTempDir("outside");
  testenv::WriteFile(AppPath("k.bin"), kOld);
  fs::create_directories(m_appDir + "/sub");
  if (c.setup) c.setup(m_appDir);
  std::string name = c.name;
  const std::string marker = "{outside}";
  if (name.find(marker) != std::string::npos) {
    name.replace(name.find(marker), marker.size(), outside);
  }
  const std::set<std::string> before = Entries(m_appDir);
  for (const char* mode : c.modes) {
    SCOPED_TRACE(mode);
    StartHandheld(name, Pattern(1500), mode, {"--expect", "refused"});

    const Exchange ex = PressStart(m_appDir);

    EXPECT_EQ(ex.log,
              OpenFailed(name) + (c.nameRefused ? Gbk(kRefusedName) + "\r\n" : NotWritable(name)));
    // The handheld's log is whole once it has ended: the "Err\r" is the last
    // thing the PC wrote before closing the port.
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
    EXPECT_EQ(ReceivedWire(), RefusedWire());
    EXPECT_EQ(testenv::ReadFile(AppPath("k.bin")), kOld);
    EXPECT_EQ(Entries(m_appDir), before);
    if (fs::is_directory(m_appDir + "/sub")) {
      EXPECT_TRUE(fs::is_empty(m_appDir + "/sub"));
    }
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(ex.refreshes, 1);
    EXPECT_EQ(ex.remain, std::vector<std::string>{""});
    EXPECT_TRUE(ex.startEnabled);
  }
}

// The temporary file of a replacement of k.bin, in the test's own process.
std::string TemporaryOf(const std::string& dir, const std::string& name) {
  return dir + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
}

INSTANTIATE_TEST_SUITE_P(
    Names, UploadRefusalTest,
    ::testing::Values(
        RefusalCase{"Parent", "../x.bin", true, nullptr},
        RefusalCase{"ParentBackslash", "sub\\..\\..\\x.bin", true, nullptr},
        RefusalCase{"Absolute", "{outside}/new.bin", true, nullptr},
        RefusalCase{"Drive", "C:new.bin", true, nullptr},
        RefusalCase{"DotDot", "..", true, nullptr}, RefusalCase{"Dot", "./k.bin", true, nullptr},
        RefusalCase{"EmptyComponent", "sub//new.bin", true, nullptr},
        RefusalCase{"TrailingSeparator", "sub\\", true, nullptr},
        // A line end would write a false line into the transcript.
        RefusalCase{"LineEnd", "k.bin\r\n数据文件上传成功", true, nullptr},
        RefusalCase{"Tab", "a\tb.bin", true, nullptr},
        // Not GBK: both once became "a?".
        RefusalCase{"LoneLeadByte", "a\xD5", false, nullptr},
        RefusalCase{"OtherLoneLeadByte", "a\xD6", false, nullptr},
        RefusalCase{"MissingSubfolder", "logs\\a.dat", false, nullptr},
        RefusalCase{"MissingSubfolderSlash", "logs/a.dat", false, nullptr},
        RefusalCase{"ToolkitSettings", "qt.conf", true, nullptr},
        RefusalCase{"ToolkitSettingsAnyCase", "QT.Conf", true, nullptr},
        // A folder in the place of the file, or of the temporary file: no
        // file can be made there, for any user.
        RefusalCase{"DirectoryInThePlace", "d.bin", false,
                    [](const std::string& dir) {
                      fs::create_directories(dir + "/d.bin");
                      testenv::WriteFile(dir + "/d.bin/inner", kOld);
                    }},
        RefusalCase{
            "DirectoryInTheTemporaryPlace",
            "k.bin",
            false,
            [](const std::string& dir) { fs::create_directories(TemporaryOf(dir, "k.bin")); },
            {"overwrite"}},
        // Appending writes to the file itself, which must be a regular file.
        RefusalCase{"Device",
                    "null",
                    false,
                    [](const std::string& dir) { fs::create_symlink("/dev/null", dir + "/null"); },
                    {"append"}},
        RefusalCase{"FolderIsAFile", "sub\\x.bin", false,
                    [](const std::string& dir) {
                      fs::remove(dir + "/sub");
                      testenv::WriteFile(dir + "/sub", kOld);
                    }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

// A FIFO would hold an open for appending until a reader turned up.
TEST_F(DataUploadTest, AppendingToAFifoIsRefusedWithoutWaiting) {
  StartHandheld("pipe.bin", Pattern(100), "append", {"--expect", "refused"});
  Exchange ex;
  {
    const testenv::FifoGuard fifo(AppPath("pipe.bin"));
    ASSERT_TRUE(fifo.made());
    ex = PressStart(m_appDir);
    EXPECT_FALSE(fifo.fired()) << "the open blocked on the FIFO";
  }

  EXPECT_EQ(ex.log, OpenFailed("pipe.bin") + NotWritable("pipe.bin"));
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(ReceivedWire(), RefusedWire());
  EXPECT_EQ(Entries(m_appDir), std::set<std::string>{"pipe.bin"});
}

TEST_F(DataUploadTest, ANameInAnExistingSubfolderIsStoredThere) {
  fs::create_directories(m_appDir + u8"/logs/日志");
  const std::string data = Pattern(1500);
  for (const char* mode : {"overwrite", "append"}) {
    for (const std::string name : {"logs\\日志\\a.dat", "logs/日志/a.dat", "logs/日志\\a.dat"}) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      fs::remove(m_appDir + u8"/logs/日志/a.dat");
      StartHandheld(name, data, mode);

      const Exchange ex = PressStart(m_appDir);

      EXPECT_EQ(ex.log, Saved(name) + "数据文件上传成功\r\n");
      EXPECT_EQ(testenv::ReadFile(m_appDir + u8"/logs/日志/a.dat"), data);
      EXPECT_EQ(Entries(m_appDir + u8"/logs/日志"), std::set<std::string>{"a.dat"});
      EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
    }
  }
}

// What the handheld sends is data: a stored file never has a permission to
// run, whether it is new, replaces a program or extends one.
TEST_F(DataUploadTest, AStoredFileCannotBeRun) {
  struct Case {
    const char* mode;
    mode_t before;  // 0: no file before
    mode_t after;
  };
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t fresh = 0666 & ~mask;
  for (const Case& c :
       {Case{"overwrite", 0, fresh}, Case{"append", 0, fresh}, Case{"overwrite", 0755, 0644},
        Case{"append", 0755, 0644}, Case{"overwrite", 06711, 0600}, Case{"append", 0700, 0600}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.before));
    const std::string path = AppPath("tool");
    fs::remove(path);
    if (c.before != 0) {
      testenv::WriteFile(path, "#!/bin/sh\n");
      ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    }
    StartHandheld("tool", "echo handheld\n", c.mode);

    const Exchange ex = PressStart(m_appDir);

    EXPECT_EQ(ex.log, Saved("tool") + "数据文件上传成功\r\n");
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
}

// A run that fails after the name takes away the file it had made for it:
// an extension creates a missing file before the data (a replacement's
// temporary file is looked for by the outcome table above).
TEST_F(DataUploadTest, AFailedExtensionLeavesNoFileItMade) {
  const std::vector<std::string> failures[] = {{"--fail", "length-query=crc"},
                                               {"--fail", "okg=none"},
                                               {"--fail", "upload-block@0=crc"},
                                               {"--fail", "upload-block@1=none"}};
  for (const std::vector<std::string>& failure : failures) {
    SCOPED_TRACE(failure[1]);
    StartHandheld("new.bin", Pattern(1500), "append", failure);

    PressStart(m_appDir);

    EXPECT_TRUE(fs::is_empty(m_appDir));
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

// A data folder on a disk that fills up during the store: the old file
// stays, no part of the new one is left, and the line under the outcome
// says the disk is full (on standard error too, in a headless run).
TEST_F(DataUploadTest, AFullDiskIsSaidAsSuch) {
  const std::string disk = testenv::MakeTempDir("disk");
  // A real full file system: a small tmpfs (root only; CI runs as root).
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  testenv::WriteFile(disk + "/w.bin", kOld);
  // Just more than the disk holds.
  StartHandheld("w.bin", Pattern(66000), "overwrite");
  const Exchange ex = PressStart(disk);
  EXPECT_EQ(ex.log, Saved("w.bin") + "写文件" + disk + "/w.bin失败!\r\n" +
                        "数据文件夹所在的磁盘已满, 写入没有完成, 原有文件保持不变: 请腾出空间, "
                        "再将手持机重新置于传送界面, 然后按启动。\r\n");
  EXPECT_EQ(testenv::ReadFile(disk + "/w.bin"), kOld);
  EXPECT_EQ(Entries(disk), std::set<std::string>{"w.bin"});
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

// ---- Files of the program itself ----------------------------------------------

// The running program's file and folder (this test program).
std::string ProgramPath() { return fs::read_symlink("/proc/self/exe").string(); }
std::string ProgramFolder() { return fs::path(ProgramPath()).parent_path().string(); }

// Restores the data folder a test changed.
class AppDirScope {
 public:
  explicit AppDirScope(const std::string& dir) : m_old(g_strAppDir) {
    g_strAppDir = CString(Utf8ToGbk(dir));
  }
  ~AppDirScope() { g_strAppDir = m_old; }

 private:
  CString m_old;
};

TEST(StorableNameTest, KeepsTheProgramAndWhatTheToolkitLoadsOutOfReach) {
  const std::string program = fs::path(ProgramPath()).filename().string();
  const std::string other = testenv::MakeTempDir("data");
  struct Case {
    std::string name;
    bool inProgramFolder;  // may it be stored where the program is?
    bool elsewhere;        // in a data folder of its own?
  };
  const Case cases[] = {
      {"data.bin", true, true},
      {"sub/data.bin", true, true},
      {program, false, true},
      {"qt.conf", false, false},
      {"Qt.CONF", false, false},
      {"sub/qt.conf", true, true},  // read from the program's folder alone
      {"platforms\\x.so", false, true},
      {"PLATFORMS/x.so", false, true},
      {"platforms", false, true},
      {"imageformats/x.so", false, true},
      {"styles\\x.so", false, true},
      {"platforminputcontexts/x.so", false, true},
      {"iconengines/x.so", false, true},
      {"generic/x.so", false, true},
      {"xcbglintegrations/x.so", false, true},
      {"platformthemes/x.so", false, true},
      {"sub/platforms/x.so", true, true},  // only the first component counts
      {"platformsx/x.so", true, true},
      {"../x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const AppDirScope scope(ProgramFolder());
      EXPECT_EQ(IsStorableDataFileName(c.name.c_str()), c.inProgramFolder);
    }
    {
      const AppDirScope scope(other);
      EXPECT_EQ(IsStorableDataFileName(c.name.c_str()), c.elsewhere);
    }
  }
}

// In the program's folder a plugin folder is out of reach even when it
// exists; in a data folder of its own, the same name is an ordinary file.
TEST_F(DataUploadTest, APluginFolderOfTheProgramIsRefused) {
  // A folder the toolkit searches only for plugins asked for by name, so
  // that its presence during the test changes nothing.
  const std::string plugins = ProgramFolder() + "/generic";
  ASSERT_FALSE(fs::exists(plugins)) << "left over from an earlier run?";
  fs::create_directories(plugins);
  const std::string name = "generic\\x.so";
  StartHandheld(name, "code", "overwrite", {"--expect", "refused"});
  const Exchange ex = PressStart(ProgramFolder());
  const bool stayedEmpty = fs::is_empty(plugins);
  fs::remove_all(plugins);

  EXPECT_EQ(ex.log,
            "打开文件" + ProgramFolder() + "/" + name + "失败!\r\n" + Gbk(kRefusedName) + "\r\n");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(ReceivedWire(), RefusedWire());
  EXPECT_TRUE(stayedEmpty);

  fs::create_directories(m_appDir + "/generic");
  StartHandheld(name, "data", "overwrite");
  const Exchange stored = PressStart(m_appDir);
  EXPECT_EQ(stored.log, Saved(name) + "数据文件上传成功\r\n");
  EXPECT_EQ(testenv::ReadFile(m_appDir + "/generic/x.so"), "data");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

// The real program, run headless from a folder of its own (a copy, so that
// a failure here cannot damage the build): an upload named after it, or
// after the toolkit's settings file, is refused before the data, and the
// program starts as before.
TEST_F(DataUploadTest, AnUploadCannotReplaceTheProgramOrStopItStarting) {
  const std::string folder = testenv::MakeTempDir("program");
  const std::string copy = folder + "/zorvan";
  fs::copy_file(ZORVAN_BINARY, copy);
  // The program is tens of MiB: compared piece by piece with the one it was
  // copied from, never held whole (this test program limits allocations).
  const auto unchanged = [&copy]() {
    std::ifstream a(ZORVAN_BINARY, std::ios::binary);
    std::ifstream b(copy, std::ios::binary);
    std::vector<char> pa(1 << 20);
    std::vector<char> pb(1 << 20);
    while (a && b) {
      a.read(pa.data(), static_cast<std::streamsize>(pa.size()));
      b.read(pb.data(), static_cast<std::streamsize>(pb.size()));
      if (a.gcount() != b.gcount() || !std::equal(pa.begin(), pa.begin() + a.gcount(), pb.begin())) {
        return false;
      }
    }
    return a.eof() && b.eof();
  };
  // A run takes a second or so; one that hangs is a failure all the same.
  constexpr int kProgramBoundMs = 30000;
  // Contents that would stop the toolkit from finding its platform plugin.
  const std::string hostile = "[Paths]\nPrefix=/nonexistent\nPlugins=/nonexistent\n";

  struct Case {
    const char* name;
    const char* mode;
  };
  for (const Case& c : {Case{"zorvan", "overwrite"}, Case{"zorvan", "append"},
                        Case{"qt.conf", "overwrite"}, Case{"QT.CONF", "append"}}) {
    SCOPED_TRACE(std::string(c.name) + " " + c.mode);
    StartHandheld(c.name, hostile, c.mode, {"--expect", "refused"});

    const auto run = testenv::RunProgram(copy, {"--start", "--port", "COM1"}, kProgramBoundMs);

    EXPECT_NE(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, u8"打开文件" + folder + "/" + c.name + u8"失败!\n" + kRefusedName + "\n");
    EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
    EXPECT_EQ(ReceivedWire(), RefusedWire());
    EXPECT_EQ(Entries(folder), std::set<std::string>{"zorvan"});
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(::access(copy.c_str(), X_OK), 0);

    // It still starts and reaches the port.
    const auto next =
        testenv::RunProgram(copy, {"--start", "--port", folder + "/no-port"}, kProgramBoundMs);
    EXPECT_TRUE(next.status > 0 && next.status < 128) << next.status << next.err;
    EXPECT_NE(next.err.find(u8"打开串口失败!"), std::string::npos) << next.err;
  }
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
  EXPECT_EQ(ex.log, "内存不够,\r\n请关闭其它程序再试!\r\n");  // what the box said
  EXPECT_EQ(ex.refreshes, 1);
  EXPECT_EQ(testenv::ReadFile(AppPath("k.bin")), kOld);
  EXPECT_EQ(Entries(m_appDir), std::set<std::string>{"k.bin"});  // no temporary left
  // No start command: the PC ends after the go-ahead.
  EXPECT_EQ(ReceivedWire(), std::string("\r") + "a\r" + "nl\r" + "n\r" + "g\r" + "OK_g\r");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
}

}  // namespace
