// Answers over USB serial adapters: reads that go on waiting, up to the
// grace, for an answer that comes after its pause; answers that have not
// fully arrived; the setting and the option that set the grace; and what the
// program says about ports that do not open, and which ports there are.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/port_list.h"
#include "link/comm.h"
#include "link/crc16.h"
#include "link/port_report.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/headless_run.h"
#include "tests/support/pty.h"
#include "tests/support/scoped_language.h"
#include "tests/support/second_lines.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using dlgtest::Exchange;
using dlgtest::Gbk;
using testenv::SimProcess;

// The sim ends by itself after one exchange (--once); this bounds the wait.
constexpr int kSimExitBoundMs = 60000;
// A grace long enough that a loaded machine cannot make the tests' late
// answers miss it.
constexpr DWORD kTestGraceMs = 200;
// How late the tests' late answers come after their command arrived.
constexpr int kLateMs = 15;
constexpr DWORD kStepPauseMs = 2;

std::string WithCheck(const std::string& bytes) {
  unsigned char check[2];
  Crc16Compute(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<std::int32_t>(bytes.size()), check);
  return bytes + std::string(reinterpret_cast<const char*>(check), 2);
}

std::string ReceivedWire(SimProcess& sim) { return sim.ReceivedWhenEnded(kSimExitBoundMs); }

void LinkCom(char n, const std::string& target) {
  const std::string link = testenv::ZorvanConfigDir() + "/dosdevices/com" + n;
  fs::create_directories(fs::path(link).parent_path());
  std::error_code ec;
  fs::remove(link, ec);
  fs::create_symlink(target, link);
}

// ---- The answer read --------------------------------------------------------

// The port on a pty whose far end the test plays, with the grace it sets.
class AnswerReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pty.Ok());
    m_hCom = CreateFileA(m_pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(m_hCom, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS immediate = {MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(m_hCom, &immediate));
  }
  void TearDown() override {
    if (m_peer.joinable()) m_peer.join();
    if (m_hCom != INVALID_HANDLE_VALUE) CloseHandle(m_hCom);
    g_dwAnswerGraceMs = kDefaultAnswerGraceMs;
  }

  // The far end answers each command once it has arrived: first its at-once
  // part, then kLateMs later its late part.
  struct Answer {
    std::string command;
    std::string atOnce;
    std::string late;
  };
  void Play(std::vector<Answer> answers) {
    m_peer = std::thread([this, answers] {
      for (const Answer& a : answers) {
        m_pty.Receive(a.command.size());
        m_pty.Send(a.atOnce);
        std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
        m_pty.Send(a.late);
      }
    });
  }

  std::string Step(const std::string& command, DWORD readMax, DWORD need) {
    char area[32];
    const DWORD n = CommandStep(m_hCom, command.data(), static_cast<DWORD>(command.size()),
                                kStepPauseMs, area, sizeof area, readMax, need);
    return std::string(area, n);
  }

  testpty::Pty m_pty;
  HANDLE m_hCom = INVALID_HANDLE_VALUE;
  std::thread m_peer;
};

