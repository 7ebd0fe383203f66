// Several stations from one command (zorvan --start --port A --port B ...):
// four simulated handhelds doing each procedure and a failure at once, a
// handheld that hangs up while the others finish, a signal to the parent,
// and the exit status rule.
#include "cli/stations.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "exchange/exit_status.h"
#include "platform/serial.h"
#include "tests/support/events_check.h"
#include "tests/support/headless_run.h"
#include "tests/support/port_check.h"
#include "tests/support/pty.h"
#include "tests/support/records_check.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using testenv::ExpectPortFree;

namespace fs = std::filesystem;
using testenv::SimProcess;

constexpr int kBoundMs = 60000;
// Answer grace passed to every station, ms.
constexpr char kGrace[] = "250";

std::string ComName(int n) { return "COM" + std::to_string(n); }

using testenv::Lines;

// The end event of port's station, or "" when there is none.
std::string EndOf(const std::string& stream, const std::string& port) {
  for (const std::string& line : Lines(stream)) {
    if (line.rfind("{\"event\":\"end\"", 0) == 0 &&
        line.find("\"port\":\"" + port + "\"") != std::string::npos) {
      return line;
    }
  }
  return "";
}

// The summary table's row for port, or "" when there is none.
std::string RowOf(const std::string& err, const std::string& port) {
  for (const std::string& line : Lines(err)) {
    if (line.rfind(port + "  ", 0) == 0) return line;
  }
  return "";
}

// The cells of a table's row: its words.
std::vector<std::string> Words(const std::string& row) {
  std::vector<std::string> words;
  std::istringstream in(row);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Files in dir whose names start with a dot: temporary files left behind.
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') found.push_back(name);
  }
  return found;
}

// A data folder for the PC with an image, a file to send and a folder per
// handheld.
class StationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testenv::MakeTempDir("stations");
    m_hands = std::make_unique<testenv::Handhelds>(m_dir);
    m_image = testenv::Pattern(20000, 1);
    testenv::WriteFile(m_dir + "/fw.bin", m_image);
    testenv::WriteFile(m_dir + "/fw.nm", "0003f0c8 T _start\n");
  }

  // The options every run here takes, then one --port per COM1..COMn. Four
  // programs starting at once on a busy machine can miss the probe's 20 ms
  // window; a generous answer grace keeps a late answer an answer.
  std::vector<std::string> Args(int stations, std::vector<std::string> more) {
    std::vector<std::string> args = {"--start",         "--data-dir", m_dir, "--file",
                                     m_dir + "/fw.bin", "--grace",    kGrace};
    args.insert(args.end(), more.begin(), more.end());
    for (int n = 1; n <= stations; ++n) args.insert(args.end(), {"--port", ComName(n)});
    return args;
  }

  std::string m_dir;
  std::string m_image;
  std::unique_ptr<testenv::Handhelds> m_hands;
};

