/*
 * Builds the closing table of the stations and prints it on standard error. Both entry points turn
 * each station into a row of ready-made text cells under a heading row, close the row with the
 * station's outcome and pass all rows to one printer. One takes its cells from the station's end
 * event, the other from the counts and the last exchange kept in its track. Rows, headings and
 * alignment flags are matched by position alone, so a change to one has to be made in all three.
 */
#include "cli/stations_summary.h"

#include <algorithm>
#include <cstdio>

#include "exchange/text_columns.h"
#include "platform/digest.h"
#include "platform/language.h"

namespace {

// The table's cell for a text field of the end event: "-" when none.
std::string Cell(const StationTrack::Json& end, const char* key) {
  const std::string text = EventText(end, key);
  return text.empty() ? "-" : text;
}

// The outcome of a station, from its end event or, without one, from how
// the process ended.
std::string Outcome(const Station& s) {
  // The first test that holds decides. Unplugged hides even an end event, and an end event hides
  // how the process ended: a station that reported its outcome and was then killed still shows
  // that outcome.
  if (s.unplugged) return ShownText("unplugged");
  if (s.track.ended()) return ShownText(OutcomeName(s.track.outcome()));
  if (s.pid < 0) return ShownText("not started");
  if (s.killedBy != 0) return ShownText("killed by signal " + std::to_string(s.killedBy));
  return ShownText("ended with status " + std::to_string(s.status));
}

// A table on standard error: the header (as shown) first, columns aligned,
// those in right to the right.
void PrintTable(std::vector<std::vector<std::string>> rows, const std::vector<bool>& right) {
  // Headings are replaced before any width is measured, because the shown text can be longer than
  // the key. There must be at least the heading row, as front() on an empty table is undefined.
  for (std::string& heading : rows.front()) heading = ShownText(heading);
  const size_t columns = right.size();
  std::vector<size_t> width(columns, 0);
  for (const auto& row : rows) {
    // Cells are read up to the length of right without a check, so no row may be shorter than
    // that.
    for (size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], TextColumns(row[c]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < columns; ++c) {
      const std::string pad(width[c] - TextColumns(row[c]), ' ');
      // With a width of 5 the cell "12" gets three spaces, before it in a right-aligned column and
      // after it otherwise. A left-aligned last column gets none, so lines do not end in blanks.
      line += right[c] ? pad + row[c] : row[c] + (c + 1 < columns ? pad : "");
      if (c + 1 < columns) line += "  ";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
}

// The image cells of a row: its short SHA-256 and size, "-" when none.
std::vector<std::string> ImageCells(const std::string& sha256, long long bytes) {
  // Two cells come back in either case, which keeps the outcome under its heading. Without a
  // digest the size is not shown, whatever bytes holds.
  if (sha256.empty()) return {"-", "-"};
  return {ShortSha256(sha256), std::to_string(bytes)};
}

}  // namespace

void PrintServeSummary(const std::vector<Station>& stations) {
  std::vector<std::vector<std::string>> rows = {{"port", "device", "done", "failed", "interrupted",
                                                 "last exchange", "sha256", "image bytes",
                                                 "outcome"}};
  for (const Station& s : stations) {
    const StationTrack& t = s.track;
    const bool any = !t.lastExchange().is_null();
    std::vector<std::string> row = {s.port,
                                    t.device().empty() ? "-" : t.device(),
                                    std::to_string(t.counts().done),
                                    std::to_string(t.counts().failed),
                                    std::to_string(t.counts().interrupted),
                                    any ? ShownText(OutcomeName(t.lastOutcome())) : "-"};
    for (std::string& cell : ImageCells(t.imageSha256(), t.imageBytes())) row.push_back(cell);
    row.push_back(Outcome(s));
    rows.push_back(row);
  }
  PrintTable(rows, {false, false, true, true, true, false, false, true, false});
}

void PrintSummary(const std::vector<Station>& stations) {
  std::vector<std::vector<std::string>> rows = {{"port", "device", "procedure", "file", "bytes",
                                                 "seconds", "sha256", "image bytes", "outcome"}};
  for (const Station& s : stations) {
    const StationTrack::Json& end = s.track.end();
    const bool ended = s.track.ended();
    char seconds[32] = "-";
    const auto it = end.find("seconds");
    // A field that is missing or no number leaves the "-" in place; get<double> would throw on a
    // text. A value of 12.34 shows as "12.3".
    if (ended && it != end.end() && it->is_number()) {
      std::snprintf(seconds, sizeof seconds, "%.1f", it->get<double>());
    }
    std::vector<std::string> row = {s.port,
                                    ended ? Cell(end, "device") : "-",
                                    ended ? ShownText(Cell(end, "procedure")) : "-",
                                    ended ? Cell(end, "file") : "-",
                                    ended ? std::to_string(EventCount(end, "bytes")) : "-",
                                    seconds};
    for (std::string& cell :
         ImageCells(EventText(end, "image_sha256"), EventCount(end, "image_bytes"))) {
      row.push_back(cell);
    }
    row.push_back(Outcome(s));
    rows.push_back(row);
  }
  PrintTable(rows, {false, false, false, false, true, true, false, true, false});
}
