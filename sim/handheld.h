// The simulated handheld: one loop, driven by the bytes that arrive on the
// pty master and by the moments at which queued answers fall due. While
// idle it waits for the probe; each probe starts an exchange (a Session
// running the procedure of the mode), which ends with an outcome. The PC
// closing the port shows as a hang-up on the master and ends an exchange
// that is still open. With an adapter (--adapter-latency) what the PC
// writes is held until its USB frame before the handheld takes it.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/byte_log.h"
#include "sim/flash_model.h"
#include "sim/options.h"
#include "sim/pty_line.h"
#include "sim/session.h"
#include "sim/transmitter.h"
#include "sim/usb_adapter.h"

namespace sim {

enum ExitStatus {
  kExitAsExpected = 0,
  kExitNotAsExpected = 1,
  kExitUsage = 2,
  kExitSetupFailed = 3,
};

class Handheld {
 public:
  explicit Handheld(const Options& options);

  // Sets up the line and plays the handheld until SIGTERM, SIGINT or SIGHUP
  // (or, with --once, until the first exchange is over and the PC has let
  // go of the port). Returns the exit status.
  int Run();

 private:
  bool SetUp();
  bool SetUpLine();
  void Loop();
  void ReadAvailable();
  // Hands the pieces whose frame has come (all of them when all is true)
  // to the handheld.
  void DeliverHeld(bool all);
  void OnChunk(const std::uint8_t* data, std::size_t n, std::int64_t now);
  void FeedSession(const std::uint8_t* data, std::size_t n);
  void StartExchange(std::int64_t now);
  void FinishExchange();
  void OnHangup();
  // --away: true while the handheld is out of its cradle; notes its return.
  bool Away(std::int64_t now);
  // Closes the line when the exchange hangs up (--hangup) and what it sent
  // before has gone out; true when it did.
  bool HangUpIfDue();
  void DropLine();
  void Shutdown();
  void SaveFlash();
  void Report(const std::string& text);

  const Options& options_;
  PtyLine line_;
  Transmitter tx_;
  bool adapter_;         // an adapter sits between the handheld and the PC
  InboundHold inbound_;  // with the adapter: what the PC wrote, not yet taken
  ByteLog log_;
  FlashModel flash_;
  std::unique_ptr<Session> session_;
  bool connected_ = false;
  int line_generation_ = 0;  // counts the ptys opened
  bool setup_failed_ = false;
  std::int64_t last_activity_us_ = 0;
  std::int64_t exchange_bytes_ = 0;  // bytes fed to the current exchange
  int exchanges_ = 0;
  int mismatches_ = 0;
  bool finished_ = false;  // --once: the exchange is over
  std::int64_t finished_at_us_ = 0;
  std::int64_t hangup_at_us_ = 0;   // when a hang-up after a part falls due; 0: none
  std::int64_t away_until_us_ = 0;  // --away: out of the cradle until then; 0: here
};

}  // namespace sim
