// One exchange: from the probe to its outcome. The session owns the
// procedure of the exchange, hands it the PC's bytes while it runs, sends
// its answers through the failure plan and keeps the outcome and the
// outcome the handheld expects.
//
// States: running (the procedure gets every byte), silent (bytes are
// swallowed: --silent-after, or --hangup until the line is closed), awaiting close (the handheld
// regards the exchange as over and waits for the PC to go away; any byte is a fault), ended.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sim/byte_log.h"
#include "sim/bytes.h"
#include "sim/fault_table.h"
#include "sim/flash_model.h"
#include "sim/options.h"
#include "sim/outcome.h"
#include "sim/procedure.h"
#include "sim/transmitter.h"

namespace sim {

// What a session works with; all of it outlives the session.
struct SessionContext {
  const Options& options;
  FlashModel& flash;
  ByteLog& log;
  Transmitter& tx;
};

class Session {
 public:
  Session(int number, const SessionContext& context);
  ~Session();

  // --- Used by the handheld's loop.

  // A byte from the PC. False when the exchange has ended and the byte
  // belongs to nobody.
  bool Feed(std::uint8_t b);
  void OnHangup();
  // The PC sent nothing for the quiet limit.
  void OnQuiet();
  void Interrupt();
  // The handheld drops the line (--drop-after).
  void Drop();
  // An injected failure of the probe: the PC must give up.
  void ExpectProbeFailure(const std::string& what);

  // The handheld is to close the line once what it has queued is out
  // (--hangup).
  bool hangup_due() const { return hangup_due_; }
  // The hang-up cut an answer off after part of it: the PC should have a
  // moment to take that part before the line goes.
  bool hangup_after_part() const { return hangup_after_part_; }

  int number() const { return number_; }
  bool ended() const { return state_ == State::kEnded; }
  Outcome outcome() const { return outcome_; }
  OutcomeSet expected() const;
  bool as_expected() const { return ended() && Contains(expected(), outcome_); }
  const std::string& reason() const { return reason_; }

  // --- Used by the procedures.

  // Sends the normal answer of this occurrence of step, or what the failure
  // plan puts in its place. True when the normal answer went out; the
  // procedure then goes on as the handheld would. After a failure the
  // procedure should not change lasting state (files, flash).
  bool Reply(Step step, int index, bool last, const Bytes& normal);
  // True when the plan hangs up at this occurrence of step: the handheld
  // then takes no more bytes and closes the line (hangup_due()). Reply
  // asks this first; steps without an answer ask it themselves.
  bool HangsUp(Step step, int index, bool last);
  // Sends bytes that no failure replaces.
  void Send(const Bytes& bytes);
  // The next n bytes from the PC are fill that the handheld discards.
  void Tolerate(std::size_t n) { tolerate_ = n; }
  // The exchange ends now.
  void End(Outcome outcome, const std::string& reason);
  // The PC did what the handheld did not expect.
  void Fault(const std::string& reason) { End(Outcome::kProtocolError, reason); }
  // The handheld has refused the PC (for instance a too long file); the PC
  // is expected to end the exchange as expect says.
  void Refuse(const std::string& reason, OutcomeSet expect);
  // A line in the log.
  void Note(const std::string& text);

  const Options& options() const { return context_.options; }
  FlashModel& flash() { return context_.flash; }

 private:
  enum class State { kRunning, kSilent, kAwaitClose, kEnded };
  void InjectedFailure(OutcomeSet expect);

  int number_;
  SessionContext context_;
  std::unique_ptr<Procedure> procedure_;
  State state_ = State::kRunning;
  std::size_t tolerate_ = 0;
  Outcome outcome_ = Outcome::kInterrupted;
  std::string reason_;
  // What this exchange's first failure lets the handheld expect of the PC.
  bool failed_ = false;
  OutcomeSet expected_ = Only(Outcome::kCompleted);
  std::string await_reason_;
  bool hangup_due_ = false;
  bool hangup_after_part_ = false;
};

}  // namespace sim
