// Runs the real handheld-sim program (HANDHELD_SIM_BINARY) for a test: the
// simulated handheld on a pseudo-terminal, linked where the program looks
// for COM1 unless told otherwise.
//
//   SimProcess sim;
//   ASSERT_TRUE(sim.Start({"--mode", "#", "--folder", dir, "--name", "a.txt"}));
//   ... run the program against COM1 ...
//   EXPECT_EQ(sim.Stop(), 0);            // 0: every exchange as expected
//   auto bytes = sim.Received();         // what the PC sent, with times
//
// Start adds --link, --log and --flash (files in a fresh folder of the
// test's temporary root); do not pass them. Stop (or the destructor) sends
// SIGTERM and collects the exit status and standard error. For --once runs,
// WaitExit waits for the program to end by itself. Exit statuses are those
// of handheld-sim --help: 0 as expected, 1 not, 2 bad options, 3 no line.
//
// To run against a USB serial adapter instead of a bare pty, call
// UseAdapter(latency_ms) before Start: Start then adds --adapter-latency.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/byte_log.h"
#include "sim/bytes.h"

namespace testenv {

// One byte of the line with the time (simulator microseconds) of the read
// or write that carried it.
struct TimedByte {
  std::int64_t us;
  std::uint8_t byte;
};

class SimProcess {
 public:
  // Bound for the program to come up, and to end once told, in ms.
  static constexpr int kStartBoundMs = 10000;
  static constexpr int kStopBoundMs = 10000;

  SimProcess();
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // <XDG_CONFIG_HOME>/zorvan/dosdevices/com1, where the program finds COM1.
  static std::string DefaultLink();

  // Starts the program with args and waits until the link exists. An
  // existing file at link is removed first. False (see stderr_text()) when
  // the program ended or the link did not appear within kStartBoundMs.
  bool Start(const std::vector<std::string>& args, const std::string& link = DefaultLink());

  // Later starts play a USB serial adapter with this latency timer, ms
  // (handheld-sim --adapter-latency); kNoAdapter (the default): none.
  static constexpr int kNoAdapter = -1;
  void UseAdapter(int latency_ms) { adapter_latency_ms_ = latency_ms; }

  // SIGTERM, then waits for the end; returns the exit status (128 + signal
  // number when killed; -1 when not started).
  int Stop();
  // Waits up to bound_ms for the program to end by itself (--once); true
  // when it did. exit_status() then holds its status.
  bool WaitExit(int bound_ms = kStopBoundMs);

  bool running() const { return pid_ > 0; }
  int exit_status() const { return status_; }
  // Standard error of the program (complete once it has ended).
  std::string stderr_text() const;

  const std::string& link_path() const { return link_; }
  const std::string& log_path() const { return log_; }
  const std::string& flash_path() const { return flash_; }
  // A fresh folder for this run (holds the log, the flash and std streams).
  const std::string& dir() const { return dir_; }

  // The log as written so far, parsed.
  std::vector<sim::LogEntry> LogEntries() const;
  // Every byte received from the PC (or sent to it), in order.
  std::vector<TimedByte> Received() const;
  std::vector<TimedByte> Sent() const;
  // The same bytes without their times.
  static sim::Bytes BytesOf(const std::vector<TimedByte>& timed);
  // Every byte received from the PC as one string, read once the program
  // has ended by itself (--once; WaitExit with bound_ms): until then the
  // PC's last bytes may still be on their way.
  std::string ReceivedWhenEnded(int bound_ms);

  // The flash file as last written (empty before the first write).
  sim::Bytes Flash() const;

 private:
  std::vector<TimedByte> Flatten(char kind) const;
  void Reap(int wait_status);

  pid_t pid_ = -1;
  int status_ = -1;
  int adapter_latency_ms_ = kNoAdapter;
  std::string dir_;
  std::string link_;
  std::string log_;
  std::string flash_;
  std::string stderr_path_;
};

// Simulated handhelds on COM1, COM2, ... at once, each with a folder of its
// own below dir (dir/handN, made on first use).
class Handhelds {
 public:
  explicit Handhelds(std::string dir) : dir_(std::move(dir)) {}

  // <XDG_CONFIG_HOME>/zorvan/dosdevices/comN, where the program finds COMn.
  static std::string ComLink(int n);
  std::string Folder(int n) const;
  // Starts the handheld on COMn with args and --folder Folder(n); a test
  // failure when it does not come up.
  void Start(int n, std::vector<std::string> args);

  // The handhelds in the order they were started.
  std::vector<std::unique_ptr<SimProcess>> sims;

 private:
  std::string dir_;
};

}  // namespace testenv
