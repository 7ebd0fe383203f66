#include "cli/history_view.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/shown_line.h"
#include "exchange/exit_status.h"
#include "exchange/text_columns.h"
#include "platform/digest.h"
#include "platform/language.h"
#include "records/run_database.h"
#include "records/run_records.h"
#include "records/schema.h"

const char kTimeForms[] = "YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] (local time) or today";

namespace {

using Json = nlohmann::ordered_json;

constexpr std::int64_t kMsPerSecond = 1000;
constexpr double kPercent = 100.0;

// The table's columns: a header and a width (a longer value widens its
// line only); numbers right-aligned.
struct TableColumn {
  const char* header;
  int width;
  bool right;
};
const TableColumn kRecordTable[] = {
    {"started", 19, false}, {"port", 12, false}, {"procedure", 13, false},
    {"outcome", 11, false}, {"step", 10, false}, {"bytes", 9, true},
    {"seconds", 8, true},   {"file", 0, false},  {"text", 0, false}};
const TableColumn kSummaryTable[] = {{"", 24, false},
                                     {"exchanges", 9, true},
                                     {"succeeded", 9, true},
                                     {"share", 7, true},
                                     {"failed by step", 0, false}};

template <size_t N>
void PrintRow(std::FILE* out, const TableColumn (&columns)[N],
              const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < N && i < cells.size(); ++i) {
    // One line a row: a box's lines joined.
    std::string cell = cells[i].empty() ? std::string("-") : cells[i];
    for (char& c : cell) {
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    const int pad = columns[i].width - static_cast<int>(TextColumns(cell));
    if (i > 0) line += "  ";
    if (columns[i].right && pad > 0) line += std::string(static_cast<size_t>(pad), ' ');
    line += cell;
    if (!columns[i].right && pad > 0 && i + 1 < N)
      line += std::string(static_cast<size_t>(pad), ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::fprintf(out, "%s\n", line.c_str());
}

template <size_t N>
void PrintHeader(std::FILE* out, const TableColumn (&columns)[N], const char* first = nullptr) {
  std::vector<std::string> cells;
  for (const TableColumn& c : columns) cells.push_back(ShownText(c.header));
  if (first != nullptr) cells[0] = ShownText(first);
  PrintRow(out, columns, cells);
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", s);
  return text;
}

// A field of CSV: quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : ",") + CsvField(fields[i]);
  return line + "\r\n";
}

std::string ValueText(const ColumnValue& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  if (const long long* n = std::get_if<long long>(&v)) return std::to_string(*n);
  if (const double* d = std::get_if<double>(&v)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *d);
    return text;
  }
  return "";
}

Json ValueJson(const ColumnValue& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  if (const long long* n = std::get_if<long long>(&v)) return *n;
  if (const double* d = std::get_if<double>(&v))
    return std::round(*d * kMsPerSecond) / kMsPerSecond;
  return nullptr;
}

void WriteJsonLine(std::FILE* out, const Json& object) {
  const std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::fprintf(out, "%s\n", line.c_str());
}

RunFilter FilterOf(const CommandLine& line) {
  RunFilter f;
  f.sinceMs = line.sinceMs;
  f.untilMs = line.untilMs;
  f.ports = line.ports;
  f.outcomes = line.outcomes;
  f.procedures = line.procedures;
  return f;
}

// The records: the table, or every column as CSV or JSON Lines.
bool PrintRows(RunDatabase& db, const CommandLine& line, std::FILE* out, long long* rows,
               std::string* error) {
  const std::vector<RecordColumn>& columns = RecordColumns();
  if (line.csv) {
    std::vector<std::string> header;
    for (const RecordColumn& c : columns) header.push_back(c.name);
    header.push_back("sent_at");
    std::fputs(CsvLine(header).c_str(), out);
  } else if (!line.json) {
    PrintHeader(out, kRecordTable);
  }
  return db.Select(
      FilterOf(line),
      [&](const StoredRecord& row) {
        ++*rows;
        const RunRecord& r = row.record;
        if (line.csv || line.json) {
          std::vector<std::string> fields;
          Json object;
          for (const RecordColumn& c : columns) {
            const ColumnValue v = c.get(r);
            fields.push_back(ValueText(v));
            object[c.name] = ValueJson(v);
          }
          fields.push_back(row.sentAt);
          object["sent_at"] = row.sentAt.empty() ? Json(nullptr) : Json(row.sentAt);
          if (line.csv) {
            std::fputs(CsvLine(fields).c_str(), out);
          } else {
            WriteJsonLine(out, object);
          }
          return;
        }
        std::string started = r.startedAt.substr(0, 19);
        if (started.size() > 10) started[10] = ' ';
        // The procedure and the outcome by their names as shown; the rest
        // as recorded.
        PrintRow(out, kRecordTable,
                 {started, r.cradle.empty() ? r.port : r.cradle, ShownText(r.procedure),
                  ShownText(r.outcome), r.step, std::to_string(r.bytesDone), Seconds(r.seconds),
                  r.imagePath.empty() ? r.dataFile : r.imagePath, r.text});
      },
      error);
}

const struct {
  SummaryBy by;
  const char* name;   // in exports
  const char* title;  // above its table
  const char* key;    // its first column
} kSummaries[] = {{SummaryBy::kStation, "station", "By station", "station"},
                  {SummaryBy::kImage, "image", "By image", "image"},
                  {SummaryBy::kDay, "day", "By day", "day"}};

std::string Share(const SummaryRow& row) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%",
                row.exchanges > 0 ? kPercent * static_cast<double>(row.succeeded) /
                                        static_cast<double>(row.exchanges)
                                  : 0.0);
  return text;
}

