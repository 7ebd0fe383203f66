// Failure injection. Each step at which the handheld answers the PC can be
// told to answer wrongly; the table in fault_table.cpp lists, for every step,
// the ways (HOW) it can fail, what goes on the line instead of the normal
// answer, what the handheld does afterwards and how the PC is expected to
// react. Options name a failure as STEP[@K][=HOW]:
//   STEP  a step name from the table ("ack", "erase", ...);
//   @K    for steps that happen more than once per exchange (blocks, erase
//         commands): the 0-based occurrence, or "last" where the handheld
//         knows which one is last; without it, occurrence 0;
//   HOW   a way from the table, "hex:HH.." (send these bytes instead), or
//         for "ack" a single character or "0xHH" (send that byte); without
//         it, the step's first way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/bytes.h"
#include "sim/outcome.h"

namespace sim {

// The handheld's answering steps, across all procedures.
enum class Step {
  kNameLength,   // answer to "nl\r"
  kName,         // answer to "n\r"
  kLengthCmd,    // answer to the length command of a data download
  kStart,        // answer to "s\r" of a data download
  kAck,          // acknowledgement byte of a downloaded data block
  kModeQuery,    // answer to "a\r"
  kLengthQuery,  // answer to "g\r"
  kOkg,          // answer to "OK_g\r"
  kUploadBlock,  // a data block of an upload
  kErase,        // answer to an erase command
  kPrompt,       // answer to "p\r"
  kAnnounce,     // answer to "b\r"
  kBlockCheck,   // answer to the check bytes of a code block
  kCommit,       // answer to a write (commit) command
  // Steps at which the handheld can only hang up (--hangup).
  kProbe,   // the probe
  kPieces,  // the 16-byte pieces of a code block
};

// What goes on the line in place of the normal answer.
enum class Effect {
  kSilence,       // nothing
  kReplace,       // the row's (or the option's) bytes
  kCorruptCheck,  // the normal answer with its last check byte inverted
  kDropLast,      // the normal answer without its last byte
  kLengthText,    // the 8 length characters replaced, check recomputed
};

// What the handheld does after it has put the failure on the line.
enum class Then {
  kContinue,    // runs on as if it had answered normally
  kAwaitClose,  // regards the exchange as failed; any further byte is a fault
};

// One parsed failure.
struct FaultSpec {
  Step step = Step::kNameLength;
  std::string text;   // as given on the command line
  int index = 0;      // occurrence within the exchange
  bool last = false;  // the last occurrence instead of index
  Effect effect = Effect::kSilence;
  Bytes bytes;
  Then then = Then::kContinue;
  OutcomeSet expect = 0;  // how the PC should end the exchange
};

// Names the step at which the handheld falls silent for the rest of the
// exchange (--silent-after), or closes the line (--hangup).
struct StepOccurrence {
  Step step = Step::kNameLength;
  int index = 0;
  bool last = false;
};

class FaultPlan {
 public:
  // Adds one --fail value; false and a reason on a bad value.
  bool AddFailure(std::string_view text, std::string* error);
  // Sets the --silent-after value (STEP[@K]).
  bool SetSilentAfter(std::string_view text, std::string* error);
  // Sets the --hangup value (STEP[@K]; the steps of --fail, "probe" and
  // "pieces").
  bool SetHangup(std::string_view text, std::string* error);

  // The failure injected at this occurrence of step, or nullptr.
  const FaultSpec* Find(Step step, int index, bool last) const;
  // True when the handheld falls silent at this occurrence of step.
  bool SilentAt(Step step, int index, bool last) const;
  // True when the handheld closes the line at this occurrence of step.
  bool HangsUpAt(Step step, int index, bool last) const;

  // The table of steps and ways, for --help.
  static std::string Help();

 private:
  std::vector<FaultSpec> failures_;
  bool has_silence_ = false;
  StepOccurrence silence_;
  bool has_hangup_ = false;
  StepOccurrence hangup_;
};

// The name of a step as options spell it.
const char* StepName(Step step);

// What the handheld sends in place of normal when fault fires.
Bytes ApplyFault(const FaultSpec& fault, const Bytes& normal);

}  // namespace sim
