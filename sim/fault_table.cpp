/*
 * Turns failure options into a plan by looking them up in two static tables, and later tells
 * whether a given occurrence of a step is hit. kSteps holds the step names, whether a step repeats
 * and its default way; kWays holds, for a step and way, what goes on the line, what follows and
 * which outcomes count as expected. AddFailure copies the matching row into a FaultSpec, so Find
 * and ApplyFault need no table afterwards. The three option setters share one parser for the
 * STEP[@K] part, and Help prints the same tables, so a new row shows up there by itself.
 */
#include "sim/fault_table.h"

#include <cstdlib>

#include "link/crc16.h"

namespace sim {

namespace {

constexpr OutcomeSet kExpectStop = Only(Outcome::kStopped);
constexpr OutcomeSet kExpectRefuse = Only(Outcome::kRefused);
// The PC must not complete; whether it says "Err\r" or just goes away is its
// own choice.
constexpr OutcomeSet kExpectNotDone = Only(Outcome::kStopped) | Only(Outcome::kRefused);

// Number of characters of the length in the answer to "g\r".
constexpr std::size_t kLengthDigits = 8;

// One row for each name the command line accepts. The name must view a whole string literal,
// because StepName hands out its data() as a C string. knows_last has an effect only together with
// indexed, since @K and @last are both refused for a step that is not indexed. The hangup_only
// rows have no ways and an empty default.
struct StepInfo {
  std::string_view name;
  Step step;
  std::string_view procedures;  // mode characters of the procedures using it
  bool indexed;                 // happens more than once per exchange
  bool knows_last;              // the handheld knows which occurrence is last
  std::string_view default_how;
  std::string_view what;
  bool hangup_only = false;  // the handheld answers nothing here to fail
};

// "overlong" is a step name of its own on the command line, but it is a way
// in which the answer to the length command fails.
const StepInfo kSteps[] = {
    {"name-length", Step::kNameLength, "#%", false, false, "none", "answer to \"nl\\r\""},
    {"name", Step::kName, "#%", false, false, "crc", "answer to \"n\\r\" (name and check)"},
    {"length-cmd", Step::kLengthCmd, "#", false, false, "none", "answer to the length command"},
    {"overlong", Step::kLengthCmd, "#", false, false, "overlong", "same as length-cmd=overlong"},
    {"start", Step::kStart, "#", false, false, "wrong", "answer to \"s\\r\" (\"Receive:\\r\")"},
    {"ack", Step::kAck, "#", true, true, "14", "acknowledgement of data block K"},
    {"mode-query", Step::kModeQuery, "%", false, false, "wrong", "answer to \"a\\r\""},
    {"length-query", Step::kLengthQuery, "%", false, false, "crc", "answer to \"g\\r\""},
    {"okg", Step::kOkg, "%", false, false, "none", "answer to \"OK_g\\r\" (\"%\")"},
    {"upload-block", Step::kUploadBlock, "%", true, true, "crc", "data block K of an upload"},
    {"erase", Step::kErase, "$", true, false, "wrong", "answer to erase command K"},
    {"prompt", Step::kPrompt, "$", false, false, "wrong", "answer to \"p\\r\""},
    {"announce", Step::kAnnounce, "$", true, false, "wrong", "answer to \"b\\r\" of block K"},
    {"blockcheck", Step::kBlockCheck, "$", true, false, "wrong",
     "answer to the check bytes of code block K"},
    {"commit", Step::kCommit, "$", true, false, "wrong", "answer to the write command of block K"},
    {"probe", Step::kProbe, "$#%", false, false, "", "the probe", true},
    {"pieces", Step::kPieces, "$", true, false, "", "the 16-byte pieces of code block K", true},
};

// One way for a step to fail. The pair of step and how must be unique, as FindWay takes the first
// match. bytes matters only for kReplace and kLengthText; the other effects work without it.
struct WayRow {
  Step step;
  std::string_view how;
  Effect effect;
  std::string_view bytes;
  Then then;
  OutcomeSet expect;
  std::string_view what;
};

// Each non-empty default_how in kSteps needs a row here, or the bare step name would be refused as
// having no such way. Bytes that contain a zero need an explicit size, as in the kBlockCheck row:
// a view made from a plain literal ends at the first zero.
const WayRow kWays[] = {
    {Step::kNameLength, "none", Effect::kSilence, {}, Then::kContinue, kExpectNotDone, "no answer"},
    {Step::kNameLength, "big", Effect::kReplace, "99", Then::kContinue, kExpectNotDone,
     "\"99\": longer than any name area"},
    {Step::kNameLength, "negative", Effect::kReplace, "-1", Then::kContinue, kExpectNotDone,
     "\"-1\": a signed length"},
    {Step::kName,
     "crc",
     Effect::kCorruptCheck,
     {},
     Then::kContinue,
     kExpectRefuse,
     "the name with a wrong check"},
    {Step::kName, "none", Effect::kSilence, {}, Then::kContinue, kExpectNotDone, "no answer"},
    {Step::kLengthCmd, "none", Effect::kSilence, {}, Then::kAwaitClose, kExpectStop, "no answer"},
    {Step::kLengthCmd, "wrong", Effect::kReplace, "?", Then::kAwaitClose, kExpectStop,
     "\"?\" instead of \"#\""},
    {Step::kLengthCmd, "overlong", Effect::kReplace, "Overlong\r%", Then::kAwaitClose, kExpectStop,
     "\"Overlong\\r%\" whatever the length"},
    {Step::kStart, "wrong", Effect::kReplace, "Receive;\r", Then::kAwaitClose, kExpectStop,
     "\"Receive;\\r\""},
    {Step::kStart, "short", Effect::kReplace, "Receive:", Then::kAwaitClose, kExpectStop,
     "\"Receive:\" without the CR"},
    {Step::kStart, "none", Effect::kSilence, {}, Then::kAwaitClose, kExpectStop, "no answer"},
    {Step::kAck, "14", Effect::kReplace, "\x0e", Then::kAwaitClose, kExpectStop,
     "the check-error byte 14 (0x0E)"},
    {Step::kAck,
     "none",
     Effect::kSilence,
     {},
     Then::kAwaitClose,
     kExpectStop,
     "no acknowledgement (the PC times out)"},
    {Step::kModeQuery, "wrong", Effect::kReplace, "Overlay\r#", Then::kAwaitClose, kExpectStop,
     "\"Overlay\\r#\": neither form"},
    {Step::kModeQuery, "none", Effect::kSilence, {}, Then::kAwaitClose, kExpectStop, "no answer"},
    {Step::kLengthQuery,
     "crc",
     Effect::kCorruptCheck,
     {},
     Then::kContinue,
     kExpectRefuse,
     "the length with a wrong check"},
    {Step::kLengthQuery, "negative", Effect::kLengthText, "-0000001", Then::kContinue,
     kExpectNotDone, "\"-0000001\" with a correct check"},
    {Step::kLengthQuery, "huge", Effect::kLengthText, "99999999", Then::kContinue, kExpectNotDone,
     "\"99999999\" with a correct check"},
    {Step::kLengthQuery,
     "none",
     Effect::kSilence,
     {},
     Then::kContinue,
     kExpectNotDone,
     "no answer"},
    {Step::kOkg, "none", Effect::kSilence, {}, Then::kAwaitClose, kExpectStop, "no answer"},
    {Step::kOkg, "wrong", Effect::kReplace, "#", Then::kAwaitClose, kExpectStop,
     "\"#\" instead of \"%\""},
    {Step::kUploadBlock,
     "crc",
     Effect::kCorruptCheck,
     {},
     Then::kContinue,
     kExpectRefuse,
     "the block with a wrong check"},
    {Step::kUploadBlock,
     "short",
     Effect::kDropLast,
     {},
     Then::kAwaitClose,
     kExpectStop,
     "the block without its last byte (the PC times out)"},
    {Step::kUploadBlock,
     "none",
     Effect::kSilence,
     {},
     Then::kAwaitClose,
     kExpectStop,
     "the block is not sent"},
    {Step::kErase, "wrong", Effect::kReplace, "81\r", Then::kAwaitClose, kExpectStop,
     "\"81\\r\", nothing erased"},
    {Step::kErase, "short", Effect::kReplace, "80", Then::kAwaitClose, kExpectStop,
     "\"80\" without the CR, nothing erased"},
    {Step::kErase,
     "none",
     Effect::kSilence,
     {},
     Then::kAwaitClose,
     kExpectStop,
     "no answer, nothing erased"},
    {Step::kPrompt, "wrong", Effect::kReplace, "?", Then::kAwaitClose, kExpectStop,
     "\"?\" instead of \">\""},
    {Step::kPrompt, "none", Effect::kSilence, {}, Then::kAwaitClose, kExpectStop, "no answer"},
    {Step::kAnnounce, "wrong", Effect::kReplace, "BDTM,\r", Then::kAwaitClose, kExpectStop,
     "\"BDTM,\\r\""},
    {Step::kAnnounce, "none", Effect::kSilence, {}, Then::kAwaitClose, kExpectStop, "no answer"},
    {Step::kBlockCheck, "wrong", Effect::kReplace, std::string_view("\x00\x01>", 3),
     Then::kAwaitClose, kExpectStop, "00 01 '>' instead of 00 00 '>'"},
    {Step::kBlockCheck, "none", Effect::kSilence, {}, Then::kAwaitClose, kExpectStop, "no answer"},
    {Step::kCommit, "wrong", Effect::kReplace, "Ok\r?", Then::kAwaitClose, kExpectStop,
     "\"Ok\\r?\", nothing committed"},
    {Step::kCommit,
     "none",
     Effect::kSilence,
     {},
     Then::kAwaitClose,
     kExpectStop,
     "no answer, nothing committed"},
};

constexpr std::string_view kHexPrefix = "hex:";
constexpr std::string_view kLastIndex = "last";
// A single byte written as 0xHH.
constexpr std::string_view kByteHexPrefix = "0x";

const StepInfo* FindStep(std::string_view name) {
  for (const StepInfo& s : kSteps) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// The search goes by Step and not by the name typed, so "length-cmd" and "overlong" accept the
// same ways and differ only in their default.
const WayRow* FindWay(Step step, std::string_view how) {
  for (const WayRow& w : kWays) {
    if (w.step == step && w.how == how) return &w;
  }
  return nullptr;
}

// Parses "STEP[@K]" into its step and occurrence; hangup: for --hangup,
// which also takes the steps at which the handheld only hangs up.
bool ParseStepAndIndex(std::string_view text, bool hangup, const StepInfo** step, int* index,
                       bool* last, std::string* error) {
  // Without an '@', find gives npos and substr(0, npos) is the whole text, so "erase" and
  // "erase@2" both yield the name "erase".
  const std::size_t at = text.find('@');
  const std::string_view name = text.substr(0, at);
  *step = FindStep(name);
  // A step that can only be hung up at counts as unknown for the other options, since there is no
  // answer there to alter or hold back.
  if (!*step || ((*step)->hangup_only && !hangup)) {
    *error = "unknown step \"" + std::string(name) + "\" (see --help)";
    return false;
  }
  *index = 0;
  *last = false;
  // A bare step name means occurrence 0, also for steps that repeat.
  if (at == std::string_view::npos) return true;
  const std::string_view k = text.substr(at + 1);
  if (!(*step)->indexed) {
    *error = "step \"" + std::string(name) + "\" happens once per exchange; it takes no @K";
    return false;
  }
  // This comes before the digit check, which would reject "last" as not a number.
  if (k == kLastIndex) {
    if (!(*step)->knows_last) {
      *error = "step \"" + std::string(name) + "\" takes no @last";
      return false;
    }
    *last = true;
    return true;
  }
  // Nine digits give at most 999999999, which fits a 32-bit int; atoi has no defined result for a
  // number out of range. The empty case catches a trailing '@', as in "ack@".
  if (k.empty() || k.size() > 9 || k.find_first_not_of("0123456789") != std::string_view::npos) {
    *error = "bad occurrence \"" + std::string(k) + "\" (a number from 0, or last)";
    return false;
  }
  *index = std::atoi(std::string(k).c_str());
  return true;
}

// Parses "STEP[@K]" into the step and its occurrence.
bool ParseStepOccurrence(std::string_view text, bool hangup, StepOccurrence* at,
                         std::string* error) {
  const StepInfo* step = nullptr;
  if (!ParseStepAndIndex(text, hangup, &step, &at->index, &at->last, error)) return false;
  at->step = step->step;
  return true;
}

}  // namespace

// The first row of a step wins: kLengthCmd is spelled "length-cmd" because that row stands before
// "overlong". The pointer leads into a string literal and so stays valid for the whole run.
const char* StepName(Step step) {
  for (const StepInfo& s : kSteps) {
    if (s.step == step) return s.name.data();
  }
  return "?";
}

// Ways are tried in order: a row of kWays, then "hex:", then a foreign byte for "ack". For example
// "ack@3=none" becomes step kAck, index 3, kSilence and kAwaitClose. The fault is appended only at
// the end, so a bad value leaves the plan as it was.
bool FaultPlan::AddFailure(std::string_view text, std::string* error) {
  FaultSpec fault;
  fault.text = std::string(text);
  const std::size_t eq = text.find('=');
  const StepInfo* step = nullptr;
  if (!ParseStepAndIndex(text.substr(0, eq), false, &step, &fault.index, &fault.last, error))
    return false;
  fault.step = step->step;
  // The default applies only when there is no '=' at all. "ack=" asks for an empty way, which
  // matches nothing and is refused.
  const std::string_view how =
      eq == std::string_view::npos ? step->default_how : text.substr(eq + 1);

  // Looking in the table first settles what "ack=14" means: the row's single byte 0x0E, not the
  // characters '1' and '4'.
  if (const WayRow* way = FindWay(step->step, how)) {
    fault.effect = way->effect;
    fault.bytes = ToBytes(way->bytes);
    fault.then = way->then;
    fault.expect = way->expect;
  } else if (how.substr(0, kHexPrefix.size()) == kHexPrefix) {
    if (!ParseHex(how.substr(kHexPrefix.size()), &fault.bytes)) {
      *error = "bad hex bytes in \"" + std::string(how) + "\"";
      return false;
    }
    fault.effect = Effect::kReplace;
    fault.then = Then::kContinue;
    // Free bytes can be put at any step that answers, so the expectation is the broad one: stopped
    // or refused.
    fault.expect = kExpectNotDone;
  } else if (step->step == Step::kAck &&
             (how.size() == 1 || (how.size() == 4 && how.substr(0, 2) == kByteHexPrefix))) {
    // A foreign acknowledgement byte, as a character or as 0xHH.
    if (how.size() == 1) {
      // A lone character is sent as its character code: "ack=5" puts 0x35 on the line, while
      // "ack=0x05" puts 0x05 there.
      fault.bytes = ToBytes(how);
    } else if (!ParseHex(how.substr(kByteHexPrefix.size()), &fault.bytes)) {
      *error = "bad byte \"" + std::string(how) + "\"";
      return false;
    }
    fault.effect = Effect::kReplace;
    // Unlike "hex:" bytes, a foreign acknowledgement makes the handheld regard the exchange as
    // failed, just as the table's own kAck rows do.
    fault.then = Then::kAwaitClose;
    fault.expect = kExpectStop;
  } else {
    *error = "step \"" + std::string(step->name) + "\" has no way \"" + std::string(how) +
             "\" (see --help)";
    return false;
  }
  // The order of adding matters, because Find returns the first fault that matches.
  failures_.push_back(std::move(fault));
  return true;
}

bool FaultPlan::SetSilentAfter(std::string_view text, std::string* error) {
  if (!ParseStepOccurrence(text, false, &silence_, error)) return false;
  // silence_ starts out naming occurrence 0 of kNameLength, which is a real place in an exchange,
  // so only this flag tells whether silence was asked for.
  has_silence_ = true;
  return true;
}

bool FaultPlan::SetHangup(std::string_view text, std::string* error) {
  if (!ParseStepOccurrence(text, true, &hangup_, error)) return false;
  // Raised only after a good parse, for the same reason as has_silence_: the default of hangup_ is
  // a valid occurrence too.
  has_hangup_ = true;
  return true;
}

const FaultSpec* FaultPlan::Find(Step step, int index, bool last) const {
  for (const FaultSpec& f : failures_) {
    // A fault for the last occurrence ignores index, and an indexed one ignores last. In an upload
    // of three blocks, "@2" and "@last" both match the third block, and the one added first is
    // used.
    if (f.step == step && (f.last ? last : f.index == index)) return &f;
  }
  return nullptr;
}

// True only at the named occurrence itself, not at the ones after it; staying silent from there on
// is left to the caller.
bool FaultPlan::SilentAt(Step step, int index, bool last) const {
  return has_silence_ && silence_.step == step && (silence_.last ? last : silence_.index == index);
}

bool FaultPlan::HangsUpAt(Step step, int index, bool last) const {
  return has_hangup_ && hangup_.step == step && (hangup_.last ? last : hangup_.index == index);
}

std::string FaultPlan::Help() {
  std::string out;
  for (const StepInfo& s : kSteps) {
    // AddFailure refuses these steps, so the list of failures leaves them out.
    if (s.hangup_only) continue;
    out += "  " + std::string(s.name) + (s.indexed ? (s.knows_last ? "@K|@last" : "@K") : "") +
           "  (" + std::string(s.procedures) + ") " + std::string(s.what) + "; default way " +
           std::string(s.default_how) + "\n";
    // The ways belong to the Step and were already printed under "length-cmd"; without this they
    // would appear twice.
    if (s.step == Step::kLengthCmd && s.name == "overlong") continue;
    for (const WayRow& w : kWays) {
      if (w.step != s.step) continue;
      out += "      =" + std::string(w.how) + "  " + std::string(w.what) + "; PC should end " +
             OutcomeSetName(w.expect) + "\n";
    }
    // These forms are parsed by AddFailure directly and have no row in kWays, so the loop above
    // cannot list them.
    if (s.step == Step::kAck) {
      out += "      =C or =0xHH  that foreign byte; PC should end stopped\n";
    }
  }
  out +=
      "  Every step also takes =hex:HH.. (send these bytes instead; PC should end stopped "
      "or refused).\n";
  return out;
}

// Builds the faulty answer from the normal one without changing either argument. An empty result
// means that nothing goes on the line.
Bytes ApplyFault(const FaultSpec& fault, const Bytes& normal) {
  switch (fault.effect) {
    case Effect::kSilence:
      return {};
    case Effect::kReplace:
      return fault.bytes;
    case Effect::kCorruptCheck: {
      Bytes out = normal;
      // Inverting all bits gives a byte that differs from the original whatever it was, for
      // example 0x3A becomes 0xC5. The cast is needed because ~ works on int. This makes sense
      // only for an answer that ends in its check; back() on an empty answer would be undefined.
      if (!out.empty()) out.back() = static_cast<std::uint8_t>(~out.back());
      return out;
    }
    case Effect::kDropLast: {
      Bytes out = normal;
      // pop_back on an empty vector is undefined, so an empty answer stays empty.
      if (!out.empty()) out.pop_back();
      return out;
    }
    case Effect::kLengthText: {
      Bytes out = fault.bytes;
      // Makes room for two check bytes behind the eight characters. The text must be exactly eight
      // characters long, as "-0000001" is: a shorter one would be filled up with zero bytes and a
      // longer one cut.
      out.resize(kLengthDigits + 2);
      // The check is computed over the replaced text, so that the PC has to judge the odd length
      // itself instead of merely finding a wrong check.
      Crc16Compute(out.data(), static_cast<std::int32_t>(kLengthDigits),
                   out.data() + kLengthDigits);
      return out;
    }
  }
  // Each Effect returns inside the switch; this covers a value outside the enumeration and gives
  // the function a result on every path.
  return normal;
}

}  // namespace sim
