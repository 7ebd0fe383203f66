// Whole exchanges with the handheld on a serial device server: the simulated
// handheld on a pseudo-terminal, the real ser2net serving it on loopback (an
// RFC 2217 port and a raw TCP port), and the headless program naming the
// server's port by URL. Every procedure moves every byte value (long runs
// of 0xFF, Telnet's escape byte, among them) unchanged; with a relay that
// holds bytes 5 or 20 ms each way, the network's default answer grace
// carries every procedure and a grace of 0 fails it cleanly; a port in use,
// a server that is not there and a connection that drops each end the run
// with the port's exit status and a reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/delay_relay.h"
#include "tests/support/headless_run.h"
#include "tests/support/packet_oracle.h"
#include "tests/support/records_check.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::DelayRelay;
using testenv::ProcessResult;
using testenv::RunZorvan;
using testenv::Ser2netProcess;
using testenv::SimProcess;
using testenv::ZorvanChild;

constexpr int kSimExitBoundMs = 60000;
// Exit statuses of the headless program.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPort = 3;
constexpr int kExitNoAnswer = 4;
// Where the map puts the entry point.
constexpr std::uint32_t kEntry = 0x3f0c8;
const char kMap[] = "0003f0c8 T _start\n";
// Bound for a run that must end by itself at once (a refused or busy
// port): well under any wait of the program's own, ms.
constexpr int kQuickBoundMs = 20000;

enum class Kind { kRfc2217, kSocket };

// Every byte value both ways round, long runs of 0xFF, Telnet commands as
// data (IAC SB, IAC SE, IAC WILL) and CR NUL, then a pattern.
std::string EveryByte(size_t patternBytes, unsigned seed) {
  std::string data;
  for (int i = 0; i < 256; ++i) data.push_back(static_cast<char>(i));
  data += std::string(1500, '\xff');
  for (int i = 255; i >= 0; --i) data.push_back(static_cast<char>(i));
  data += std::string("\r\0\xff\xfa\xff\xf0\xff\xfb\xff", 9);
  data += testenv::Pattern(patternBytes, seed);
  data += std::string(300, '\xff');
  return data;
}

// The handheld behind ser2net, and a relay in front of it when asked for.
class NetworkRig {
 public:
  // Starts the handheld with simArgs (--once and the line are added), the
  // server on its line and, for delayMs > 0, a relay holding bytes that
  // long each way.
  ::testing::AssertionResult Start(std::vector<std::string> simArgs, Kind kind, int delayMs = 0) {
    m_kind = kind;
    m_dir = testenv::MakeTempDir("net");
    simArgs.insert(simArgs.begin(), "--once");
    if (!sim.Start(simArgs, m_dir + "/line")) {
      return ::testing::AssertionFailure() << sim.stderr_text();
    }
    if (!server.Start(m_dir + "/line")) return ::testing::AssertionFailure() << server.log_text();
    if (delayMs > 0) {
      const std::uint16_t target =
          kind == Kind::kRfc2217 ? server.rfc2217_port() : server.socket_port();
      if (!relay.Start(target, delayMs)) return ::testing::AssertionFailure() << "no relay";
      m_relayed = true;
    }
    return ::testing::AssertionSuccess();
  }

  std::string Url() const {
    if (!m_relayed) return m_kind == Kind::kRfc2217 ? server.Rfc2217Url() : server.SocketUrl();
    return std::string(m_kind == Kind::kRfc2217 ? "rfc2217" : "socket") +
           "://127.0.0.1:" + std::to_string(relay.port());
  }

  SimProcess sim;
  Ser2netProcess server;
  DelayRelay relay;

 private:
  Kind m_kind = Kind::kRfc2217;
  std::string m_dir;
  bool m_relayed = false;
};

// ---- The three procedures -------------------------------------------------

// One procedure through the server: the files of both sides and what the
// handheld received.
struct Procedure {
  std::string hand;   // the handheld's folder
  std::string data;   // the PC's data folder
  std::string image;  // the firmware image, for '$'
  std::string name;   // the data file, for '#' and '%'
  std::string bytes;  // what must arrive on the other side
  std::vector<std::string> simArgs;
  std::vector<std::string> programArgs;
};

