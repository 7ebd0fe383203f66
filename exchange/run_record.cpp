/*
 * Builds the record of an ended exchange from its result, writes instants as ISO 8601 text, and
 * holds the pointer to the installed recorder. RecordOfExchange only fills in a value; storing and
 * sending are left to the recorder.
 */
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

// Not owned: nothing here deletes it, and replacing it leaves the former recorder as it was.
RunRecorder* g_recorder = nullptr;

// ms as whole seconds toward the past and the ms after them, so that the
// ms are never negative before 1970.
time_t FlooredSeconds(std::int64_t ms, int* rest) {
  // Division rounds toward zero, so a negative remainder borrows one second: -1 ms gives 0 and -1,
  // which become second -1 and 999 ms.
  std::int64_t seconds = ms / kMsPerSecond;
  std::int64_t part = ms % kMsPerSecond;
  if (part < 0) {
    part += kMsPerSecond;
    --seconds;
  }
  *rest = static_cast<int>(part);
  return static_cast<time_t>(seconds);
}

// A time of day with its ms and its offset from UTC in minutes, in the
// records' form.
std::string IsoText(const tm& wall, int ms, long offsetMinutes) {
  char day[32];
  ::strftime(day, sizeof day, "%Y-%m-%dT%H:%M:%S", &wall);
  // The sign is printed on its own, so the hours and minutes come from the absolute value: -210
  // minutes become "-03:30".
  const long away = std::labs(offsetMinutes);
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", day, ms, offsetMinutes < 0 ? '-' : '+',
                away / kMinutesPerHour, away % kMinutesPerHour);
  return text;
}

}  // namespace

void SetRunRecorder(RunRecorder* recorder) { g_recorder = recorder; }

RunRecorder* InstalledRunRecorder() { return g_recorder; }

void SendPendingRecords() {
  if (g_recorder != nullptr) g_recorder->SendPending();
}

std::int64_t WallClockMs() {
  using namespace std::chrono;
  // This clock can be set while an exchange runs, which is why a record takes its duration as a
  // separate argument.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string IsoLocalTime(std::int64_t ms) {
  int rest = 0;
  const time_t t = FlooredSeconds(ms, &rest);
  tm local;
  ::localtime_r(&t, &local);
  // tm_gmtoff is in seconds east of UTC and reflects summer time at that instant: 7200 becomes 120
  // minutes, "+02:00".
  return IsoText(local, rest, local.tm_gmtoff / kSecondsPerMinute);
}

std::string IsoTimeAt(std::int64_t ms, int offsetMinutes) {
  int rest = 0;
  // Shifting the instant first lets gmtime_r yield the wall time at that offset, whatever the
  // system's time zone.
  const time_t t = FlooredSeconds(
      ms + static_cast<std::int64_t>(offsetMinutes) * kSecondsPerMinute * kMsPerSecond, &rest);
  tm wall;
  ::gmtime_r(&t, &wall);
  return IsoText(wall, rest, offsetMinutes);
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
  // A std::string must not be assigned a null pointer, so no procedure becomes an empty text.
  r.procedure = procedure != nullptr ? procedure : "";
  // The result has one file field for both kinds of exchange, and the mode decides its column.
  // Without a procedure both columns stay empty and dataBytes stays -1.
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
