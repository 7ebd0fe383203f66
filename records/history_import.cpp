#include "records/history_import.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

constexpr int kFields = 8;
constexpr long long kMsPerSecond = 1000;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
// A line's time: years of four digits from the program's epoch on, the
// widest offset any zone has (+14:00), in minutes.
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 9999;
constexpr int kMaxOffsetMinutes = 14 * 60;
// The longest an exchange may have lasted, s (about 31 years): longer than
// any did, and its start stays a time of four-digit years.
constexpr double kMaxSeconds = 1e9;

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    const std::string field = line.substr(start, tab - start);
    fields.push_back(field == "-" ? "" : field);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// "2026-05-04 09:12:30 +0200": the instant in ms and the offset in minutes.
bool ParseTime(const std::string& text, long long* ms, int* offsetMinutes) {
  int y, mo, d, h, mi, s, off;
  char sign;
  int used = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c%4d%n", &y, &mo, &d, &h, &mi, &s, &sign,
                  &off, &used) != 8 ||
      static_cast<size_t>(used) != text.size() || (sign != '+' && sign != '-')) {
    return false;
  }
  // Each field within its range (sscanf takes any number of its width): a
  // time that is none is no record's time. The clock the lines were written
  // by never shows a leap second.
  const int offHours = off / 100;
  const int offMinutes = off % 100;
  if (y < kFirstYear || y > kLastYear || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 ||
      mi < 0 || mi > 59 || s < 0 || s > 59 || off < 0 || offMinutes > 59 ||
      offHours * kMinutesPerHour + offMinutes > kMaxOffsetMinutes) {
    return false;
  }
  tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  const int minutes = offHours * kMinutesPerHour + offMinutes;
  *offsetMinutes = sign == '-' ? -minutes : minutes;
  const long long local = static_cast<long long>(::timegm(&t));
  *ms = (local - static_cast<long long>(*offsetMinutes) * kSecondsPerMinute) * kMsPerSecond;
  return true;
}

}  // namespace

std::vector<RunRecord> RecordsOfHistory(const std::string& text, const std::string& host,
                                        const std::string& user) {
  std::vector<RunRecord> records;
  long long lastMs = 0;
  int lastOffset = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    RunRecord r;
    r.host = host;
    r.user = user;
    const std::vector<std::string> f = Fields(line);
    long long endedMs = 0;
    int offset = 0;
    char* end = nullptr;
    bool read = f.size() == kFields && ParseTime(f[0], &endedMs, &offset);
    long long bytes = 0;
    double seconds = 0;
    if (read) {
      bytes = std::strtoll(f[5].c_str(), &end, 10);
      read = !f[5].empty() && *end == '\0';
      seconds = std::strtod(f[6].c_str(), &end);
      read = read && !f[6].empty() && *end == '\0' && std::isfinite(seconds) && seconds >= 0 &&
             seconds <= kMaxSeconds;
    }
    if (!read) {
      r.text = line;
      r.startedMs = r.endedMs = lastMs;
      r.startedAt = r.endedAt = IsoTimeAt(lastMs, lastOffset);
      records.push_back(r);
      continue;
    }
    r.endedMs = endedMs;
    r.startedMs = endedMs - std::llround(seconds * kMsPerSecond);
    r.endedAt = IsoTimeAt(r.endedMs, offset);
    r.startedAt = IsoTimeAt(r.startedMs, offset);
    r.port = f[1];
    r.device = f[2];
    // "no answer" and "-" name no procedure.
    const char mode = ProcedureMode(f[3]);
    if (mode != 0) r.procedure = f[3];
    (mode == '$' ? r.imagePath : r.dataFile) = f[4];
    r.bytesDone = bytes;
    r.seconds = seconds;
    r.text = f[7];
    lastMs = endedMs;
    lastOffset = offset;
    records.push_back(r);
  }
  return records;
}
