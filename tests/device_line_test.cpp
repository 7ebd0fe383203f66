// The real program against the simulated handheld on a device as it comes
// (the kernel's defaults for a new terminal, XON/XOFF on) and on one that an
// earlier program left with flow control, 9600 7O2, stripping, translation
// and echo: the program's set-up makes the line raw 8N1 without flow
// control, and every byte value crosses it both ways in each procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/byte_log.h"
#include "sim/bytes.h"
#include "sim/name_exchange.h"
#include "tests/support/headless_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

using testenv::SimProcess;

// Bound for the simulator to end after its one exchange, ms.
constexpr int kSimExitBoundMs = 60000;
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// What the handheld sees at the probe once the program has set the line.
const char kRawLineAtProbe[] = "line at probe: 115200 bit/s 8N1, vmin 1, vtime 0; on: none";

// count bytes cycling through every value from first on.
std::string EveryByteValue(std::size_t count, int first = 0) {
  std::string out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<char>((first + i) % 256);
  return out;
}

bool HoldsXonOrXoff(const sim::Bytes& bytes) {
  for (std::uint8_t b : bytes) {
    if (b == kXon || b == kXoff) return true;
  }
  return false;
}

// The check bytes of a unit on the line.
sim::Bytes CheckOf(const std::string& unit) {
  const sim::Bytes checked = sim::WithCheck(sim::ToBytes(unit));
  return sim::Bytes(checked.end() - 2, checked.end());
}

std::string EventText(const std::vector<sim::LogEntry>& log, const std::string& start) {
  for (const sim::LogEntry& e : log) {
    const std::size_t at = e.text.find(start);
    if (e.kind == '#' && at != std::string::npos) return e.text.substr(at);
  }
  return std::string();
}

struct Case {
  const char* label;
  char mode;
  std::string name;
  std::string content;
};

TEST(DeviceLine, EveryByteValueCrossesEachProcedureOnADeviceAsItComesOrLeftDirty) {
  const std::vector<Case> cases = {
      // The name's check holds 0x11: XON/XOFF would swallow it.
      {"data download, every byte value", '#', "f43.txt", EveryByteValue(3072)},
      {"data upload, every byte value", '%', "up.bin", EveryByteValue(3072, 0x80)},
      // The length's check holds 0x11.
      {"data upload of 29 bytes", '%', "f29.bin", EveryByteValue(29, 1)},
      {"firmware image holding every byte value", '$', "fw.bin", EveryByteValue(20480, 7)},
  };
  ASSERT_TRUE(HoldsXonOrXoff(CheckOf("f43.txt")));
  ASSERT_TRUE(HoldsXonOrXoff(CheckOf("00000029")));

  for (const char* state : {"new", "dirty"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", device left as " + state);
      const std::string handheld = testenv::MakeTempDir("handheld");
      const std::string data = testenv::MakeTempDir("data");
      std::vector<std::string> args = {"--start", "--port", "COM1", "--data-dir", data, "--quiet"};
      if (c.mode == '$') {
        testenv::WriteFile(handheld + "/fw.bin", c.content);
        testenv::WriteFile(handheld + "/fw.nm", "0003f0c8 T _start\n");
        args.insert(args.end(), {"--file", handheld + "/fw.bin"});
      } else if (c.mode == '#') {
        testenv::WriteFile(data + "/" + c.name, c.content);
      } else {
        testenv::WriteFile(handheld + "/" + c.name, c.content);
      }

      SimProcess sim;
      ASSERT_TRUE(sim.Start({"--mode", std::string(1, c.mode), "--once", "--folder", handheld,
                             "--name", c.name, "--device-left-as", state}))
          << sim.stderr_text();
      const testenv::ProcessResult r = testenv::RunZorvan(args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      ASSERT_TRUE(sim.WaitExit(kSimExitBoundMs));
      EXPECT_EQ(sim.exit_status(), 0) << sim.stderr_text();

      const std::vector<sim::LogEntry> log = sim.LogEntries();
      const std::string left = EventText(log, "device left as");
      for (const char* bit : {" ixon", " icrnl", " icanon", " echo"}) {
        EXPECT_NE(left.find(bit), std::string::npos) << left;
      }
      if (std::string(state) == "dirty") {
        for (const char* bit : {"9600 bit/s", " crtscts", " ixoff", " istrip", " parmrk"}) {
          EXPECT_NE(left.find(bit), std::string::npos) << left;
        }
      }
      EXPECT_EQ(EventText(log, "line at probe"), kRawLineAtProbe);

      // Compared whole; a difference shows as the sizes.
      if (c.mode == '$') {
        const sim::Bytes flash = sim.Flash();
        EXPECT_NE(std::string(flash.begin(), flash.end()).find(c.content), std::string::npos);
      } else {
        const std::string stored =
            testenv::ReadFile((c.mode == '#' ? handheld : data) + "/" + c.name);
        EXPECT_TRUE(stored == c.content) << stored.size() << " bytes of " << c.content.size();
      }
    }
  }
}

}  // namespace