TEST_F(StationsTest, FourHandheldsEachProcedureAndAFailureAtOnce) {
  const std::string down = testenv::Pattern(3000, 2);
  const std::string up = testenv::Pattern(4000, 3);
  testenv::WriteFile(m_dir + "/down.dat", down);
  testenv::WriteFile(m_dir + "/bad.dat", testenv::Pattern(2000, 4));
  testenv::WriteFile(m_hands->Folder(3) + "/up.dat", up);
  m_hands->Start(1, {"--once", "--mode", "$"});
  m_hands->Start(2, {"--once", "--mode", "#", "--name", "down.dat"});
  m_hands->Start(3, {"--once", "--mode", "%", "--name", "up.dat"});
  m_hands->Start(4, {"--once", "--mode", "#", "--name", "bad.dat", "--fail", "ack@1=14"});

  const testenv::ProcessResult r = testenv::RunZorvan(Args(4, {"--events"}));

  // Three succeeded, one failed: mixed outcomes end with 1.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(testenv::EventSchemaFaults(r.out, true), "") << r.out;
  const char* outcomes[] = {"succeeded", "succeeded", "succeeded", "failed"};
  const char* procedures[] = {"code download", "data download", "data upload", "data download"};
  // As the table shows them in a Chinese run.
  const char* shownOutcomes[] = {u8"成功", u8"成功", u8"成功", u8"失败"};
  const char* shownProcedures[] = {u8"代码下载", u8"数据下载", u8"数据上传", u8"数据下载"};
  for (int n = 1; n <= 4; ++n) {
    // Each station's start event shows the options passed on.
    bool started = false;
    for (const std::string& line : Lines(r.out)) {
      started =
          started || (line.rfind("{\"event\":\"start\"", 0) == 0 &&
                      line.find("\"port\":\"" + ComName(n) + "\"") != std::string::npos &&
                      line.find("\"file\":\"" + m_dir + "/fw.bin\"") != std::string::npos &&
                      line.find(std::string("\"grace\":") + kGrace + "}") != std::string::npos);
    }
    EXPECT_TRUE(started) << ComName(n) << r.out;
    const std::string end = EndOf(r.out, ComName(n));
    EXPECT_NE(end.find(std::string("\"outcome\":\"") + outcomes[n - 1] + "\""), std::string::npos)
        << end;
    EXPECT_NE(end.find(std::string("\"procedure\":\"") + procedures[n - 1] + "\""),
              std::string::npos)
        << end;
    const std::string row = RowOf(r.err, ComName(n));
    EXPECT_TRUE(EndsWith(row, std::string("  ") + shownOutcomes[n - 1])) << r.err;
    EXPECT_NE(row.find(shownProcedures[n - 1]), std::string::npos) << row;
    EXPECT_TRUE(m_hands->sims[n - 1]->WaitExit(kBoundMs));
  }
  // The failure is the handheld's wrong answer, as the handheld meant it.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(m_hands->sims[n - 1]->exit_status(), 0) << n;

  const sim::Bytes flash = m_hands->sims[0]->Flash();
  EXPECT_NE(std::string(flash.begin(), flash.end()).find(m_image), std::string::npos);
  EXPECT_TRUE(testenv::ReadFile(m_hands->Folder(2) + "/down.dat") == down);
  EXPECT_TRUE(testenv::ReadFile(m_dir + "/up.dat") == up);
  EXPECT_NE(RowOf(r.err, "COM3").find("  4000  "), std::string::npos) << r.err;
  EXPECT_TRUE(HiddenFiles(m_dir).empty());
}

TEST_F(StationsTest, AHandheldThatHangsUpEndsItsStationAloneAndLinesArePrefixed) {
  const std::string down = testenv::Pattern(3000, 5);
  const std::string up = testenv::Pattern(4000, 6);
  testenv::WriteFile(m_dir + "/down.dat", down);
  testenv::WriteFile(m_hands->Folder(2) + "/up.dat", up);
  m_hands->Start(1, {"--once", "--mode", "#", "--name", "down.dat", "--drop-after", "1000"});
  m_hands->Start(2, {"--once", "--mode", "%", "--name", "up.dat"});
  m_hands->Start(3, {"--once", "--mode", "#", "--name", "down.dat"});

  const testenv::ProcessResult r = testenv::RunZorvan(Args(3, {}));

  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(EndsWith(RowOf(r.err, "COM1"), u8"  设备断开")) << r.err;
  EXPECT_TRUE(EndsWith(RowOf(r.err, "COM2"), u8"  成功")) << r.err;
  EXPECT_TRUE(EndsWith(RowOf(r.err, "COM3"), u8"  成功")) << r.err;
  EXPECT_TRUE(testenv::ReadFile(m_dir + "/up.dat") == up);
  EXPECT_TRUE(testenv::ReadFile(m_hands->Folder(3) + "/down.dat") == down);
  EXPECT_TRUE(m_hands->sims[1]->WaitExit(kBoundMs));
  EXPECT_TRUE(m_hands->sims[2]->WaitExit(kBoundMs));
  EXPECT_EQ(m_hands->sims[2]->exit_status(), 0);

  // Standard output is the stations' transcripts, each line with its port;
  // on a pipe no progress line is drawn.
  const std::vector<std::string> lines = Lines(r.out);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind("COM1: ", 0) == 0 || line.rfind("COM2: ", 0) == 0 ||
                line.rfind("COM3: ", 0) == 0)
        << line;
  }
  for (const char* expected : {"COM1: down.dat", "COM2: up.dat", u8"COM2: 数据文件上传成功",
                               "COM3: down.dat", u8"COM3: 数据文件下载成功"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << r.out;
  }
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("\033["), std::string::npos) << r.err;
}