TEST_F(AnswerReadTest, ALateAnswerIsReadWhileTheGraceLasts) {
  struct Case {
    const char* name;
    DWORD grace;
    std::string atOnce, late;
    DWORD need;
    std::string expected;
  };
  const Case cases[] = {
      {"all of it late", kTestGraceMs, "", "80\r", 3, "80\r"},
      {"the rest of it late", kTestGraceMs, "8", "0\r", 3, "80\r"},
      // Enough to judge has come: the read does not wait for more.
      {"more than the need", kTestGraceMs, "#", "xyz", 1, "#"},
      // Grace 0: one read right after the pause, as the Parts have it.
      {"grace 0, all of it late", 0, "", "80\r", 3, ""},
      {"grace 0, the rest of it late", 0, "8", "0\r", 3, "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_dwAnswerGraceMs = c.grace;
    Play({{"e50000\r", c.atOnce, c.late}});
    EXPECT_EQ(Step("e50000\r", 4, c.need), c.expected);
    m_peer.join();
  }
}

TEST_F(AnswerReadTest, AnAnswerThatNeverCompletesIsJudgedNoSoonerThanTheGrace) {
  g_dwAnswerGraceMs = 40;
  Play({{"p\r", "", ""}});
  SendCommand(m_hCom, "p\r", 2, kStepPauseMs);
  const Clock::time_point pauseEnd = Clock::now();
  char area[4] = {};
  EXPECT_EQ(ReadAnswer(m_hCom, area, 2, 1), 0u);
  EXPECT_GE(Clock::now() - pauseEnd, std::chrono::milliseconds(40));
}

TEST_F(AnswerReadTest, ALateAnswerIsNotReadAsTheNextStepsAnswer) {
  // The name length comes late; the name itself at once. Without the grace
  // the late "09" could arrive after the name request's purge and be read
  // as the start of the name.
  g_dwAnswerGraceMs = kTestGraceMs;
  const std::string name = WithCheck("F9556.BIN");
  Play({{"nl\r", "", "09"}, {"n\r", name, ""}});
  EXPECT_EQ(Step("nl\r", 2, 2), "09");
  EXPECT_EQ(Step("n\r", 11, 11), name);
}

// ---- Answers that have not fully arrived -------------------------------------

class ShortAnswerTest : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    m_appDir = testenv::MakeTempDir("app");
    m_handheldDir = testenv::MakeTempDir("handheld");
  }

  Exchange PressStart() {
    return dlgtest::PressStart([&](CTransferDlg& d) {
      g_strAppDir = CString(Utf8ToGbk(m_appDir));
      d.m_dwAnswerGraceMs = GetParam();
    });
  }

  int HandheldStatus() {
    EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
    return m_sim.exit_status();
  }

  std::string m_appDir;
  std::string m_handheldDir;
  SimProcess m_sim;
};

TEST_P(ShortAnswerTest, ANameShorterThanAnnouncedIsRefused) {
  // "10", then nine characters and their check: read as ten, the name would
  // end in the first check byte ("F9556.BINo"), and the zero behind it would
  // pass the check.
  const std::string shortName = WithCheck("F9556.BIN");
  ASSERT_EQ(shortName[9], 'o');
  testenv::WriteFile(m_appDir + "/F9556.BINo", "would be sent");
  ASSERT_TRUE(m_sim.Start({"--mode", "#", "--once", "--folder", m_handheldDir, "--fail",
                           "name-length=hex:3130", "--fail",
                           "name=hex:" + sim::ToHex(sim::ToBytes(shortName), true)}))
      << m_sim.stderr_text();

  const Exchange ex = PressStart();

  EXPECT_EQ(ex.log, "文件名校验出错(n)\r\n" + Gbk(second_lines::kNameCheck) + "\r\n");
  HandheldStatus();
  EXPECT_EQ(ReceivedWire(m_sim), std::string("\r") + "nl\r" + "n\r" + "Err\r");
}