Procedure Prepare(char mode) {
  Procedure p;
  const std::string dir = testenv::MakeTempDir("proc");
  p.hand = dir + "/hand";
  p.data = dir + "/data";
  fs::create_directories(p.hand);
  fs::create_directories(p.data);
  p.name = "every.dat";
  p.simArgs = {"--mode", std::string(1, mode), "--folder", p.hand, "--name", p.name};
  p.programArgs = {"--data-dir", p.data, "--quiet"};
  if (mode == '$') {
    // Two blocks of 16 KiB: the second holds the packet's end.
    p.bytes = EveryByte(17000, 11);
    p.image = dir + "/fw.bin";
    testenv::WriteFile(p.image, p.bytes);
    testenv::WriteFile(dir + "/fw.nm", kMap);
    p.programArgs.insert(p.programArgs.end(), {"--file", p.image});
  } else if (mode == '#') {
    p.bytes = EveryByte(1200, 12);
    testenv::WriteFile(p.data + "/" + p.name, p.bytes);
  } else {
    p.bytes = EveryByte(1300, 13);
    testenv::WriteFile(p.hand + "/" + p.name, p.bytes);
  }
  return p;
}

// Whether the procedure's bytes arrived whole on the far side; for '$' the
// handheld also received exactly the bytes that the PC must send.
::testing::AssertionResult Arrived(char mode, const Procedure& p, SimProcess& sim) {
  if (mode == '$') {
    std::string wire;
    for (const std::string& s : oracle::WireSegments(p.bytes, kEntry)) wire += s;
    if (sim.ReceivedWhenEnded(kSimExitBoundMs) != wire) {
      return ::testing::AssertionFailure() << "the handheld received other bytes than the image's";
    }
    const sim::Bytes flash = sim.Flash();
    const std::string padded = oracle::PaddedPacket(p.bytes, kEntry);
    if (flash.size() < padded.size() ||
        std::string(flash.begin(), flash.begin() + static_cast<long>(padded.size())) != padded) {
      return ::testing::AssertionFailure() << "the flash does not hold the image";
    }
    return ::testing::AssertionSuccess();
  }
  const std::string path = mode == '#' ? p.hand + "/" + p.name : p.data + "/" + p.name;
  if (!testenv::FileExists(path)) return ::testing::AssertionFailure() << path << " missing";
  if (testenv::ReadFile(path) != p.bytes) {
    return ::testing::AssertionFailure() << path << " differs from what was sent";
  }
  return ::testing::AssertionSuccess();
}

struct RunCase {
  const char* name;
  Kind kind;
  char mode;
  int delayMs;  // each way; 0: straight to the server
  int graceMs;  // -1: the network default
  bool succeeds;
};

class NetworkExchange : public ::testing::TestWithParam<RunCase> {};

