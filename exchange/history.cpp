/*
 * Ties an exchange to the life of one object: construction resets the progress state, destruction
 * ends the exchange and writes its record. g_active lets a run that is about to end write the
 * record without that object at hand. The contents come from the global progress state, so Write
 * must run before another exchange begins.
 */
#include "exchange/history.h"

#include <cstdio>
#include <string>

#include "exchange/progress.h"
#include "exchange/run_record.h"
#include "platform/codepage.h"
#include "platform/language.h"
#include "platform/run_id.h"
#include "platform/serial.h"

namespace {

ExchangeRecord* g_active = nullptr;
bool g_skipUnanswered = false;
bool g_warned = false;

}  // namespace

ExchangeRecord::ExchangeRecord(const CString& port) : m_startedMs(WallClockMs()) {
  // A network port's device is its URL, also when a COMn stands for it.
  const std::string url = PortUrl(port);
  ProgressExchangeBegins(GbkToUtf8(port.str()), url.empty() ? ResolvePortName(port) : url,
                         PortCradle(port));
  // Has to follow ProgressExchangeBegins, which replaces the whole state and would lose the id.
  ProgressRunId(NewUuid());
  g_active = this;
}

ExchangeRecord::~ExchangeRecord() {
  // Ending comes first, as it fixes the end instant from which Write takes the duration.
  ProgressExchangeEnds();
  if (g_active == this) g_active = nullptr;
  if (!m_bDone) Write();
}

void ExchangeRecord::RecordInterrupted() {
  if (g_active == nullptr) return;
  g_active->Write();
}

bool ExchangeRecord::InProgress() { return g_active != nullptr; }

void ExchangeRecord::SkipUnansweredProbes(bool skip) { g_skipUnanswered = skip; }

void ExchangeRecord::Write() {
  // Set before the early returns, so that a skipped or failed record is not tried again by the
  // destructor.
  m_bDone = true;
  const ProgressState& state = CurrentProgress();
  const ExchangeResult& result = CurrentResult();
  if (g_skipUnanswered && !IsProcedureMode(result.mode)) return;
  RunRecorder* recorder = InstalledRunRecorder();
  if (recorder == nullptr) return;
  const double seconds = ExchangeSeconds(state);
  std::string error;
  // A failure does not stop later exchanges from trying; only the message is limited to one per
  // process.
  if (!recorder->Write(RecordOfExchange(result, m_startedMs, WallClockMs(), seconds), &error) &&
      !g_warned) {
    g_warned = true;
    const std::string line = "zorvan: the record of this exchange cannot be written (" + error +
                             "); going on without it";
    std::fprintf(stderr, "%s\n", ShownText(line).c_str());
  }
}
