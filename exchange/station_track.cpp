#include "exchange/station_track.h"

#include <cstdint>

#include "exchange/events.h"

std::string EventText(const nlohmann::ordered_json& event, const char* key) {
  const auto it = event.find(key);
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

long EventCount(const nlohmann::ordered_json& event, const char* key) {
  const auto it = event.find(key);
  if (it == event.end() || !it->is_number_integer()) return 0;
  // A count an event can carry is a count of the exchange: 0 to 2^31 - 1.
  // Outside that range it is none.
  if (it->is_number_unsigned()) {
    const auto count = it->get<std::uint64_t>();
    return count <= kMaxEventCount ? static_cast<long>(count) : 0;
  }
  const auto count = it->get<std::int64_t>();
  return count >= 0 && count <= static_cast<std::int64_t>(kMaxEventCount) ? static_cast<long>(count)
                                                                         : 0;
}

StationTrack::Json StationTrack::Take(const std::string& line, std::int64_t now) {
  Json event = Json::parse(line, nullptr, false);
  if (!event.is_object()) return Json();
  const std::string kind = EventText(event, "event");
  ProgressState& st = m_state;
  st.nowMs = now;
  if (kind == "wait") {
    m_waiting = true;
    m_inExchange = false;
    m_ended = false;
    m_outcome = ExchangeOutcome::kNone;
    st = ProgressState();
  } else if (kind == "start") {
    m_waiting = false;
    m_inExchange = true;
    m_ended = false;
    m_outcome = ExchangeOutcome::kNone;
    st = ProgressState();
    st.nowMs = now;
    st.startMs = now;
    st.phase = ProgressPhase::kProbing;
    st.result.device = EventText(event, "device");
    if (!st.result.device.empty()) m_device = st.result.device;
  } else if (kind == "phase") {
    ProgressPhase phase = ProgressPhase::kPreparing;
    PhaseFromName(EventText(event, "phase"), &phase);
    if (phase != st.phase) st.phaseMs = now;
    st.phase = phase;
    st.mode = ProcedureMode(EventText(event, "procedure"));
    if (phase == ProgressPhase::kErasing) {
      st.sector = EventCount(event, "sector") - 1;
      st.sectors = EventCount(event, "sectors");
    }
  } else if (kind == "progress") {
    if (st.totalBytes < 0) st.countMs = now;
    st.totalBytes = EventCount(event, "total");
    st.doneBytes = EventCount(event, "done");
    const long blocks = EventCount(event, "blocks");
    st.blockBytes = blocks > 0 ? st.totalBytes / blocks : 0;
  } else if (kind == "end") {
    // Only an end that closes a start ends an exchange.
    const ExchangeOutcome outcome = OutcomeFromName(EventText(event, "outcome"));
    if (m_inExchange) {
      m_counts.Count(outcome);
      m_lastExchange = event;
      m_lastOutcome = outcome;
      const std::string sha256 = EventText(event, "image_sha256");
      if (!sha256.empty()) {
        m_imageSha256 = sha256;
        m_imageBytes = EventCount(event, "image_bytes");
      }
    }
    if (m_device.empty()) m_device = EventText(event, "device");
    m_inExchange = false;
    m_stateAtEnd = st;
    m_ended = true;
    m_end = event;
    m_outcome = outcome;
    st.phase = ProgressPhase::kEnded;
  }
  return event;
}
