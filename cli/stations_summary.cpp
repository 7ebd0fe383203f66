#include "cli/stations_summary.h"

#include <algorithm>
#include <cstdio>

namespace {

// The table's cell for a text field of the end event: "-" when none.
std::string Cell(const StationTrack::Json& end, const char* key) {
  const std::string text = EventText(end, key);
  return text.empty() ? "-" : text;
}

// The outcome of a station, from its end event or, without one, from how
// the process ended.
std::string Outcome(const Station& s) {
  if (s.unplugged) return "unplugged";
  if (s.track.ended()) return OutcomeName(s.track.outcome());
  if (s.pid < 0) return "not started";
  if (s.killedBy != 0) return "killed by signal " + std::to_string(s.killedBy);
  return "ended with status " + std::to_string(s.status);
}

// A table on standard error: columns aligned, those in right to the right.
void PrintTable(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& right) {
  const size_t columns = right.size();
  std::vector<size_t> width(columns, 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], row[c].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
      const std::string pad(width[c] - row[c].size(), ' ');
      line += right[c] ? pad + row[c] : row[c] + (c + 1 < columns ? pad : "");
      if (c + 1 < columns) line += "  ";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

}  // namespace

void PrintServeSummary(const std::vector<Station>& stations) {
  std::vector<std::vector<std::string>> rows = {
      {"port", "device", "done", "failed", "last exchange", "outcome"}};
  for (const Station& s : stations) {
    const bool any = !s.track.lastExchange().is_null();
    rows.push_back({s.port, any ? Cell(s.track.lastExchange(), "device") : "-",
                    std::to_string(s.track.done()), std::to_string(s.track.failed()),
                    any ? OutcomeName(s.track.lastOutcome()) : "-", Outcome(s)});
  }
  PrintTable(rows, {false, false, true, true, false, false});
}

void PrintSummary(const std::vector<Station>& stations) {
  std::vector<std::vector<std::string>> rows = {
      {"port", "device", "procedure", "file", "bytes", "seconds", "outcome"}};
  for (const Station& s : stations) {
    char seconds[32] = "-";
    const auto it = s.track.end().find("seconds");
    if (s.track.ended() && it != s.track.end().end() && it->is_number()) {
      std::snprintf(seconds, sizeof seconds, "%.1f", it->get<double>());
    }
    rows.push_back({s.port, s.track.ended() ? Cell(s.track.end(), "device") : "-",
                    s.track.ended() ? Cell(s.track.end(), "procedure") : "-",
                    s.track.ended() ? Cell(s.track.end(), "file") : "-",
                    s.track.ended() ? std::to_string(EventCount(s.track.end(), "bytes")) : "-",
                    seconds, Outcome(s)});
  }
  PrintTable(rows, {false, false, false, false, true, true, false});
}