TEST_P(ShortAnswerTest, ANameLengthThatHasNotFullyArrivedIsRefused) {
  // Read as zeros, a missing length would be 0 and the missing name's check
  // bytes would pass: the run would go on with an empty name. One digit of
  // the two would be read as a length of its own, and a name of that length
  // would pass.
  struct Case {
    const char* name;
    std::vector<std::string> fault;
  };
  const Case cases[] = {
      {"no answer", {"--silent-after", "name-length"}},
      {"one digit",
       {"--fail", "name-length=hex:31", "--fail",
        "name=hex:" + sim::ToHex(sim::ToBytes(WithCheck("X")), true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::WriteFile(m_appDir + "/X", "would be sent");
    std::vector<std::string> args = {"--mode", "#", "--once", "--folder", m_handheldDir};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.stderr_text();

    const Exchange ex = PressStart();

    EXPECT_EQ(ex.log, "文件名校验出错(n)\r\n" + Gbk(second_lines::kNameCheck) + "\r\n");
    // The name is still asked for, so the refusal comes where the handheld
    // expects an answer to its name.
    HandheldStatus();
    EXPECT_EQ(ReceivedWire(m_sim), std::string("\r") + "nl\r" + "n\r" + "Err\r");
  }
}

TEST_P(ShortAnswerTest, NoLengthAnswerLeavesTheFileToBeOverwrittenAlone) {
  // Ten zero bytes pass the check as the length 0: an overwrite would empty
  // the file.
  const std::string source = m_handheldDir + "/source.bin";
  testenv::WriteFile(source, "new contents");
  testenv::WriteFile(m_appDir + "/k.bin", "old contents");
  ASSERT_TRUE(
      m_sim.Start({"--mode", "%", "--once", "--folder", m_handheldDir, "--source", source,
                   "--upload-mode", "overwrite", "--name", "k.bin", "--fail", "length-query=none"}))
      << m_sim.stderr_text();

  const Exchange ex = PressStart();

  EXPECT_EQ(ex.log, "数据长度校验出错(g)\r\n" + Gbk(second_lines::kLengthCheck) + "\r\n");
  EXPECT_EQ(testenv::ReadFile(m_appDir + "/k.bin"), "old contents");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(ReceivedWire(m_sim), std::string("\r") + "a\r" + "nl\r" + "n\r" + "g\r" + "Err\r");
}

INSTANTIATE_TEST_SUITE_P(Graces, ShortAnswerTest, ::testing::Values(0u, kDefaultAnswerGraceMs),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                           return "Grace" + std::to_string(info.param);
                         });

// ---- Every procedure through a simulated adapter ---------------------------

struct AdapterCase {
  int latencyMs;
  DWORD graceMs;
};

void PrintTo(const AdapterCase& c, std::ostream* os) {
  *os << "latency timer " << c.latencyMs << " ms, grace " << c.graceMs << " ms";
}

// The handheld behind a USB serial adapter with a latency timer of L ms,
// answering at once: every answer reaches the PC a frame and up to L ms
// after its command. The image path and the data folder are the test's.
class AdapterRunTest : public ::testing::TestWithParam<AdapterCase> {
 protected:
  void SetUp() override {
    m_appDir = testenv::MakeTempDir("app");
    m_handheldDir = testenv::MakeTempDir("handheld");
    m_fwDir = testenv::MakeTempDir("fw");
    m_sim.UseAdapter(GetParam().latencyMs);
  }

  void StartHandheld(std::vector<std::string> args) {
    args.insert(args.end(), {"--once", "--folder", m_handheldDir});
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.stderr_text();
  }

  std::string PressStart() {
    return dlgtest::PressStart([&](CTransferDlg& d) {
             g_strAppDir = CString(Utf8ToGbk(m_appDir));
             d.m_dwAnswerGraceMs = GetParam().graceMs;
             d.m_strFile = CString(Utf8ToGbk(m_fwDir + "/fw.bin"));
             d.SetDlgItemText(IDC_FILE, d.m_strFile);
             d.m_strMapFile = CString(Utf8ToGbk(m_fwDir + "/fw.nm"));
           })
        .log;
  }

  int HandheldStatus() {
    EXPECT_TRUE(m_sim.WaitExit(kSimExitBoundMs));
    return m_sim.exit_status();
  }

  std::string m_appDir;
  std::string m_handheldDir;
  std::string m_fwDir;
  SimProcess m_sim;
};

// With the default grace every procedure succeeds, byte for byte as the
// handheld expects: no late answer is taken for the next step's.
class AdapterSuccessTest : public AdapterRunTest {};

TEST_P(AdapterSuccessTest, DataDownloadArrivesWhole) {
  const std::string data = testenv::Pattern(3000, 11);
  testenv::WriteFile(m_appDir + "/d.bin", data);
  StartHandheld({"--mode", "#", "--name", "d.bin"});

  EXPECT_EQ(PressStart(), "d.bin\r\n数据文件下载成功\r\n");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(testenv::ReadFile(m_handheldDir + "/d.bin"), data);
}

TEST_P(AdapterSuccessTest, DataUploadReplacesTheFile) {
  const std::string data = testenv::Pattern(3000, 12);
  const std::string source = m_handheldDir + "/source.bin";
  testenv::WriteFile(source, data);
  testenv::WriteFile(m_appDir + "/u.bin", "old contents");
  StartHandheld(
      {"--mode", "%", "--source", source, "--upload-mode", "overwrite", "--name", "u.bin"});

  EXPECT_EQ(PressStart(), "u.bin\r\n数据文件上传成功\r\n");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  EXPECT_EQ(testenv::ReadFile(m_appDir + "/u.bin"), data);
}

TEST_P(AdapterSuccessTest, FirmwareLandsInFlash) {
  const std::string image = testenv::Pattern(100, 13);
  testenv::WriteFile(m_fwDir + "/fw.bin", image);
  testenv::WriteFile(m_fwDir + "/fw.nm", "0003f0c8 T _start\n");
  StartHandheld({"--mode", "$"});

  EXPECT_EQ(PressStart(), m_fwDir + "/fw.bin\r\n代码下载成功!\r\n");
  EXPECT_EQ(HandheldStatus(), 0) << m_sim.stderr_text();
  const sim::Bytes flash = m_sim.Flash();
  // The packet's image part follows its 8 header bytes, check and zeros.
  EXPECT_EQ(std::string(flash.begin() + 12, flash.begin() + 12 + 100), image);
}

INSTANTIATE_TEST_SUITE_P(Latencies, AdapterSuccessTest,
                         ::testing::Values(AdapterCase{1, kDefaultAnswerGraceMs},
                                           AdapterCase{16, kDefaultAnswerGraceMs}),
                         [](const ::testing::TestParamInfo<AdapterCase>& info) {
                           return "L" + std::to_string(info.param.latencyMs);
                         });

// Grace 0 is the Parts' exact windows: a 16 ms latency timer makes every
// answer late, and the run fails at its first answer after the probe's.
class AdapterWithoutGraceTest : public AdapterRunTest {};

TEST_P(AdapterWithoutGraceTest, AnswersPastTheirPauseCountAsMissing) {
  testenv::WriteFile(m_appDir + "/d.bin", "data");
  StartHandheld({"--mode", "#", "--name", "d.bin", "--expect", "refused,stopped"});

  EXPECT_EQ(PressStart(), "文件名校验出错(n)\r\n" + Gbk(second_lines::kNameCheck) + "\r\n");
  HandheldStatus();
}

INSTANTIATE_TEST_SUITE_P(Latency16, AdapterWithoutGraceTest, ::testing::Values(AdapterCase{16, 0}));

// ---- The grace setting and option -----------------------------------------

// Stores GRACE (or no settings at all, for a negative value) and reads the
// settings as the dialog does at start-up.
DWORD GraceAfterLoad(LONG stored, DWORD type = REG_DWORD) {
  std::error_code ec;
  fs::remove(testenv::ZorvanConfigDir() + "/registry.reg", ec);
  HKEY hKey = nullptr;
  EXPECT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\kelmit", &hKey), ERROR_SUCCESS);
  if (stored >= 0) {
    const DWORD value = static_cast<DWORD>(stored);
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    RegSetValueExA(hKey, "GRACE", 0, type, bytes, sizeof bytes);
  }
  RegCloseKey(hKey);
  DWORD grace = 0;
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) { grace = d.m_dwAnswerGraceMs; });
  return grace;
}

