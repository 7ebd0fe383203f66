// What a station's events have told so far, read back from its event lines
// (events.h): the command line's stations and the station board both follow
// their child processes (station_command.h) through this, never through
// their texts. Outcomes and procedures come back as values.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "exchange/progress.h"

class StationTrack {
 public:
  using Json = nlohmann::ordered_json;

  // Takes one event (a line of the station's standard output) at nowMs
  // (ProgressNowMs); returns it parsed, or a null value for a line that is
  // no event.
  Json Take(const std::string& line, std::int64_t nowMs);

  // Forgets everything, for a station started anew.
  void Reset() { *this = StationTrack(); }

  // The exchange as the events rebuilt it, for a progress line.
  const ProgressState& state() const { return m_state; }
  // Serving: waiting for the next handheld.
  bool waiting() const { return m_waiting; }
  // The end event came (of an exchange, or of a wait).
  bool ended() const { return m_ended; }
  const Json& end() const { return m_end; }
  // The outcome the end event gives; kNone before it came.
  ExchangeOutcome outcome() const { return m_outcome; }
  // Exchanges that succeeded and that did not; the end of the last one
  // (null before one ended).
  int done() const { return m_done; }
  int failed() const { return m_failed; }
  const Json& lastExchange() const { return m_lastExchange; }
  ExchangeOutcome lastOutcome() const { return m_lastOutcome; }

 private:
  ProgressState m_state;
  bool m_waiting = false;
  bool m_ended = false;
  Json m_end;
  ExchangeOutcome m_outcome = ExchangeOutcome::kNone;
  int m_done = 0;
  int m_failed = 0;
  Json m_lastExchange;
  ExchangeOutcome m_lastOutcome = ExchangeOutcome::kNone;
};

// Largest count an event's field gives back: the exchange's counters are
// signed 32-bit counts; a field outside 0 to this reads as 0.
constexpr unsigned long kMaxEventCount = 2147483647;

// A text or count field of an event: "" or 0 when it has none (or a count
// outside 0 to kMaxEventCount).
std::string EventText(const nlohmann::ordered_json& event, const char* key);
long EventCount(const nlohmann::ordered_json& event, const char* key);
