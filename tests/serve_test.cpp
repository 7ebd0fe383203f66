// Serving stations interrupted at each point of their round (while they
// wait, while they probe, in the middle of an exchange, just after one
// ended), one port and several: every exchange is counted exactly once by
// its own outcome, in the summary, the events and the history alike, and
// an end event's exit status and signal agree. Single-port serving shows
// its counts while it waits on a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial.h"
#include "tests/support/events_check.h"
#include "tests/support/headless_run.h"
#include "tests/support/port_check.h"
#include "tests/support/pty.h"
#include "tests/support/sim_process.h"
#include "tests/support/records_check.h"
#include "tests/support/test_env.h"

namespace {

using testenv::ExpectPortFree;

using Json = nlohmann::ordered_json;
using testenv::ZorvanChild;

constexpr int kBoundMs = 60000;
// A handheld taken away after its exchange for longer than any test runs.
constexpr char kAwayForGood[] = "600000";
// Answer grace and probe interval of every station here, ms.
constexpr char kGrace[] = "250";
constexpr char kInterval[] = "200";

std::string ComName(int n) { return "COM" + std::to_string(n); }

// A record and the end event of its exchange tell the same: its run id and
// its outcome.
void ExpectSameExchange(const RunRecord& record, const nlohmann::ordered_json& end) {
  EXPECT_EQ(record.runId, end.value("run_id", "")) << end.dump();
  EXPECT_EQ(record.outcome, end.value("outcome", "")) << end.dump();
}

// "zorvan: 共服务 ..." (served ...) on standard error, or "" when it is
// not there.
std::string ServedLine(const std::string& err) {
  for (const std::string& line : testenv::Lines(err)) {
    if (line.rfind(u8"zorvan: 共服务 ", 0) == 0) return line;
  }
  return "";
}

// The end events of a station that closed an exchange (those after a
// start), and the last end of all.
struct Ends {
  std::vector<Json> exchanges;
  Json last;
};
Ends EndsOf(const std::string& stream, const std::string& port = "") {
  Ends ends;
  bool open = false;
  for (const std::string& line : testenv::Lines(stream)) {
    const Json event = Json::parse(line, nullptr, false);
    if (!event.is_object() || (!port.empty() && event.value("port", "") != port)) continue;
    const std::string kind = event.value("event", "");
    if (kind == "start") open = true;
    if (kind != "end") continue;
    if (open) ends.exchanges.push_back(event);
    open = false;
    ends.last = event;
  }
  return ends;
}

std::vector<std::string> OutcomesOf(const std::vector<Json>& ends) {
  std::vector<std::string> outcomes;
  for (const Json& end : ends) outcomes.push_back(end.value("outcome", ""));
  return outcomes;
}

// The line the counts are told in at the end, as the station counts them.
std::string Served(int done, int failed, int interrupted) {
  const int all = done + failed + interrupted;
  std::string line = u8"zorvan: 共服务 " + std::to_string(all) + u8" 台手持机: 完成 " +
                     std::to_string(done) + u8", 失败 " + std::to_string(failed);
  if (interrupted > 0) line += u8", 中断 " + std::to_string(interrupted);
  return line;
}

// How many probes a silent handheld has had: every byte it read is one.
size_t ProbesOf(const testenv::SimProcess& sim) { return sim.Received().size(); }

// A data folder with a file to send and a handheld per port.
class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = testenv::MakeTempDir("serve");
    m_hands = std::make_unique<testenv::Handhelds>(m_dir);
    testenv::WriteFile(m_dir + "/small.dat", testenv::Pattern(2000, 31));
    testenv::WriteFile(m_dir + "/large.dat", testenv::Pattern(40000, 32));
    testenv::WriteFile(m_dir + "/bad.dat", testenv::Pattern(2000, 33));
  }

  // Serving the ports COM1..COMn (or, not serving, one exchange each) with
  // events or without.
  std::vector<std::string> Args(int stations, bool serve = true, bool events = true) const {
    std::vector<std::string> args = {"--start", "--data-dir", m_dir, "--grace", kGrace};
    if (serve) args.insert(args.end(), {"--serve", "--probe-interval", kInterval});
    if (events) args.push_back("--events");
    for (int n = 1; n <= stations; ++n) args.insert(args.end(), {"--port", ComName(n)});
    return args;
  }

  std::string m_dir;
  std::unique_ptr<testenv::Handhelds> m_hands;
};

// ---- One port, each point of the round ---------------------------------