TEST_F(StationsTest, ASignalToTheParentEndsEveryStationCleanly) {
  const std::string old = "the file as it was before\n";
  testenv::WriteFile(m_dir + "/up1.dat", old);
  for (int n = 1; n <= 3; ++n) {
    const std::string name = "up" + std::to_string(n) + ".dat";
    testenv::WriteFile(m_hands->Folder(n) + "/" + name, testenv::Pattern(100000, 7 + n));
    m_hands->Start(n, {"--mode", "%", "--name", name, "--upload-mode", "overwrite", "--line-rate"});
  }
  testenv::ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start(Args(3, {"--events"})));
  // Every station is receiving (about 9 s each at line rate).
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(zorvan.WaitFor("\"phase\":\"receiving\",\"procedure\":\"data upload\",\"port\":\"" +
                               ComName(n) + "\""))
        << zorvan.out() << zorvan.err();
  }
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();

  EXPECT_EQ(testenv::EventSchemaFaults(zorvan.out(), true), "") << zorvan.out();
  for (int n = 1; n <= 3; ++n) {
    const std::string end = EndOf(zorvan.out(), ComName(n));
    EXPECT_NE(end.find("\"outcome\":\"interrupted\""), std::string::npos) << end;
    EXPECT_NE(end.find("\"signal\":2"), std::string::npos) << end;
    EXPECT_TRUE(EndsWith(RowOf(zorvan.err(), ComName(n)), u8"  中断")) << zorvan.err();
    ExpectPortFree(testenv::Handhelds::ComLink(n));
  }
  EXPECT_EQ(testenv::ReadFile(m_dir + "/up1.dat"), old);
  EXPECT_FALSE(fs::exists(m_dir + "/up2.dat"));
  EXPECT_FALSE(fs::exists(m_dir + "/up3.dat"));
  EXPECT_TRUE(HiddenFiles(m_dir).empty());
}

TEST_F(StationsTest, OnATerminalEachStationHasAProgressLineRedrawnInPlace) {
  testenv::WriteFile(m_dir + "/down.dat", testenv::Pattern(6000, 8));
  testenv::WriteFile(m_hands->Folder(2) + "/up.dat", testenv::Pattern(6000, 9));
  m_hands->Start(1, {"--once", "--mode", "#", "--name", "down.dat", "--line-rate"});
  m_hands->Start(2, {"--once", "--mode", "%", "--name", "up.dat", "--line-rate"});
  testpty::Pty terminal;
  ASSERT_TRUE(terminal.Ok());

  // Standard error on the terminal, standard output in a file.
  std::string command = ZORVAN_BINARY;
  for (const std::string& arg : Args(2, {})) command += " '" + arg + "'";
  command += " > " + m_dir + "/out.txt 2> " + terminal.SlavePath();
  std::atomic<int> status{-1};
  std::thread run([&] { status = std::system(command.c_str()); });
  std::string screen;
  while (status < 0) screen += terminal.ReceiveSome(65536, 100);
  run.join();
  screen += terminal.ReceiveAvailable();

  EXPECT_EQ(WEXITSTATUS(status.load()), 0) << screen;
  // Both stations' lines are drawn, then drawn over in place (two lines up),
  // with a bar as they count.
  EXPECT_NE(screen.find(u8"\rCOM1  发送       ["), std::string::npos) << screen;
  EXPECT_NE(screen.find(u8"\rCOM2  接收       ["), std::string::npos) << screen;
  EXPECT_NE(screen.find("\033[2A\rCOM1  "), std::string::npos) << screen;
  // At the end they are erased, and the table follows.
  const size_t table = screen.find(u8"串口  设备");
  ASSERT_NE(table, std::string::npos) << screen;
  EXPECT_EQ(screen.rfind("\033[2A\r\033[J", table) + 8, table) << screen;
  EXPECT_EQ(testenv::ReadFile(m_dir + "/out.txt").rfind("COM", 0), 0u);
}

