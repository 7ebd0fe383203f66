/*
 * Translates outcomes and procedure mode characters into their names and back. The way back walks
 * a small table and compares the given text with what the forward function returns, so each name
 * is spelled in one place and the two directions cannot drift apart. Input that matches nothing
 * gets a neutral answer instead of an error.
 */
#include "exchange/result.h"

namespace {

// The procedures a probe's answer can choose.
const char kModes[] = {'$', '#', '%'};

// Must list every outcome: one that is missing here would still get its name from OutcomeName, but
// that name would read back as kNone.
const ExchangeOutcome kOutcomes[] = {ExchangeOutcome::kNone,       ExchangeOutcome::kSucceeded,
                                     ExchangeOutcome::kFailed,     ExchangeOutcome::kNoAnswer,
                                     ExchangeOutcome::kPortFailed, ExchangeOutcome::kDeviceLost,
                                     ExchangeOutcome::kInterrupted};

}  // namespace

// A const at namespace scope is private to its source file unless declared extern before, which
// the included header does.
const char kImageChangedStep[] = "image-changed";

const char* OutcomeName(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::kNone:
      return "none";
    case ExchangeOutcome::kSucceeded:
      return "succeeded";
    case ExchangeOutcome::kFailed:
      return "failed";
    case ExchangeOutcome::kNoAnswer:
      return "no-answer";
    case ExchangeOutcome::kPortFailed:
      return "port-failed";
    case ExchangeOutcome::kDeviceLost:
      return "device-lost";
    case ExchangeOutcome::kInterrupted:
      return "interrupted";
  }
  return "none";
}

ExchangeOutcome OutcomeFromName(const std::string& name) {
  for (ExchangeOutcome outcome : kOutcomes) {
    if (name == OutcomeName(outcome)) return outcome;
  }
  return ExchangeOutcome::kNone;
}

bool IsProcedureMode(char c) {
  for (char mode : kModes) {
    if (c == mode) return true;
  }
  return false;
}

const char* ProcedureName(char mode) {
  switch (mode) {
    case '$':
      return "code download";
    case '#':
      return "data download";
    case '%':
      return "data upload";
    default:
      return "no answer";
  }
}

char ProcedureMode(const std::string& name) {
  // "no answer" is the name of no entry in kModes, so it gives 0 like any unknown text.
  for (char mode : kModes) {
    if (name == ProcedureName(mode)) return mode;
  }
  return 0;
}

const char* ProcedureNameShown(char mode) {
  switch (mode) {
    case '$':
      return "代码下载";
    case '#':
      return "数据下载";
    case '%':
      return "数据上传";
    default:
      return "";
  }
}

std::string PortAndDeviceText(const std::string& port, const std::string& device) {
  return device.empty() || device == port ? port : port + " (" + device + ")";
}