struct InterruptCase {
  const char* name;
  std::vector<std::string> handheld;  // handheld-sim options for COM1
  // Returns once the station has reached the point to interrupt it at.
  std::function<bool(ZorvanChild&, const testenv::SimProcess&)> reach;
  std::vector<std::string> exchanges;  // the outcomes of the exchanges it then has ended
  int done, failed, interrupted;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

bool EndSeen(ZorvanChild& z) {
  return z.WaitUntil([&z]() { return !EndsOf(z.out()).exchanges.empty(); });
}

const InterruptCase kInterruptCases[] = {
    {"while_waiting",
     {"--silent"},
     [](ZorvanChild& z, const testenv::SimProcess& sim) {
       // Some looks have gone unanswered; the signal comes in a pause or a
       // look, either way no exchange.
       return z.WaitFor("{\"event\":\"wait\"") &&
              z.WaitUntil([&sim]() { return ProbesOf(sim) >= 3; }, kBoundMs);
     },
     {},
     0,
     0,
     0},
    {"while_probing",
     {"--silent"},
     [](ZorvanChild& z, const testenv::SimProcess& sim) {
       // The second probe has just reached the handheld: the station is in
       // the probe's answer window.
       return z.WaitFor("{\"event\":\"wait\"") &&
              z.WaitUntil([&sim]() { return ProbesOf(sim) >= 2; }, kBoundMs);
     },
     {},
     0,
     0,
     0},
    {"mid_exchange",
     {"--mode", "#", "--name", "large.dat", "--line-rate"},
     [](ZorvanChild& z, const testenv::SimProcess&) {
       return z.WaitUntil([&z]() {
         const std::vector<Json> counted = testenv::Events(z.out(), "progress");
         return !counted.empty() && counted.back().value("done", 0) > 0;
       });
     },
     {"interrupted"},
     0,
     0,
     1},
    {"just_after_a_success",
     {"--mode", "#", "--name", "small.dat", "--away", kAwayForGood},
     [](ZorvanChild& z, const testenv::SimProcess&) { return EndSeen(z); },
     {"succeeded"},
     1,
     0,
     0},
    {"just_after_a_failure",
     {"--mode", "#", "--name", "bad.dat", "--fail", "ack@1=14", "--away", kAwayForGood},
     [](ZorvanChild& z, const testenv::SimProcess&) { return EndSeen(z); },
     {"failed"},
     0,
     1,
     0},
};

class ServeInterrupted : public ServeTest, public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(ServeInterrupted, CountsEachExchangeOnceByItsOutcome) {
  const InterruptCase& c = GetParam();
  m_hands->Start(1, c.handheld);
  const size_t recordsBefore = testenv::Records().size();

  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start(Args(1)));
  ASSERT_TRUE(c.reach(zorvan, *m_hands->sims[0])) << zorvan.out() << zorvan.err();
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();

  // A serving station's stream, every end's exit and signal agreeing.
  EXPECT_EQ(testenv::EventSchemaFaults(zorvan.out(), false, true), "") << zorvan.out();
  const Ends ends = EndsOf(zorvan.out());
  EXPECT_EQ(OutcomesOf(ends.exchanges), c.exchanges) << zorvan.out();
  // The station's last word is the signal, at the port it served.
  EXPECT_EQ(ends.last.value("outcome", ""), "interrupted") << ends.last.dump();
  EXPECT_EQ(ends.last.value("exit", 0), 130) << ends.last.dump();
  EXPECT_EQ(ends.last["signal"], 2) << ends.last.dump();
  EXPECT_EQ(ends.last["device"], testenv::Handhelds::ComLink(1)) << ends.last.dump();
  EXPECT_EQ(ServedLine(zorvan.err()), Served(c.done, c.failed, c.interrupted)) << zorvan.err();

  // The history has the exchanges and nothing else, each with the outcome
  // its end event gave.
  const std::vector<RunRecord> records = testenv::Records();
  ASSERT_EQ(records.size() - recordsBefore, c.exchanges.size());
  for (size_t i = 0; i < c.exchanges.size(); ++i) {
    ExpectSameExchange(records[recordsBefore + i], ends.exchanges[i]);
  }
  ExpectPortFree(testenv::Handhelds::ComLink(1));
}

INSTANTIATE_TEST_SUITE_P(Points, ServeInterrupted, ::testing::ValuesIn(kInterruptCases),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) {
                           return std::string(info.param.name);
                         });