// The end events of port's station, in order.
std::vector<std::string> EndsOf(const std::string& stream, const std::string& port) {
  std::vector<std::string> ends;
  for (const std::string& line : Lines(stream)) {
    if (line.rfind("{\"event\":\"end\"", 0) == 0 &&
        line.find("\"port\":\"" + port + "\"") != std::string::npos) {
      ends.push_back(line);
    }
  }
  return ends;
}

TEST_F(StationsTest, ServingStationsRunAgainForEachHandheldThatComesBack) {
  // Each handheld is taken away after its exchange and comes back 2 s
  // later, twice; the stations probe every 600 ms meanwhile (more than a
  // probe and its answer grace take, so that the pause shows).
  constexpr int kAwayMs = 2000;
  constexpr int kIntervalMs = 600;
  constexpr size_t kVisits = 3;
  const std::string down = testenv::Pattern(3000, 10);
  const std::string up = testenv::Pattern(4000, 11);
  testenv::WriteFile(m_dir + "/down.dat", down);
  testenv::WriteFile(m_hands->Folder(2) + "/up.dat", up);
  const std::string away = std::to_string(kAwayMs);
  m_hands->Start(1, {"--mode", "#", "--name", "down.dat", "--away", away});
  m_hands->Start(2, {"--mode", "%", "--name", "up.dat", "--away", away});
  const size_t recordsBefore = testenv::Records().size();

  testenv::ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start(
      Args(2, {"--events", "--serve", "--probe-interval", std::to_string(kIntervalMs)})));
  ASSERT_TRUE(zorvan.WaitUntil([&]() {
    return EndsOf(zorvan.out(), "COM1").size() == kVisits &&
           EndsOf(zorvan.out(), "COM2").size() == kVisits;
  })) << zorvan.out()
      << zorvan.err();
  // Both wait again, the handhelds being away.
  for (int n = 1; n <= 2; ++n) {
    ASSERT_TRUE(zorvan.WaitUntil([&]() {
      const std::vector<std::string> lines = Lines(zorvan.out());
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->find("\"port\":\"" + ComName(n) + "\"") == std::string::npos) continue;
        return it->rfind("{\"event\":\"wait\"", 0) == 0;
      }
      return false;
    }));
  }
  // And each has been probed at least four times while away.
  const auto probedAway = [&](int n) {
    size_t probes = 0;
    for (const sim::LogEntry& e : m_hands->sims[n - 1]->LogEntries()) {
      probes += e.kind == '#' && e.text.rfind("away: ", 0) == 0;
    }
    return probes;
  };
  ASSERT_TRUE(zorvan.WaitUntil([&]() { return probedAway(1) >= 4 && probedAway(2) >= 4; }));
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();

  EXPECT_EQ(testenv::EventSchemaFaults(zorvan.out(), true, true), "") << zorvan.out();
  for (int n = 1; n <= 2; ++n) {
    const std::vector<std::string> ends = EndsOf(zorvan.out(), ComName(n));
    ASSERT_EQ(ends.size(), kVisits + 1) << zorvan.out();
    for (size_t i = 0; i < kVisits; ++i) {
      EXPECT_NE(ends[i].find("\"outcome\":\"succeeded\""), std::string::npos) << ends[i];
    }
    EXPECT_NE(ends.back().find(u8"(等待手持机时)"), std::string::npos) << ends.back();
    // Three done, none failed or interrupted; the device kept; the last
    // exchange succeeded, with no image; the wait was interrupted.
    EXPECT_EQ(Words(RowOf(zorvan.err(), ComName(n))),
              (std::vector<std::string>{ComName(n), testenv::Handhelds::ComLink(n), "3", "0", "0",
                                        u8"成功", "-", "-", u8"中断"}))
        << zorvan.err();
    ExpectPortFree(testenv::Handhelds::ComLink(n));
  }
  EXPECT_TRUE(testenv::ReadFile(m_hands->Folder(1) + "/down.dat") == down);
  EXPECT_TRUE(testenv::ReadFile(m_dir + "/up.dat") == up);

  // The handhelds were probed while away: a lone carriage return each time,
  // never sooner than the interval after the last.
  for (int n = 1; n <= 2; ++n) {
    std::vector<std::int64_t> lost;
    sim::Bytes read;  // the last bytes read from the PC
    for (const sim::LogEntry& e : m_hands->sims[n - 1]->LogEntries()) {
      if (e.kind == '<') read = e.bytes;
      if (e.kind != '#' || e.text.rfind("away: ", 0) != 0) continue;
      EXPECT_EQ(read, sim::Bytes{'\r'}) << ComName(n) << " " << e.text;
      lost.push_back(e.us);
    }
    ASSERT_GE(lost.size(), 4u) << ComName(n);
    for (size_t i = 1; i < lost.size(); ++i) {
      // Two probes of one absence: at least the interval apart.
      if (lost[i] - lost[i - 1] < kAwayMs * 1000) {
        EXPECT_GE(lost[i] - lost[i - 1], kIntervalMs * 1000) << ComName(n) << " probe " << i;
      }
    }
    EXPECT_EQ(m_hands->sims[n - 1]->Stop(), 0) << m_hands->sims[n - 1]->stderr_text();
  }
  // The looks that found no handheld are no exchanges: the records are the
  // six exchanges and nothing else.
  const std::vector<RunRecord> records = testenv::Records();
  ASSERT_EQ(records.size() - recordsBefore, 2 * kVisits);
  for (size_t i = recordsBefore; i < records.size(); ++i) {
    EXPECT_EQ(records[i].outcome, "succeeded") << records[i].text;
  }
}