std::string FailedBy(const SummaryRow& row, const char* between, const char* within) {
  std::string text;
  for (const auto& [why, n] : row.failedBy) {
    text += (text.empty() ? "" : between) + why + within + std::to_string(n);
  }
  return text;
}

bool PrintSummary(RunDatabase& db, const CommandLine& line, std::FILE* out, long long* counted,
                  std::string* error) {
  if (line.csv) {
    std::fputs(
        CsvLine({"by", "key", "detail", "exchanges", "succeeded", "failed", "share", "failed_by"})
            .c_str(),
        out);
  }
  long long uncounted = 0;
  for (size_t s = 0; s < sizeof kSummaries / sizeof kSummaries[0]; ++s) {
    const auto& summary = kSummaries[s];
    std::vector<SummaryRow> rows;
    if (!db.Summarize(FilterOf(line), summary.by, &rows, &uncounted, error)) return false;
    if (!line.csv && !line.json) {
      std::fprintf(out, "%s%s\n", s == 0 ? "" : "\n", ShownText(summary.title).c_str());
      PrintHeader(out, kSummaryTable, summary.key);
    }
    for (const SummaryRow& row : rows) {
      if (summary.by == SummaryBy::kStation) *counted += row.exchanges;
      const long long failed = row.exchanges - row.succeeded;
      const double share = row.exchanges > 0 ? static_cast<double>(row.succeeded) /
                                                   static_cast<double>(row.exchanges)
                                             : 0.0;
      if (line.csv) {
        char shareText[32];
        std::snprintf(shareText, sizeof shareText, "%.4f", share);
        std::fputs(CsvLine({summary.name, row.key, row.detail, std::to_string(row.exchanges),
                            std::to_string(row.succeeded), std::to_string(failed), shareText,
                            FailedBy(row, ";", ":")})
                       .c_str(),
                   out);
      } else if (line.json) {
        Json failedBy = Json::object();
        for (const auto& [why, n] : row.failedBy) failedBy[why] = n;
        WriteJsonLine(out, {{"by", summary.name},
                            {"key", row.key},
                            {"detail", row.detail.empty() ? Json(nullptr) : Json(row.detail)},
                            {"exchanges", row.exchanges},
                            {"succeeded", row.succeeded},
                            {"failed", failed},
                            {"share", std::round(share * 10000) / 10000},
                            {"failed_by", failedBy}});
      } else {
        std::string key = row.key;
        // A hash is told by its first digits, with the path it came from.
        if (summary.by == SummaryBy::kImage && row.key != row.detail) {
          key = ShortSha256(row.key) + "  " + row.detail;
        }
        PrintRow(out, kSummaryTable,
                 {key, std::to_string(row.exchanges), std::to_string(row.succeeded), Share(row),
                  FailedBy(row, ", ", " ")});
      }
    }
  }
  if (uncounted > 0) {
    PrintShownf(stderr,
                "zorvan: %lld records of the old history have no outcome and are not counted",
                uncounted);
  }
  return true;
}

