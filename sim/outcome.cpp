/*
 * Turns outcomes and sets of them into words and parses a word back. Both directions go through
 * OutcomeName, and the set formatter and the parser walk one shared table, so the printed name of
 * an outcome can be read back.
 */
#include "sim/outcome.h"

namespace sim {

namespace {

// OutcomeSetName lists names in this order, and an outcome left out here could be neither listed
// nor parsed.
const Outcome kAll[] = {Outcome::kCompleted,  Outcome::kRefused,       Outcome::kStopped,
                        Outcome::kDropped,    Outcome::kProtocolError, Outcome::kSimFault,
                        Outcome::kInterrupted};

}  // namespace

const char* OutcomeName(Outcome o) {
  switch (o) {
    case Outcome::kCompleted:
      return "completed";
    case Outcome::kRefused:
      return "refused";
    case Outcome::kStopped:
      return "stopped";
    case Outcome::kDropped:
      return "dropped";
    case Outcome::kProtocolError:
      return "protocol-error";
    case Outcome::kSimFault:
      return "sim-fault";
    case Outcome::kInterrupted:
      return "interrupted";
  }
  return "?";
}

std::string OutcomeSetName(OutcomeSet set) {
  std::string out;
  for (Outcome o : kAll) {
    if (!Contains(set, o)) continue;
    if (!out.empty()) out += " or ";
    out += OutcomeName(o);
  }
  return out.empty() ? "nothing" : out;
}

bool ParseOutcome(const std::string& name, Outcome* out) {
  for (Outcome o : kAll) {
    if (name == OutcomeName(o)) {
      *out = o;
      return true;
    }
  }
  return false;
}

}  // namespace sim