TEST(GraceSetting, ReadAtStartUpWithADefaultAndALimit) {
  EXPECT_EQ(GraceAfterLoad(-1), kDefaultAnswerGraceMs);
  EXPECT_EQ(GraceAfterLoad(0), 0u);
  EXPECT_EQ(GraceAfterLoad(7), 7u);
  EXPECT_EQ(GraceAfterLoad(5000), kMaxAnswerGraceMs);
  EXPECT_EQ(GraceAfterLoad(7, REG_BINARY), kDefaultAnswerGraceMs);
  GraceAfterLoad(-1);
}

// The grace an exchange gets on a local port, a network port named by URL
// and a COMn that stands for one, with and without GRACE stored.
TEST(GraceSetting, NetworkPortsHaveTheirOwnDefaultUnlessOneIsSet) {
  LinkCom('3', "socket://cradle-3:4001");
  struct Case {
    LONG stored;  // -1: none
    DWORD local, url, mapped;
  };
  const Case cases[] = {
      {-1, kDefaultAnswerGraceMs, kNetworkAnswerGraceMs, kNetworkAnswerGraceMs},
      {0, 0, 0, 0},
      {7, 7, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    GraceAfterLoad(c.stored);
    CTransferDlg dlg;
    DWORD local = 0, url = 0, mapped = 0;
    dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
      local = d.AnswerGraceMsFor("COM1");
      url = d.AnswerGraceMsFor("rfc2217://cradle-3:4001");
      mapped = d.AnswerGraceMsFor("COM3");
    });
    EXPECT_EQ(local, c.local);
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(mapped, c.mapped);
  }
  GraceAfterLoad(-1);
}