int Push(RunRecords& records) {
  const SendResult r = records.Push();
  const std::string server = records.config().serverUri.empty()
                                 ? std::string("the line's server")
                                 : ServerLabel(records.config().serverUri);
  if (r.error.empty()) {
    PrintShownf(stdout, "zorvan: %lld record%s sent to %s; none wait", r.sent,
                r.sent == 1 ? "" : "s", server.c_str());
    return kExitSuccess;
  }
  PrintShownf(stderr, "zorvan: %lld record%s sent to %s, %lld still wait: %s", r.sent,
              r.sent == 1 ? "" : "s", server.c_str(), r.waiting, r.error.c_str());
  return kExitFailure;
}

}  // namespace

bool HistoryFiltered(const CommandLine& line) {
  return !line.ports.empty() || !line.outcomes.empty() || !line.procedures.empty() ||
         line.sinceMs || line.untilMs;
}

bool ParseTimeBound(const std::string& text, bool until, std::int64_t* ms) {
  // '0' a digit; the date and the time may be parted by a blank or a T.
  static const char kPattern[] = "0000-00-00 00:00:00";
  static const size_t kLengths[] = {10, 16, 19};  // a day, with minutes, with seconds
  tm asked = {};
  bool dayAlone = true;
  if (text == "today") {
    const time_t now = ::time(nullptr);
    ::localtime_r(&now, &asked);
    asked.tm_hour = asked.tm_min = asked.tm_sec = 0;
  } else {
    if (std::find(std::begin(kLengths), std::end(kLengths), text.size()) == std::end(kLengths)) {
      return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
      const char want = kPattern[i];
      const bool fits = want == '0'   ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                        : want == ' ' ? text[i] == ' ' || text[i] == 'T'
                                      : text[i] == want;
      if (!fits) return false;
    }
    const auto number = [&text](size_t at, size_t n) { return std::stoi(text.substr(at, n)); };
    asked.tm_year = number(0, 4) - 1900;
    asked.tm_mon = number(5, 2) - 1;
    asked.tm_mday = number(8, 2);
    dayAlone = text.size() == 10;
    if (!dayAlone) {
      asked.tm_hour = number(11, 2);
      asked.tm_min = number(14, 2);
    }
    if (text.size() == 19) asked.tm_sec = number(17, 2);
  }
  tm t = asked;
  t.tm_isdst = -1;
  const time_t when = ::mktime(&t);
  // A day or hour that does not exist comes back as another.
  if (when == static_cast<time_t>(-1) || t.tm_year != asked.tm_year || t.tm_mon != asked.tm_mon ||
      t.tm_mday != asked.tm_mday || (!dayAlone && t.tm_hour != asked.tm_hour) ||
      t.tm_min != asked.tm_min || t.tm_sec != asked.tm_sec) {
    return false;
  }
  if (dayAlone && until) {
    tm next = asked;
    ++next.tm_mday;
    next.tm_isdst = -1;
    *ms = static_cast<std::int64_t>(::mktime(&next)) * kMsPerSecond;
    return true;
  }
  *ms = static_cast<std::int64_t>(when) * kMsPerSecond;
  return true;
}

int PrintRecords(RunDatabase& db, const CommandLine& line, std::FILE* out) {
  long long rows = 0;
  std::string error;
  const bool printed = line.summary ? PrintSummary(db, line, out, &rows, &error)
                                    : PrintRows(db, line, out, &rows, &error);
  if (!printed) {
    PrintNamed(stderr, error);
    return kExitFailure;
  }
  if (rows == 0) {
    PrintShown(stderr, HistoryFiltered(line) ? "zorvan: no exchanges match"
                                             : "zorvan: no exchanges recorded yet");
  }
  return kExitSuccess;
}

int RunHistory(const CommandLine& line) {
  // The recorder main.cpp installed, made from this same command line.
  RunRecords& records = *RunRecords::Installed();
  if (line.push) return Push(records);
  std::string error;
  RunDatabase* db = records.Database(&error);
  if (db == nullptr) {
    PrintNamed(stderr, error);
    return kExitFailure;
  }
  return PrintRecords(*db, line, stdout);
}
