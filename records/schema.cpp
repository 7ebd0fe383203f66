/*
 * Turns a record into column values and back, and holds the statements that create the tables for
 * them. One list pairs each column's name with a getter and a setter, so code that walks it needs
 * no field names of its own. Missing values travel as NULL: the shared helpers turn an empty text
 * or a negative count into none, and the setters turn none back into the field's empty value. A
 * name in the list has to exist in both CREATE TABLE texts.
 */
#include "records/schema.h"

namespace {

// A record with an empty start or end time yields NULL here, which the NOT NULL time columns
// refuse.
ColumnValue Text(const std::string& text) {
  return text.empty() ? ColumnValue() : ColumnValue(text);
}
// A count, none when negative.
ColumnValue Count(long long n) { return n < 0 ? ColumnValue() : ColumnValue(n); }

// Numbers are spelled out when a text field meets them: 7 gives "7", and 1.5 gives "1.500000"
// because std::to_string writes six decimals. NULL gives "".
std::string AsText(const ColumnValue& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  if (const long long* n = std::get_if<long long>(&v)) return std::to_string(*n);
  if (const double* d = std::get_if<double>(&v)) return std::to_string(*d);
  return "";
}
// A real loses its fraction (2.9 gives 2); NULL and text both give none, the value by which the
// field says it has no count.
long long AsCount(const ColumnValue& v, long long none) {
  if (const long long* n = std::get_if<long long>(&v)) return *n;
  if (const double* d = std::get_if<double>(&v)) return static_cast<long long>(*d);
  return none;
}
// A whole number is widened; NULL and text read as 0, so missing seconds cannot be told from 0
// seconds afterwards.
double AsReal(const ColumnValue& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const long long* n = std::get_if<long long>(&v)) return static_cast<double>(*n);
  return 0;
}

// The member's name is pasted into both lambdas, so getter and setter cannot drift to different
// fields. The lambdas capture nothing, which is what lets them convert to the plain function
// pointers of RecordColumn.
#define TEXT_COLUMN(column, member, type)                                \
  {                                                                      \
    column, type, [](const RunRecord& r) { return Text(r.member); },     \
        [](RunRecord& r, const ColumnValue& v) { r.member = AsText(v); } \
  }
// With none as -1, an unknown size goes out as NULL and comes back as -1, while a size of 0 is
// stored as 0.
#define COUNT_COLUMN(column, member, none)                                            \
  {                                                                                   \
    column, ColumnType::kInteger, [](const RunRecord& r) { return Count(r.member); }, \
        [](RunRecord& r, const ColumnValue& v) { r.member = AsCount(v, none); }       \
  }

// The order here is the order ColumnNames gives, so values bound or read by position must follow
// it too. The vector is filled during static initialisation; initialisers in other source files
// must not rely on it.
const std::vector<RecordColumn> kColumns = {
    TEXT_COLUMN("run_id", runId, ColumnType::kUuid),
    TEXT_COLUMN("started_at", startedAt, ColumnType::kTime),
    TEXT_COLUMN("ended_at", endedAt, ColumnType::kTime),
    TEXT_COLUMN("host", host, ColumnType::kText),
    TEXT_COLUMN("user_name", user, ColumnType::kText),
    TEXT_COLUMN("program_version", programVersion, ColumnType::kText),
    TEXT_COLUMN("port", port, ColumnType::kText),
    TEXT_COLUMN("device", device, ColumnType::kText),
    TEXT_COLUMN("cradle", cradle, ColumnType::kText),
    TEXT_COLUMN("procedure", procedure, ColumnType::kText),
    TEXT_COLUMN("image_path", imagePath, ColumnType::kText),
    TEXT_COLUMN("image_sha256", imageSha256, ColumnType::kText),
    COUNT_COLUMN("image_bytes", imageBytes, -1),
    TEXT_COLUMN("data_file", dataFile, ColumnType::kText),
    COUNT_COLUMN("data_bytes", dataBytes, -1),
    TEXT_COLUMN("outcome", outcome, ColumnType::kText),
    TEXT_COLUMN("step", step, ColumnType::kText),
    // Bytes moved is a count also when it is 0.
    {"bytes_done", ColumnType::kInteger,
     [](const RunRecord& r) { return ColumnValue(r.bytesDone); },
     [](RunRecord& r, const ColumnValue& v) { r.bytesDone = AsCount(v, 0); }},
    COUNT_COLUMN("bytes_total", bytesTotal, -1),
    {"seconds", ColumnType::kReal, [](const RunRecord& r) { return ColumnValue(r.seconds); },
     [](RunRecord& r, const ColumnValue& v) { r.seconds = AsReal(v); }},
    TEXT_COLUMN("text", text, ColumnType::kText),
    TEXT_COLUMN("hint", hint, ColumnType::kText),
    {"signal", ColumnType::kInteger,
     [](const RunRecord& r) {
       // 0 stands for no signal and is stored as NULL, which the setter reads back as 0; signal 2
       // is stored as 2.
       return r.signal != 0 ? ColumnValue(static_cast<long long>(r.signal)) : ColumnValue();
     },
     [](RunRecord& r, const ColumnValue& v) { r.signal = static_cast<int>(AsCount(v, 0)); }},
};