TEST(GraceSetting, TheStoredGraceDecidesWhetherALateProbeAnswerCounts) {
  // The handheld answers the probe 30 ms after it: 10 ms after the pause.
  const std::string appDir = testenv::MakeTempDir("app");
  const std::string handheldDir = testenv::MakeTempDir("handheld");
  testenv::WriteFile(appDir + "/d.bin", "data");
  for (LONG stored : {0L, -1L}) {
    SCOPED_TRACE(stored);
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--mode", "#", "--once", "--folder", handheldDir, "--name", "d.bin",
                           "--probe-delay-ms", "30"}))
        << sim.stderr_text();
    GraceAfterLoad(stored);
    // Taken while the handheld's link is there: it goes when the handheld
    // ends, which may be before the dialog has closed.
    const std::string noAnswer = "手持机无应答!\r\n" + std::string(NoAnswerHint("COM1").str());
    CTransferDlg dlg;
    std::string log;
    dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
      g_strAppDir = CString(Utf8ToGbk(appDir));
      d.m_ctlPort.SetCurSel(0);
      dlgtest::Click(d, IDC_START);
      log = d.m_strLog.str();
    });
    EXPECT_EQ(log, stored == 0 ? noAnswer : "d.bin\r\n数据文件下载成功\r\n");
    sim.Stop();
  }
}

TEST(GraceOption, HeadlessRunsTakeItAndRefuseABadOne) {
  for (const char* bad : {"x", "-1", "1001", ""}) {
    SCOPED_TRACE(bad);
    const testenv::ProcessResult r = testenv::RunZorvan({"--start", "--grace", bad});
    EXPECT_EQ(r.status, 2);
  }
  const std::string handheldDir = testenv::MakeTempDir("handheld");
  for (const char* grace : {"0", "40"}) {
    SCOPED_TRACE(grace);
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--mode", "#", "--silent-after", "name-length", "--probe-delay-ms", "30",
                           "--folder", handheldDir}))
        << sim.stderr_text();
    const testenv::ProcessResult r =
        testenv::RunZorvan({"--start", "--port", "COM1", "--grace", grace});
    // Grace 0: the probe counts as unanswered; 40 ms: it is heard, and the
    // silent name ends the run. The transcript comes out in UTF-8.
    EXPECT_NE(r.out.find(std::string(grace) == "0" ? u8"手持机无应答" : u8"文件名校验出错"),
              std::string::npos)
        << r.out;
    sim.Stop();
  }
}

// ---- Ports that do not open -------------------------------------------------

