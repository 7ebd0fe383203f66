// How an exchange ended, seen from the handheld, and the set of endings the
// handheld expects. An exchange is "as expected" when its outcome is in the
// expected set: without an injected failure that is kCompleted; each
// injected failure says how the PC should react to it.
#pragma once

#include <string>

namespace sim {

enum class Outcome {
  kCompleted,      // the procedure ran to its normal end
  kRefused,        // the PC answered "Err\r" where the procedure allows it
  kStopped,        // the PC went away (closed the port) or fell silent
  kDropped,        // the handheld dropped the line (--drop-after)
  kProtocolError,  // the PC sent what the handheld did not expect
  kSimFault,       // the simulator could not do its part (e.g. no file)
  kInterrupted,    // the simulator was told to stop mid-exchange
};

// A set of outcomes, one bit per enumerator.
using OutcomeSet = unsigned;

constexpr OutcomeSet Only(Outcome o) { return 1u << static_cast<unsigned>(o); }
constexpr bool Contains(OutcomeSet set, Outcome o) { return (set & Only(o)) != 0; }

const char* OutcomeName(Outcome o);

// "completed", "stopped or refused", ...
std::string OutcomeSetName(OutcomeSet set);

// Parses an outcome name as OutcomeName spells it; false when unknown.
bool ParseOutcome(const std::string& name, Outcome* out);

}  // namespace sim