#undef TEXT_COLUMN
#undef COUNT_COLUMN

// Version 1, the run database: the record's columns, the instants again
// in ms since 1970 UTC for the index that the time filters and the day's
// counts use, and sent_at, when the line's server committed the row (the
// outbox: a row with a run id and no sent_at waits). The history's old lines
// have no run id and never wait.
const char kLocalTable1[] =
    "CREATE TABLE exchanges (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  run_id TEXT UNIQUE,\n"
    "  started_at TEXT NOT NULL,\n"
    "  ended_at TEXT NOT NULL,\n"
    "  started_ms INTEGER NOT NULL,\n"
    "  ended_ms INTEGER NOT NULL,\n"
    "  host TEXT,\n"
    "  user_name TEXT,\n"
    "  program_version TEXT,\n"
    "  port TEXT,\n"
    "  device TEXT,\n"
    "  cradle TEXT,\n"
    "  procedure TEXT,\n"
    "  image_path TEXT,\n"
    "  image_sha256 TEXT,\n"
    "  image_bytes INTEGER,\n"
    "  data_file TEXT,\n"
    "  data_bytes INTEGER,\n"
    "  outcome TEXT,\n"
    "  step TEXT,\n"
    "  bytes_done INTEGER,\n"
    "  bytes_total INTEGER,\n"
    "  seconds REAL,\n"
    "  text TEXT,\n"
    "  hint TEXT,\n"
    "  signal INTEGER,\n"
    "  sent_at TEXT\n"
    ")";

// Version 1, the line's table: one row per exchange of every PC, keyed by
// the run id so that a record sent twice is stored once.
const char kServerTable1[] =
    "CREATE TABLE IF NOT EXISTS exchanges (\n"
    "  run_id uuid PRIMARY KEY,\n"
    "  started_at timestamptz NOT NULL,\n"
    "  ended_at timestamptz NOT NULL,\n"
    "  host text NOT NULL,\n"
    "  user_name text,\n"
    "  program_version text,\n"
    "  port text,\n"
    "  device text,\n"
    "  cradle text,\n"
    "  procedure text,\n"
    "  image_path text,\n"
    "  image_sha256 text,\n"
    "  image_bytes bigint,\n"
    "  data_file text,\n"
    "  data_bytes bigint,\n"
    "  outcome text NOT NULL,\n"
    "  step text,\n"
    "  bytes_done bigint,\n"
    "  bytes_total bigint,\n"
    "  seconds double precision,\n"
    "  text text,\n"
    "  hint text,\n"
    "  signal integer,\n"
    "  received_at timestamptz NOT NULL DEFAULT now()\n"
    ")";

// The local statements have no IF NOT EXISTS and fail on a second run, so they must run once per
// file; the server's may meet tables that are already there. kWaitingRows is defined further down
// but is a constant-initialised pointer, so it is set before this vector is built.
const std::vector<SchemaStep> kSteps = {
    {1,
     {kLocalTable1, "CREATE INDEX exchanges_started ON exchanges (started_ms)",
      std::string("CREATE INDEX exchanges_waiting ON exchanges (id) WHERE ") + kWaitingRows},
     {kServerTable1, "CREATE INDEX IF NOT EXISTS exchanges_started ON exchanges (started_at)",
      "CREATE INDEX IF NOT EXISTS exchanges_host ON exchanges (host, started_at)"}},
};

}  // namespace

const char* const kServerVersionTable = "exchanges_schema";
// SQLite uses a partial index only for queries whose condition implies the index's own, so reads
// of waiting rows should use this same text. Changing it leaves the index in existing files on the
// old condition; that takes a new step.
const char* const kWaitingRows = "sent_at IS NULL AND run_id IS NOT NULL";

const std::vector<RecordColumn>& RecordColumns() { return kColumns; }

// The separator goes before each name but the first: "run_id", then "run_id, started_at". The
// local table's id, started_ms, ended_ms and sent_at are not in the list, so a statement that
// needs them must add them itself.
std::string ColumnNames() {
  std::string names;
  for (const RecordColumn& c : kColumns) names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

const std::vector<SchemaStep>& SchemaSteps() { return kSteps; }