TEST(PortReport, TheOpenFailureSaysWhichDeviceAndWhy) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  const std::string plainFile = testenv::MakeTempDir("notatty") + "/file";
  testenv::WriteFile(plainFile, "");
  const std::string missing = testenv::Root() + "/no-such-device";
  // Network ports where no server listens.
  const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(testenv::FreeLoopbackPort());
  LinkCom('4', refused);
  LinkCom('5', pty.SlavePath());
  LinkCom('6', missing);
  LinkCom('7', plainFile);
  ::unlink((testenv::ZorvanConfigDir() + "/dosdevices/com8").c_str());
  const std::string com6 = testenv::ZorvanConfigDir() + "/dosdevices/com6";
  // A link to a UNIX socket, and a link that leads to itself.
  const std::string socketPath = testenv::MakeTempDir("socket") + "/cradle";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  LinkCom('2', socketPath);
  const std::string com2 = testenv::ZorvanConfigDir() + "/dosdevices/com2";
  const std::string com3 = testenv::ZorvanConfigDir() + "/dosdevices/com3";
  LinkCom('3', com3);
  const std::string refusedWhy = "connection refused (no server on that port)";

  const HANDLE held = CreateFileA("COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  struct Case {
    const char* port;
    std::string expected;
  };
  const Case cases[] = {
      {"", "未选择串口。"},
      {"LPT1",
       "LPT1: 不是串口名(应为 COM1 至 COM9、设备路径,或 "
       "rfc2217://主机:端口、socket://主机:端口)。"},
      {"COM5", "COM5 (" + testenv::ZorvanConfigDir() + "/dosdevices/com5 -> " + pty.SlavePath() +
                   "): 设备已被其他程序占用。"},
      {"COM6", "COM6 (" + com6 + " -> ?): 设备不存在。把 USB 串口适配器映射为COM6: mkdir -p " +
                   testenv::ZorvanConfigDir() + "/dosdevices && ln -sfn /dev/ttyUSB0 " + com6},
      {"COM7", "COM7 (" + testenv::ZorvanConfigDir() + "/dosdevices/com7 -> " + plainFile +
                   "): 不是串口设备。"},
      {"/dev/zorvan-none", "/dev/zorvan-none: 设备不存在。"},
      // No link, and no serial port behind /dev/ttyS7 (none there, or sysfs
      // shows no UART): the mapping comes first.
      {"COM8", "COM8 未映射: /dev/ttyS7 后面没有可用的串口(或只有 root 能用)。把 USB 串口适配器映射为COM8: "
               "mkdir -p " + testenv::ZorvanConfigDir() + "/dosdevices && ln -sfn /dev/ttyUSB0 " +
               testenv::ZorvanConfigDir() + "/dosdevices/com8"},
      {"COM2", "COM2 (" + com2 + " -> " + socketPath +
                   "): 是一个套接字(socket), 不是串口设备。请把COM2映射到串口设备: mkdir -p " +
                   testenv::ZorvanConfigDir() + "/dosdevices && ln -sfn /dev/ttyUSB0 " + com2},
      {"COM3", "COM3 (" + com3 + " -> ?): 符号链接绕成了循环, 找不到设备。请把COM3映射到串口设备: "
               "mkdir -p " + testenv::ZorvanConfigDir() + "/dosdevices && ln -sfn /dev/ttyUSB0 " +
                   com3},
      {"COM4", "COM4 (" + testenv::ZorvanConfigDir() + "/dosdevices/com4 -> " + refused +
                   "): " + refusedWhy},
      {refused.c_str(), refused + ": " + refusedWhy},
      {"socket://no-such-host.invalid:4001",
       "socket://no-such-host.invalid:4001: host 'no-such-host.invalid' not found"},
      {"rfc2217://127.0.0.1",
       "rfc2217://127.0.0.1: 不是串口名(应为 COM1 至 COM9、设备路径,或 "
       "rfc2217://主机:端口、socket://主机:端口)。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const HANDLE h = CreateFileA(c.port, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_EQ(h, INVALID_HANDLE_VALUE);
    // The resolver's own words may follow a host that is not found.
    EXPECT_EQ(OpenFailureDetail(c.port, SerialLastErrno()).str().substr(0, c.expected.size()),
              c.expected);
  }
  CloseHandle(held);
  ::close(listening);

  // Refused permission (root is never refused, so the reason is given).
  const std::string denied = OpenFailureDetail("COM5", EACCES).str();
  EXPECT_NE(denied.find("没有使用该设备的权限。请把用户加入 dialout 组"), std::string::npos)
      << denied;
  // Refused on a port that is none to use: the mapping again, not the group.
  const std::string unmapped = OpenFailureDetail("COM8", EACCES).str();
  EXPECT_EQ(unmapped.rfind("COM8 未映射", 0), 0u) << unmapped;
}