TEST_P(NetworkExchange, RunsThroughTheServer) {
  const RunCase& c = GetParam();
  const Procedure p = Prepare(c.mode);
  NetworkRig rig;
  ASSERT_TRUE(rig.Start(p.simArgs, c.kind, c.delayMs));

  std::vector<std::string> args = {"--start", "--port", rig.Url()};
  args.insert(args.end(), p.programArgs.begin(), p.programArgs.end());
  if (c.graceMs >= 0) args.insert(args.end(), {"--grace", std::to_string(c.graceMs)});
  const ProcessResult r = RunZorvan(args);

  if (c.succeeds) {
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Arrived(c.mode, p, rig.sim));
    EXPECT_TRUE(rig.sim.WaitExit(kSimExitBoundMs));
    EXPECT_EQ(rig.sim.exit_status(), 0) << rig.sim.stderr_text();
    return;
  }
  // A clean failure: a step's own verdict (no answer to the probe, or a
  // step that failed), the port closed, no file of the PC's changed.
  EXPECT_TRUE(r.status == kExitFailed || r.status == kExitNoAnswer) << r.status << r.out << r.err;
  EXPECT_EQ(r.err.find(u8"过程中断开"), std::string::npos) << r.err;
  if (c.mode == '%') {
    EXPECT_FALSE(testenv::FileExists(p.data + "/" + p.name));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Procedures, NetworkExchange,
    ::testing::Values(
        // Straight to the server on loopback, at the network default grace.
        RunCase{"rfc2217_code", Kind::kRfc2217, '$', 0, -1, true},
        RunCase{"rfc2217_download", Kind::kRfc2217, '#', 0, -1, true},
        RunCase{"rfc2217_upload", Kind::kRfc2217, '%', 0, -1, true},
        RunCase{"socket_code", Kind::kSocket, '$', 0, -1, true},
        RunCase{"socket_download", Kind::kSocket, '#', 0, -1, true},
        RunCase{"socket_upload", Kind::kSocket, '%', 0, -1, true},
        // A LAN's latency and more: the default grace carries every step.
        RunCase{"rfc2217_code_5ms", Kind::kRfc2217, '$', 5, -1, true},
        RunCase{"rfc2217_download_5ms", Kind::kRfc2217, '#', 5, -1, true},
        RunCase{"rfc2217_upload_5ms", Kind::kRfc2217, '%', 5, -1, true},
        RunCase{"rfc2217_code_20ms", Kind::kRfc2217, '$', 20, -1, true},
        RunCase{"rfc2217_download_20ms", Kind::kRfc2217, '#', 20, -1, true},
        RunCase{"rfc2217_upload_20ms", Kind::kRfc2217, '%', 20, -1, true},
        RunCase{"socket_download_20ms", Kind::kSocket, '#', 20, -1, true},
        // Without a grace the answers come after their pauses: a short
        // answer fails its step.
        RunCase{"rfc2217_code_5ms_grace0", Kind::kRfc2217, '$', 5, 0, false},
        RunCase{"rfc2217_download_5ms_grace0", Kind::kRfc2217, '#', 5, 0, false},
        RunCase{"rfc2217_upload_5ms_grace0", Kind::kRfc2217, '%', 5, 0, false},
        RunCase{"rfc2217_code_20ms_grace0", Kind::kRfc2217, '$', 20, 0, false},
        RunCase{"rfc2217_download_20ms_grace0", Kind::kRfc2217, '#', 20, 0, false},
        RunCase{"rfc2217_upload_20ms_grace0", Kind::kRfc2217, '%', 20, 0, false}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A COMn whose link's target is the URL: the run names COM1, and the
// transcript, the list of ports and the history show the URL behind it.
TEST(NetworkPortName, ComNameStandsForTheUrl) {
  const Procedure p = Prepare('#');
  NetworkRig rig;
  ASSERT_TRUE(rig.Start(p.simArgs, Kind::kRfc2217));
  const std::string link = SimProcess::DefaultLink();
  fs::create_directories(fs::path(link).parent_path());
  std::error_code ec;
  fs::remove(link, ec);
  fs::create_symlink(rig.server.Rfc2217Url(), link);

  // Listed as what COM1 stands for; whether it opens is asked of the
  // server (which opens the handheld's line and lets it go again).
  const ProcessResult list = RunZorvan({"--list-ports"});
  EXPECT_NE(list.out.find("COM1  " + link + " -> " + rig.server.Rfc2217Url() + u8"  可以打开\n"),
            std::string::npos)
      << list.out;

  std::vector<std::string> args = {"--start", "--port", "COM1"};
  args.insert(args.end(), p.programArgs.begin(), p.programArgs.end());
  const ProcessResult r = RunZorvan(args);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(Arrived('#', p, rig.sim));
  EXPECT_EQ(testenv::LastRecord().port, "COM1");
  EXPECT_EQ(testenv::LastRecord().device, rig.server.Rfc2217Url());
  fs::remove(link, ec);
}

// ---- Errors that say why ---------------------------------------------------

struct RefusedCase {
  const char* name;
  std::string url;
  int status;
  const char* says;  // on standard error
};

TEST(NetworkPortErrors, PortsThatDoNotOpenSayWhy) {
  const std::string free = std::to_string(testenv::FreeLoopbackPort());
  const RefusedCase cases[] = {
      // The port's reasons in the run's language (Chinese here).
      {"no server", "rfc2217://127.0.0.1:" + free, kExitPort, u8"连接被拒绝(该端口上没有服务)"},
      {"no server raw", "socket://127.0.0.1:" + free, kExitPort, u8"连接被拒绝(该端口上没有服务)"},
      {"no such host", "rfc2217://no-such-host.invalid:4001", kExitPort, u8"找不到主机"},
      {"no port number", "rfc2217://127.0.0.1", kExitUsage, u8"主机后面缺少 ':端口'"},
      {"port out of range", "socket://127.0.0.1:70000", kExitUsage, u8"1 至 65535"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = RunZorvan({"--start", "--port", c.url, "--quiet"}, kQuickBoundMs);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A second program on a cradle that one already uses is told the port is
// in use, at once; the first goes on to the end.
class BusyPort : public ::testing::TestWithParam<Kind> {};

TEST_P(BusyPort, SecondProgramIsToldInUse) {
  Procedure p = Prepare('#');
  // Long enough that the second run comes while the first sends.
  p.bytes = EveryByte(30000, 14);
  testenv::WriteFile(p.data + "/" + p.name, p.bytes);
  NetworkRig rig;
  ASSERT_TRUE(rig.Start(p.simArgs, GetParam()));

  ZorvanChild first;
  std::vector<std::string> args = {"--start", "--port", rig.Url()};
  args.insert(args.end(), p.programArgs.begin(), p.programArgs.end());
  ASSERT_TRUE(first.Start(args));
  ASSERT_TRUE(first.WaitFor(p.name + "\n")) << first.out() << first.err();

  const ProcessResult second =
      RunZorvan({"--start", "--port", rig.Url(), "--quiet"}, kQuickBoundMs);
  EXPECT_EQ(second.status, kExitPort) << second.err;
  EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
  EXPECT_TRUE(first.Running()) << "the second run ended before the first finished";

  EXPECT_EQ(first.Wait(), 0) << first.out() << first.err();
  EXPECT_TRUE(Arrived('#', p, rig.sim));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, BusyPort, ::testing::Values(Kind::kRfc2217, Kind::kSocket),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::kRfc2217 ? "Rfc2217" : "Socket");
                         });

// A connection that drops during an exchange is a device gone away: the
// exchange ends at its next step, exit status 3, and the transcript names
// the port.
struct DropCase {
  const char* name;
  char mode;
  std::vector<std::string> simArgs;  // how the far end goes away, if it does
  bool killServer;                   // the server dies instead
};

class DroppedConnection : public ::testing::TestWithParam<DropCase> {};

TEST_P(DroppedConnection, EndsAsALostDevice) {
  const DropCase& c = GetParam();
  Procedure p = Prepare(c.mode);
  if (c.mode == '#') {
    p.bytes = EveryByte(30000, 15);
    testenv::WriteFile(p.data + "/" + p.name, p.bytes);
  }
  std::vector<std::string> simArgs = p.simArgs;
  simArgs.insert(simArgs.end(), c.simArgs.begin(), c.simArgs.end());
  NetworkRig rig;
  ASSERT_TRUE(rig.Start(simArgs, Kind::kRfc2217));

  ZorvanChild run;
  std::vector<std::string> args = {"--start", "--port", rig.Url()};
  args.insert(args.end(), p.programArgs.begin(), p.programArgs.end());
  ASSERT_TRUE(run.Start(args));
  if (c.killServer) {
    ASSERT_TRUE(run.WaitFor(p.name + "\n")) << run.out() << run.err();
    rig.server.Kill();
  }
  EXPECT_EQ(run.Wait(), kExitPort) << run.out() << run.err();
  EXPECT_NE(run.err().find(u8"过程中断开"), std::string::npos) << run.err();
  EXPECT_NE(run.out().find(u8"串口设备已断开: " + rig.Url()), std::string::npos) << run.out();
  if (c.mode == '%') {
    EXPECT_FALSE(testenv::FileExists(p.data + "/" + p.name));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DroppedConnection,
    ::testing::Values(
        // Name (5), length (11), start (2), then part of the first block.
        DropCase{"handheld_hangs_up_during_download", '#', {"--drop-after", "300"}, false},
        // The queries and the start command, then the first block's request.
        DropCase{"handheld_hangs_up_during_upload",
                 '%',
                 {"--upload-mode", "overwrite", "--drop-after", "21"},
                 false},
        DropCase{"server_dies_during_download", '#', {}, true}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
