#include "exchange/run_record.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "exchange/events.h"

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr long kSecondsPerMinute = 60;
constexpr long kMinutesPerHour = 60;

RunRecorder* g_recorder = nullptr;

}  // namespace

void SetRunRecorder(RunRecorder* recorder) { g_recorder = recorder; }

RunRecorder* InstalledRunRecorder() { return g_recorder; }

void SendPendingRecords() {
  if (g_recorder != nullptr) g_recorder->SendPending();
}

std::int64_t WallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string IsoLocalTime(std::int64_t ms) {
  // Whole seconds toward the past, so that the milliseconds are never
  // negative before 1970.
  std::int64_t seconds = ms / kMsPerSecond;
  std::int64_t rest = ms % kMsPerSecond;
  if (rest < 0) {
    rest += kMsPerSecond;
    --seconds;
  }
  const time_t t = static_cast<time_t>(seconds);
  tm local;
  ::localtime_r(&t, &local);
  char day[32];
  ::strftime(day, sizeof day, "%Y-%m-%dT%H:%M:%S", &local);
  const long offsetMinutes = local.tm_gmtoff / kSecondsPerMinute;
  const long away = std::labs(offsetMinutes);
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", day, static_cast<int>(rest),
                offsetMinutes < 0 ? '-' : '+', away / kMinutesPerHour, away % kMinutesPerHour);
  return text;
}

RunRecord RecordOfExchange(const ExchangeResult& result, std::int64_t startedMs,
                           std::int64_t endedMs, double seconds) {
  RunRecord r;
  r.runId = result.runId;
  r.startedMs = startedMs;
  r.endedMs = endedMs;
  r.startedAt = IsoLocalTime(startedMs);
  r.endedAt = IsoLocalTime(endedMs);
  r.port = result.port;
  r.device = result.device;
  r.cradle = result.cradle;
  // The events' rule: none before the probe was judged, none for no answer.
  const char* procedure = EventProcedure(result);
  r.procedure = procedure != nullptr ? procedure : "";
  if (result.mode == '$') {
    r.imagePath = result.file;
  } else if (procedure != nullptr) {
    r.dataFile = result.file;
    r.dataBytes = result.bytesTotal;
  }
  r.imageSha256 = result.imageSha256;
  r.imageBytes = result.imageBytes;
  r.outcome = OutcomeName(result.outcome);
  r.step = result.step;
  r.bytesDone = result.bytesDone;
  r.bytesTotal = result.bytesTotal;
  r.seconds = seconds;
  r.text = result.text;
  r.hint = result.hint;
  r.signal = result.signal;
  return r;
}