TEST(PortReport, TheBoxKeepsItsTextAndEndsWithTheDetail) {
  const std::string missing = testenv::Root() + "/no-such-device";
  LinkCom('2', missing);
  dlgtest::BoxRecorder boxes;
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    d.m_ctlPort.SetCurSel(1);
    dlgtest::Click(d, IDC_START);
  });
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text.str(),
            std::string("打开串口失败!\n串口不存在,或其他程序正在使用该串口!\n") +
                OpenFailureDetail("COM2", ENOENT).str());
}

TEST(PortReport, ListShowsEachComPortAndWhetherItOpens) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  LinkCom('1', pty.SlavePath());
  LinkCom('2', testenv::Root() + "/no-such-device");
  const std::string refused = "socket://127.0.0.1:" + std::to_string(testenv::FreeLoopbackPort());
  LinkCom('3', refused);
  // As an English run lists them.
  const ScopedLanguage english(Language::kEnglish);
  const std::string list = testenv::Captured(ListPorts);

  const std::string dir = testenv::ZorvanConfigDir() + "/dosdevices";
  EXPECT_NE(list.find("COM1  " + dir + "/com1 -> " + pty.SlavePath() + "  opens\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("COM2  " + dir + "/com2 -> ?  no such device\n"), std::string::npos) << list;
  EXPECT_NE(list.find("COM3  " + dir + "/com3 -> " + refused +
                      "  connection refused (no server on that port)\n"),
            std::string::npos)
      << list;
  for (char n = '3'; n <= '9'; ++n) {
    EXPECT_NE(list.find(std::string("COM") + n + "  "), std::string::npos) << list;
  }
}

TEST(PortReport, EachPortItemShowsItsDevice) {
  testpty::Pty pty;
  ASSERT_TRUE(pty.Ok());
  LinkCom('1', pty.SlavePath());
  LinkCom('2', testenv::Root() + "/no-such-device");
  const std::string url = "rfc2217://cradle-3:4001";
  LinkCom('3', url);
  CTransferDlg dlg;
  std::vector<std::string> tips;
  std::vector<std::string> items;
  std::vector<bool> dimmed;
  std::vector<std::string> reopenedTips;
  std::vector<bool> reopenedDimmed;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    QComboBox* combo = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (combo == nullptr) combo = top->findChild<QComboBox*>(QString::number(IDC_PORT));
    }
    ASSERT_NE(combo, nullptr);
    for (int i = 0; i < 3; ++i) {
      tips.push_back(combo->itemData(i, Qt::ToolTipRole).toString().toStdString());
      items.push_back(combo->itemText(i).toStdString());
      dimmed.push_back(d.m_ctlPort.IsItemDimmed(i));
    }
    // While the window is open, COM2 gets its device and COM1 loses its
    // link: the list says so once it opens again.
    LinkCom('2', pty.SlavePath());
    ::unlink((testenv::ZorvanConfigDir() + "/dosdevices/com1").c_str());
    combo->showPopup();
    combo->hidePopup();
    for (int i = 0; i < 2; ++i) {
      reopenedTips.push_back(combo->itemData(i, Qt::ToolTipRole).toString().toStdString());
      reopenedDimmed.push_back(d.m_ctlPort.IsItemDimmed(i));
    }
  });
  const std::string dir = testenv::ZorvanConfigDir() + "/dosdevices";
  ASSERT_EQ(tips.size(), 3u);
  // Every item keeps its name and place; a missing device is dimmed and
  // its tooltip says so; a network port shows its URL.
  EXPECT_EQ(items, (std::vector<std::string>{"COM1", "COM2", "COM3"}));
  EXPECT_EQ(tips[0], dir + "/com1 -> " + pty.SlavePath());
  EXPECT_EQ(tips[1], dir + "/com2 -> ?" + u8" (设备不存在)");
  EXPECT_EQ(tips[2], dir + "/com3 -> " + url);
  EXPECT_EQ(dimmed, (std::vector<bool>{false, true, false}));
  ASSERT_EQ(reopenedTips.size(), 2u);
  EXPECT_EQ(reopenedTips[0].rfind("/dev/ttyS0", 0), 0u) << reopenedTips[0];
  EXPECT_EQ(reopenedTips[1], dir + "/com2 -> " + pty.SlavePath());
  EXPECT_FALSE(reopenedDimmed[1]);
}

}  // namespace
