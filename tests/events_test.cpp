// zorvan --start --events: every event of a run of each procedure, a
// failure, a handheld that does not answer, a port that does not open, a
// lost device and an interrupted run is valid against the published schema,
// and the end event carries the outcome and the exit status the run ends
// with.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/events_check.h"
#include "tests/support/headless_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using testenv::SimProcess;

constexpr int kBoundMs = 60000;

// The last line of the stream: the end event.
std::string EndEvent(const std::string& stream) {
  std::string text = stream;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

struct EventCase {
  const char* name;
  std::vector<std::string> simArgs;  // empty: no handheld at all
  std::vector<std::string> zorvanArgs;
  int status;
  const char* outcome;  // as the end event spells it
};

class Events : public ::testing::TestWithParam<EventCase> {};

TEST_P(Events, EveryEventIsValidAndTheEndTellsTheOutcome) {
  const EventCase& c = GetParam();
  const std::string dir = testenv::MakeTempDir("run");
  const std::string hand = dir + "/hand";
  fs::create_directories(hand);
  testenv::WriteFile(dir + "/fw.bin", testenv::Pattern(20000, 1));
  testenv::WriteFile(dir + "/fw.nm", "0003f0c8 T _start\n");
  testenv::WriteFile(dir + "/down.dat", testenv::Pattern(3000, 2));
  testenv::WriteFile(hand + "/up.dat", testenv::Pattern(3000, 3));

  SimProcess sim;
  if (!c.simArgs.empty()) {
    std::vector<std::string> args = {"--once", "--folder", hand};
    args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
    ASSERT_TRUE(sim.Start(args)) << sim.stderr_text();
  }
  std::vector<std::string> args = {"--start", "--events", "--quiet", "--data-dir", dir,
                                   "--file", dir + "/fw.bin"};
  args.insert(args.end(), c.zorvanArgs.begin(), c.zorvanArgs.end());
  const testenv::ProcessResult r = testenv::RunZorvan(args);

  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_EQ(testenv::EventSchemaFaults(r.out), "") << r.out;
  const std::string end = EndEvent(r.out);
  EXPECT_NE(end.find(std::string("\"outcome\":\"") + c.outcome + "\""), std::string::npos) << end;
  EXPECT_NE(end.find("\"exit\":" + std::to_string(c.status) + ","), std::string::npos) << end;
  if (sim.running()) EXPECT_TRUE(sim.WaitExit(kBoundMs));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Events,
    ::testing::Values(
        EventCase{"code", {"--mode", "$"}, {"--port", "COM1"}, 0, "succeeded"},
        EventCase{"download", {"--mode", "#", "--name", "down.dat"}, {"--port", "COM1"}, 0,
                  "succeeded"},
        EventCase{"upload", {"--mode", "%", "--name", "up.dat"}, {"--port", "COM1"}, 0,
                  "succeeded"},
        EventCase{"failure",
                  {"--mode", "#", "--name", "down.dat", "--fail", "ack@1=14"},
                  {"--port", "COM1"},
                  1,
                  "failed"},
        EventCase{"no_answer", {"--silent"}, {"--port", "COM1", "--grace", "0"}, 4, "no-answer"},
        EventCase{"port", {}, {"--port", "/nonexistent/tty"}, 3, "port-failed"},
        EventCase{"lost",
                  {"--mode", "#", "--name", "down.dat", "--drop-after", "100"},
                  {"--port", "COM1"},
                  3,
                  "device-lost"}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

// Interrupted: the stream still closes with its end event.
TEST(EventsInterrupted, TheStreamEndsWithTheInterruption) {
  const std::string dir = testenv::MakeTempDir("int");
  const std::string hand = dir + "/hand";
  fs::create_directories(hand);
  testenv::WriteFile(hand + "/up.dat", testenv::Pattern(100000, 4));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "%", "--folder", hand, "--name", "up.dat", "--line-rate"}))
      << sim.stderr_text();
  testenv::ZorvanChild zorvan;
  ASSERT_TRUE(zorvan.Start({"--start", "--events", "--port", "COM1", "--data-dir", dir}));
  ASSERT_TRUE(zorvan.WaitFor("\"event\":\"progress\"")) << zorvan.out() << zorvan.err();
  zorvan.Signal(SIGINT);
  EXPECT_EQ(zorvan.Wait(), 130) << zorvan.err();
  EXPECT_EQ(testenv::EventSchemaFaults(zorvan.out()), "") << zorvan.out();
  const std::string end = EndEvent(zorvan.out());
  EXPECT_NE(end.find("\"outcome\":\"interrupted\""), std::string::npos) << end;
  EXPECT_NE(end.find("\"signal\":2"), std::string::npos) << end;
}

}  // namespace
