/*
 * Runs one exchange as a small state machine between the PC's bytes and the procedure. Feed passes
 * bytes in, and the procedure answers through Reply, which consults the failure plan before
 * anything is queued. The first injected failure fixes the expected outcome, except that Drop
 * overrides it, and the first call to End fixes the actual one.
 */
#include "sim/session.h"

#include "sim/clock.h"

namespace sim {

// The procedure is made in the body, when the other members are initialised and *this can be
// handed out.
Session::Session(int number, const SessionContext& context) : number_(number), context_(context) {
  procedure_ = MakeProcedure(context.options.mode, *this);
}

Session::~Session() = default;

bool Session::Feed(std::uint8_t b) {
  if (state_ == State::kEnded) return false;
  // Fill is counted off before the state is looked at, so it is no fault even while awaiting the
  // close.
  if (tolerate_ > 0) {
    --tolerate_;
    return true;
  }
  switch (state_) {
    case State::kRunning:
      procedure_->OnByte(b);
      break;
    case State::kSilent:
      break;
    case State::kAwaitClose:
      Fault("the PC went on after " + await_reason_);
      break;
    case State::kEnded:
      return false;
  }
  return true;
}

void Session::OnHangup() {
  if (!ended()) End(Outcome::kStopped, "the PC closed the port");
}

void Session::OnQuiet() {
  if (!ended()) End(Outcome::kStopped, "the PC fell silent");
}

void Session::Interrupt() {
  if (!ended()) End(Outcome::kInterrupted, "the simulator was stopped");
}

void Session::Drop() {
  if (ended()) return;
  // Dropping the line is itself the injected failure, whatever came before.
  failed_ = true;
  expected_ = Only(Outcome::kDropped);
  End(Outcome::kDropped, "the handheld dropped the line");
}

void Session::ExpectProbeFailure(const std::string& what) {
  Note("probe answer: " + what);
  InjectedFailure(Only(Outcome::kStopped));
}

// A nonzero option replaces whatever the exchange worked out for itself.
OutcomeSet Session::expected() const {
  return context_.options.expect != 0 ? context_.options.expect : expected_;
}

bool Session::HangsUp(Step step, int index, bool last) {
  if (state_ != State::kRunning || !context_.options.faults.HangsUpAt(step, index, last)) {
    return false;
  }
  Note("hang-up at " + std::string(StepName(step)) + "@" +
       (last ? std::string("last") : std::to_string(index)));
  // Leaving the running state also makes later HangsUp and Reply calls return false, so the
  // hang-up is triggered once.
  state_ = State::kSilent;
  hangup_due_ = true;
  return true;
}

bool Session::Reply(Step step, int index, bool last, const Bytes& normal) {
  if (HangsUp(step, index, last)) {
    // A data block is cut off halfway, as by a cable pulled while it is on
    // its way; an answer is not begun at all.
    if (step == Step::kUploadBlock && normal.size() > 1) {
      // The half is rounded down: of 133 bytes, 66 are sent. A one-byte block is not sent at all.
      Send(Bytes(normal.begin(), normal.begin() + static_cast<long>(normal.size() / 2)));
      hangup_after_part_ = true;
    }
    return false;
  }
  if (state_ != State::kRunning) return false;
  const std::string where =
      std::string(StepName(step)) + "@" + (last ? std::string("last") : std::to_string(index));
  // Silence is checked before single faults and so wins when both match this step.
  if (context_.options.faults.SilentAt(step, index, last)) {
    Note("silent from " + where + " on");
    InjectedFailure(Only(Outcome::kStopped));
    state_ = State::kSilent;
    return false;
  }
  const FaultSpec* fault = context_.options.faults.Find(step, index, last);
  if (!fault) {
    Send(normal);
    return true;
  }
  Note("failure " + fault->text + " at " + where);
  // The replacement may be empty, in which case Send queues nothing.
  Send(ApplyFault(*fault, normal));
  InjectedFailure(fault->expect);
  if (fault->then == Then::kAwaitClose) {
    state_ = State::kAwaitClose;
    await_reason_ = "the failure " + fault->text;
  }
  // False even if the exchange goes on, since the normal answer was replaced.
  return false;
}

void Session::Send(const Bytes& bytes) {
  if (bytes.empty()) return;
  const std::int64_t now = NowMicros();
  // Passing now as the earliest time too means no extra delay.
  context_.tx.Queue(bytes, now, now);
}

void Session::End(Outcome outcome, const std::string& reason) {
  // A later hang-up or quiet period cannot overwrite the first result.
  if (ended()) return;
  state_ = State::kEnded;
  outcome_ = outcome;
  reason_ = reason;
}

void Session::Refuse(const std::string& reason, OutcomeSet expect) {
  if (state_ != State::kRunning) return;
  Note(reason);
  // An expect of 0 leaves the expected outcome as it was, and an earlier failure keeps its own.
  if (!failed_ && expect != 0) {
    failed_ = true;
    expected_ = expect;
  }
  state_ = State::kAwaitClose;
  await_reason_ = reason;
}

void Session::Note(const std::string& text) {
  context_.log.Event(NowMicros(), "exchange " + std::to_string(number_) + ": " + text);
}

void Session::InjectedFailure(OutcomeSet expect) {
  // The PC reacts to the first failure; later ones do not change that.
  if (failed_) return;
  failed_ = true;
  expected_ = expect;
}

}  // namespace sim
