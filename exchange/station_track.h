// What a station's events have told so far, read back from its event lines
// (events.h): the command line's stations and the station board both follow
// their child processes (station_command.h) through this, never through
// their texts. Outcomes and procedures come back as values. An exchange is
// what runs from a start event to the end event that closes it: only those
// are counted, each once, by the outcome its end gives; an end that no start
// opened (a serving station interrupted while it waits) ends the station,
// not an exchange.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "exchange/counts.h"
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
  // The same as it stood when the last end event came, before it ended.
  const ProgressState& stateAtEnd() const { return m_stateAtEnd; }
  // Serving: waiting for the next handheld.
  bool waiting() const { return m_waiting; }
  // An exchange's start came and its end not yet.
  bool inExchange() const { return m_inExchange; }
  // The end event came (of an exchange, or of a wait).
  bool ended() const { return m_ended; }
  const Json& end() const { return m_end; }
  // The outcome the end event gives; kNone before it came.
  ExchangeOutcome outcome() const { return m_outcome; }
  // The exchanges so far by outcome; the end of the last one (null before
  // one ended) and its outcome.
  const ExchangeCounts& counts() const { return m_counts; }
  const Json& lastExchange() const { return m_lastExchange; }
  ExchangeOutcome lastOutcome() const { return m_lastOutcome; }
  // The device of the last exchange begun ("" before one began).
  const std::string& device() const { return m_device; }
  // The image of the last exchange that read one: its SHA-256 ("" before)
  // and size.
  const std::string& imageSha256() const { return m_imageSha256; }
  long long imageBytes() const { return m_imageBytes; }

 private:
  ProgressState m_state;
  ProgressState m_stateAtEnd;
  bool m_waiting = false;
  bool m_inExchange = false;
  bool m_ended = false;
  Json m_end;
  ExchangeOutcome m_outcome = ExchangeOutcome::kNone;
  ExchangeCounts m_counts;
  Json m_lastExchange;
  ExchangeOutcome m_lastOutcome = ExchangeOutcome::kNone;
  std::string m_device;
  std::string m_imageSha256;
  long long m_imageBytes = -1;
};

// Largest count an event's field gives back: the exchange's counters are
// signed 32-bit counts; a field outside 0 to this reads as 0.
constexpr unsigned long kMaxEventCount = 2147483647;

// A text or count field of an event: "" or 0 when it has none (or a count
// outside 0 to kMaxEventCount).
std::string EventText(const nlohmann::ordered_json& event, const char* key);
long EventCount(const nlohmann::ordered_json& event, const char* key);