// A signal that comes as an exchange ends: the exchange either ended first
// (and keeps its outcome and status) or was cut short (and is interrupted),
// never both and never neither. Tried a few times, with the signal sent the
// moment the outcome line appears, the closest a test can get to the end.
TEST_F(ServeTest, ASignalAtTheEndOfAnExchangeKeepsTheCountsTrue) {
  constexpr int kTries = 6;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    SCOPED_TRACE(attempt);
    testenv::Handhelds hands(m_dir + "/try" + std::to_string(attempt));
    hands.Start(1, {"--mode", "#", "--name", "small.dat", "--away", kAwayForGood});
    const size_t recordsBefore = testenv::Records().size();
    for (const bool serve : {true, false}) {
      SCOPED_TRACE(serve ? "serving" : "one exchange");
      if (!serve) {
        hands.sims.clear();
        hands.Start(1, {"--mode", "#", "--name", "small.dat", "--once"});
      }
      ZorvanChild zorvan;
      ASSERT_TRUE(zorvan.Start(Args(1, serve)));
      ASSERT_TRUE(zorvan.WaitFor(u8"数据文件下载成功")) << zorvan.out() << zorvan.err();
      zorvan.Signal(SIGINT);
      const int status = zorvan.Wait();

      EXPECT_EQ(testenv::EventSchemaFaults(zorvan.out(), false, serve), "") << zorvan.out();
      const Ends ends = EndsOf(zorvan.out());
      ASSERT_EQ(ends.exchanges.size(), 1u) << zorvan.out();
      const std::string outcome = ends.exchanges[0].value("outcome", "");
      EXPECT_TRUE(outcome == "succeeded" || outcome == "interrupted") << outcome;
      if (serve) {
        EXPECT_EQ(status, 130);
        EXPECT_EQ(ServedLine(zorvan.err()),
                  Served(outcome == "succeeded", 0, outcome == "interrupted"))
            << zorvan.err();
      } else {
        // One exchange ends with its own status, which its end event gives.
        EXPECT_EQ(status, ends.exchanges[0].value("exit", -1)) << zorvan.out();
      }
      const std::vector<RunRecord> records = testenv::Records();
      ASSERT_FALSE(records.empty());
      ExpectSameExchange(records.back(), ends.exchanges[0]);
    }
    EXPECT_EQ(testenv::Records().size() - recordsBefore, 2u);
  }
}

// ---- Several ports ------------------------------------------------------

TEST_F(ServeTest, SeveralStationsInterruptedEachAtItsOwnPointCountTrue) {
  // COM1 in the middle of an exchange, COM2 just after one, COM3 while it
  // waits for a handheld that never answers.
  m_hands->Start(1, {"--mode", "#", "--name", "large.dat", "--line-rate"});
  m_hands->Start(2, {"--mode", "#", "--name", "small.dat", "--away", kAwayForGood});
  m_hands->Start(3, {"--silent"});
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start(Args(3)));
  ASSERT_TRUE(zorvan.WaitUntil([&]() {
    const std::vector<Json> counted = testenv::Events(zorvan.out(), "progress", "COM1");
    return !counted.empty() && counted.back().value("done", 0) > 0 &&
           !EndsOf(zorvan.out(), "COM2").exchanges.empty() &&
           !testenv::Events(zorvan.out(), "wait", "COM3").empty();
  })) << zorvan.out()
      << zorvan.err();
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();

  EXPECT_EQ(testenv::EventSchemaFaults(zorvan.out(), true, true), "") << zorvan.out();
  // port, device, done, failed, interrupted, last exchange, image, size,
  // how the station ended.
  const std::vector<std::vector<std::string>> rows = {
      {"COM1", "1", "0", "0", "1", u8"中断"},
      {"COM2", "2", "1", "0", "0", u8"成功"},
      {"COM3", "3", "0", "0", "0", "-"},
  };
  for (const auto& expected : rows) {
    const int n = std::stoi(expected[1]);
    std::string row;
    for (const std::string& line : testenv::Lines(zorvan.err())) {
      if (line.rfind(expected[0] + "  ", 0) == 0) row = line;
    }
    std::istringstream in(row);
    std::vector<std::string> cells;
    for (std::string cell; in >> cell;) cells.push_back(cell);
    EXPECT_EQ(cells,
              (std::vector<std::string>{expected[0], testenv::Handhelds::ComLink(n), expected[2],
                                        expected[3], expected[4], expected[5], "-", "-", u8"中断"}))
        << zorvan.err();
    ExpectPortFree(testenv::Handhelds::ComLink(n));
  }
}

// ---- The waiting line on a terminal ------------------------------------

TEST_F(ServeTest, OnATerminalOnePortShowsItsCountsWhileItWaits) {
  m_hands->Start(1, {"--mode", "#", "--name", "small.dat", "--away", kAwayForGood});
  testpty::Pty terminal;
  ASSERT_TRUE(terminal.Ok());
  ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start(Args(1, true, false), terminal.SlavePath()));
  std::string screen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (screen.find(u8"等待手持机 (完成 1, 失败 0)") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    screen += terminal.ReceiveSome(65536, 100);
  }
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130);
  screen += terminal.ReceiveAvailable();

  // Waiting for the first, then for the next with the one done: each drawn
  // in the progress line's place.
  const size_t first = screen.find(u8"\r\033[K等待手持机 (完成 0, 失败 0)");
  const size_t next = screen.find(u8"\r\033[K等待手持机 (完成 1, 失败 0)");
  ASSERT_NE(first, std::string::npos) << screen;
  ASSERT_NE(next, std::string::npos) << screen;
  EXPECT_LT(first, next);
  EXPECT_NE(screen.find(u8"zorvan: 共服务 1 台手持机: 完成 1, 失败 0", next), std::string::npos)
      << screen;
}

}  // namespace
