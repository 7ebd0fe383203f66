// The exchange as JSON Lines, for scripts and for a parent that runs several
// stations (zorvan --start --events): one object a line, written and
// flushed as it happens. docs/events.schema.json describes every event:
//
//   start     the exchange begins: time, port, device, cradle, grace, the
//             image path
//   phase     probe, prepare, erase (sector N of M), sending, receiving, commit
//   progress  bytes done of the total (and the block), at most 10 a second,
//             and the count as the exchange ended or stopped
//   line      a transcript line as the operator reads it
//   box       a message box: caption and text
//   end       the result: outcome, exit status, port, device, cradle,
//             procedure, step, file, bytes, seconds, the outcome's text and
//             the line under it, the image's SHA-256 and size, the run id of
//             its record
//   wait      (--serve) the station waits for the next handheld, probing at
//             an interval; then start to end again for each exchange
//
// Texts are UTF-8. The outcome is a value ("succeeded", "failed",
// "no-answer", "port-failed", "device-lost", "interrupted"), so a script
// never depends on the wording of a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "exchange/progress.h"

class EventStream {
 public:
  explicit EventStream(std::FILE* out) : m_out(out) {}

  // The exchange began (the first report of an exchange); image is the
  // path in the file box (UTF-8, empty when none), grace in ms.
  void Start(const ProgressState& state, unsigned graceMs, const std::string& image);
  // Every report of the exchange: a phase when it changes, a count at most
  // every 100 ms and when it is complete.
  void Progress(const ProgressState& state);
  // The count as the exchange ended or was cut short, when the last
  // progress event did not tell it: the last progress event always holds
  // the end's bytes.
  void LastCount(const ProgressState& state);
  void Line(const std::string& text);
  void Box(const std::string& caption, const std::string& text);
  // A serving station begins to wait for the next handheld, probing every
  // intervalMs.
  void Wait(unsigned intervalMs);
  void End(const ExchangeResult& result, int exitStatus, double seconds);

 private:
  void Count(const ProgressState& state);

  std::FILE* m_out;
  ProgressPhase m_phase = ProgressPhase::kIdle;
  long m_sector = -1;
  std::int64_t m_lastCountMs = 0;
  long m_lastDone = -1;
  bool m_counted = false;
};

// Writes one event as a line of out and flushes it.
void WriteEventLine(std::FILE* out, const nlohmann::ordered_json& event);

// A phase's name in events ("probe", "erase", ..., "commit"), or null for a
// phase that events do not show; and back, false for a name that is none.
const char* PhaseName(ProgressPhase phase);
bool PhaseFromName(const std::string& name, ProgressPhase* phase);

// The procedure's name for scripts ("code download", ...), or null before
// the probe was judged and for no answer.
const char* EventProcedure(const ExchangeResult& result);