// ---- The exit status ----------------------------------------------------------

struct StatusCase {
  const char* name;
  std::vector<int> statuses;
  int signo;
  int expected;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StationsStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StationsStatus, FollowsTheRule) {
  EXPECT_EQ(StationsExitStatus(GetParam().statuses, GetParam().signo), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, StationsStatus,
    ::testing::Values(StatusCase{"all_succeeded", {0, 0, 0}, 0, kExitSuccess},
                      StatusCase{"one_failed", {0, 1, 0}, 0, kExitFailure},
                      StatusCase{"all_without_answer", {4, 4}, 0, kExitNoAnswer},
                      StatusCase{"all_ports_failed", {3, 3, 3}, 0, kExitPort},
                      StatusCase{"mixed_failures", {3, 4}, 0, kExitFailure},
                      StatusCase{"mixed_with_success", {0, 4}, 0, kExitFailure},
                      StatusCase{"interrupted", {130, 0}, SIGINT, 130},
                      StatusCase{"terminated_after_all_ended", {0, 0}, SIGTERM, 143}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(StationsCommand, PortsThatDoNotOpenEndWithThePortStatus) {
  const testenv::ProcessResult r =
      testenv::RunZorvan({"--start", "--port", "/nonexistent/a", "--port", "/nonexistent/b"});
  EXPECT_EQ(r.status, kExitPort) << r.out << r.err;
  EXPECT_TRUE(EndsWith(RowOf(r.err, "/nonexistent/a"), u8"  串口失败")) << r.err;
  EXPECT_TRUE(EndsWith(RowOf(r.err, "/nonexistent/b"), u8"  串口失败")) << r.err;
}

TEST(StationsCommand, APortGivenTwiceOrALineLogIsBadUsage) {
  EXPECT_EQ(testenv::RunZorvan({"--start", "--port", "COM1", "--port", "com1"}).status, kExitUsage);
  EXPECT_EQ(testenv::RunZorvan({"--start", "--port", "COM1", "--port", "COM2", "--line-log",
                                testenv::MakeTempDir("log") + "/line.log"})
                .status,
            kExitUsage);
}

TEST(StationsCommand, ServingOptionsOutOfPlaceAreBadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--start", "--port", "COM1", "--probe-interval", "500"},  // without --serve
      {"--start", "--serve", "--port", "COM1", "--probe-interval", "99"},
      {"--start", "--serve", "--port", "COM1", "--probe-interval", "60001"},
      {"--start", "--serve", "--port", "COM1", "--probe-interval", "1s"},
      {"--start", "--serve", "--port", "COM1", "--line-log", "/tmp/x"},
      {"--serve", "--port", "COM1"},  // without --start
  };
  for (const auto& args : cases) {
    const testenv::ProcessResult r = testenv::RunZorvan(args);
    EXPECT_EQ(r.status, kExitUsage) << args[args.size() - 2] << " " << args.back() << r.err;
  }
}

}  // namespace
