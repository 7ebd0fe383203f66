/*
 * Turns the frequent reports of a running exchange into a sparse series of JSON lines. Start
 * resets what the stream remembers of the last events; Progress compares each report with that
 * memory and writes only a new phase, a new sector or a count that is due. Progress and LastCount
 * both write counts through Count, which also updates the memory. An end event has the same keys
 * whatever the outcome, with null or an empty text where there is no value.
 */
#include "exchange/events.h"

#include <nlohmann/json.hpp>

namespace {

// Least time between two progress events, in ms.
constexpr std::int64_t kProgressIntervalMs = 100;

using Json = nlohmann::ordered_json;

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// The phases as events name them.
const struct {
  ProgressPhase phase;
  const char* name;
} kPhaseNames[] = {{ProgressPhase::kProbing, "probe"},       {ProgressPhase::kPreparing, "prepare"},
                   {ProgressPhase::kErasing, "erase"},       {ProgressPhase::kSending, "sending"},
                   {ProgressPhase::kReceiving, "receiving"}, {ProgressPhase::kStoring, "commit"}};

}  // namespace

void WriteEventLine(std::FILE* out, const nlohmann::ordered_json& event) {
  // Texts that are not valid UTF-8 (a file name the handheld sent in
  // another code page) are written with replacement characters rather than
  // lost.
  const std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace);
  // dump without indentation escapes line ends inside texts, so the newline added here is the only
  // one and a reader can split the stream by lines.
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

const char* PhaseName(ProgressPhase phase) {
  // kIdle and kEnded have no row and give null, which Progress takes as nothing to announce.
  for (const auto& row : kPhaseNames) {
    if (row.phase == phase) return row.name;
  }
  return nullptr;
}

// On an unknown name *phase keeps its old value.
bool PhaseFromName(const std::string& name, ProgressPhase* phase) {
  for (const auto& row : kPhaseNames) {
    if (name == row.name) {
      *phase = row.phase;
      return true;
    }
  }
  return false;
}

const char* EventProcedure(const ExchangeResult& result) {
  return IsProcedureMode(result.mode) ? ProcedureName(result.mode) : nullptr;
}

void EventStream::Start(const ProgressState& state, unsigned graceMs, const std::string& image) {
  Json event = {{"event", "start"},          {"time", LocalTimeText("%Y-%m-%dT%H:%M:%S%z")},
                {"port", state.result.port}, {"device", TextOrNull(state.result.device)},
                {"cradle", TextOrNull(state.result.cradle)},
                {"procedure", nullptr},      {"file", TextOrNull(image)},
                {"grace", graceMs}};
  WriteEventLine(m_out, event);
  // The same stream can carry one exchange after another. A phase left over from the last one
  // could suppress the first phase event, and a left-over count the first progress event; -1
  // differs from any real count, including 0.
  m_phase = ProgressPhase::kIdle;
  m_sector = -1;
  m_counted = false;
  m_lastDone = -1;
}

void EventStream::Progress(const ProgressState& state) {
  // This has to come before the phase event and before the return for unnamed phases. If 4096
  // bytes were told last and the next report is already storing with 5000 done, the count of 5000
  // is written first and "commit" after it.
  if (!IsCounting(state)) LastCount(state);
  const char* name = PhaseName(state.phase);
  if (name == nullptr) return;
  const char* procedure = EventProcedure(state.result);
  // While erasing, each new sector is a change as well; in other phases the sector is ignored.
  if (state.phase != m_phase ||
      (state.phase == ProgressPhase::kErasing && state.sector != m_sector)) {
    Json event = {{"event", "phase"},
                  {"phase", name},
                  {"procedure", procedure ? Json(procedure) : Json(nullptr)}};
    if (state.phase == ProgressPhase::kErasing) {
      event["sector"] = ShownSector(state);
      event["sectors"] = state.sectors;
    }
    WriteEventLine(m_out, event);
    m_phase = state.phase;
    m_sector = state.sector;
  }
  if (!IsCounting(state)) return;
  const bool complete = state.doneBytes == state.totalBytes;
  if (state.doneBytes == m_lastDone) return;
  // The first count and the complete one skip the interval. Counts at 0, 40, 120 and 130 ms, the
  // last one complete, are told at 0, 120 and 130.
  if (m_counted && !complete && state.nowMs - m_lastCountMs < kProgressIntervalMs) return;
  Count(state);
}

void EventStream::LastCount(const ProgressState& state) {
  // Without m_counted an exchange that never moved a byte would still get a progress event,
  // because its 0 bytes differ from the initial -1.
  if (m_counted && state.doneBytes != m_lastDone) Count(state);
}

void EventStream::Count(const ProgressState& state) {
  Json event = {{"event", "progress"}, {"done", state.doneBytes}, {"total", state.totalBytes}};
  if (ProgressBlocks(state) > 0) {
    event["block"] = ProgressBlock(state);
    event["blocks"] = ProgressBlocks(state);
  }
  WriteEventLine(m_out, event);
  m_counted = true;
  m_lastCountMs = state.nowMs;
  m_lastDone = state.doneBytes;
}

void EventStream::Line(const std::string& text) {
  WriteEventLine(m_out, {{"event", "line"}, {"text", text}});
}

void EventStream::Box(const std::string& caption, const std::string& text) {
  WriteEventLine(m_out, {{"event", "box"}, {"caption", caption}, {"text", text}});
}

void EventStream::Wait(unsigned intervalMs) {
  WriteEventLine(m_out, {{"event", "wait"}, {"interval", intervalMs}});
}

void EventStream::End(const ExchangeResult& result, int exitStatus, double seconds) {
  const char* procedure = EventProcedure(result);
  // A negative total or image size means that none is known and a signal of 0 that there was none;
  // these are written as null, so a script cannot mistake them for numbers.
  Json event = {{"event", "end"},
                {"outcome", OutcomeName(result.outcome)},
                {"exit", exitStatus},
                {"port", result.port},
                {"device", TextOrNull(result.device)},
                {"cradle", TextOrNull(result.cradle)},
                {"procedure", procedure ? Json(procedure) : Json(nullptr)},
                {"step", TextOrNull(result.step)},
                {"file", TextOrNull(result.file)},
                {"bytes", result.bytesDone},
                {"total", result.bytesTotal < 0 ? Json(nullptr) : Json(result.bytesTotal)},
                {"seconds", seconds},
                {"text", result.text},
                {"box", result.box},
                {"hint", TextOrNull(result.hint)},
                {"signal", result.signal ? Json(result.signal) : Json(nullptr)},
                {"image_sha256", TextOrNull(result.imageSha256)},
                {"image_bytes", result.imageBytes < 0 ? Json(nullptr) : Json(result.imageBytes)},
                {"run_id", TextOrNull(result.runId)}};
  WriteEventLine(m_out, event);
}
