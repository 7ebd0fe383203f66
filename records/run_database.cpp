/*
 * Keeps the records of exchanges in a local SQLite file that several processes may use at once,
 * and hands the unsent ones to whoever sends them on. Open has to succeed first: it makes the
 * file, sets up waiting and the write-ahead log, and migrates the schema, and the reading and
 * writing methods then use m_db without checking it. Each query is prepared as a Statement with
 * its values bound, and a RunFilter becomes a WHERE clause shared by Select and Summarize. Sending
 * takes a batch with Waiting and, once it is delivered, calls MarkSent, which takes those rows out
 * of the next batch.
 */
#include "records/run_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/history_log.h"
#include "platform/module.h"
#include "platform/port_names.h"
#include "records/history_import.h"
#include "records/schema.h"

namespace {

// Permissions of the file before the umask: the records name files, ports
// and users of this user only (its folder is a per-user one, kUserDirMode).
constexpr mode_t kFileMode = 0600;
// While another process switches a new file to WAL, the switch is tried
// again this often, ms, up to kBusyTimeoutMs in all.
constexpr int kWalRetryMs = 10;
// A writer that finds the file busy tries again this often, ms, up to
// kBusyTimeoutMs in all.
constexpr int kBusyRetryMs = 1;
constexpr long long kMsPerSecond = 1000;

const char kFileName[] = "runs.sqlite";

// The columns a read takes, before the record's own.
const std::string kStoredColumns = "id, sent_at, started_ms, ended_ms, ";

// A prepared statement, finalized when it goes.
class Statement {
 public:
  // A failed prepare throws nothing: the code stays in m_rc, so callers check ok() before they
  // bind or step.
  Statement(sqlite3* db, const std::string& sql) {
    m_rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr);
  }
  // After a failed prepare m_stmt is null, which sqlite3_finalize accepts and ignores.
  ~Statement() { sqlite3_finalize(m_stmt); }
  // Not copyable, since two owners of one m_stmt would finalize it twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return m_rc == SQLITE_OK; }
  // What preparing it returned (SQLITE_BUSY while another process holds
  // the schema).
  int prepared() const { return m_rc; }

  // Places are counted from 1 here, as SQLite counts parameters, while Value, Text and Count take
  // columns counted from 0. A ColumnValue that holds no text, integer or real is bound as NULL.
  void Bind(int at, const ColumnValue& value) {
    if (const std::string* s = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may be gone by
      // the time the statement is stepped.
      sqlite3_bind_text(m_stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (const long long* n = std::get_if<long long>(&value)) {
      sqlite3_bind_int64(m_stmt, at, *n);
    } else if (const double* d = std::get_if<double>(&value)) {
      sqlite3_bind_double(m_stmt, at, *d);
    } else {
      sqlite3_bind_null(m_stmt, at);
    }
  }
  void BindAll(const std::vector<ColumnValue>& values) {
    for (size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i) + 1, values[i]);
  }

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(m_stmt); }
  // Makes the statement ready to run again. sqlite3_reset alone would keep the old values bound,
  // so they are cleared too, and each run has to bind all of its parameters anew.
  void Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
  }

  // Goes by the type of the value in this row, not by the column's declared type, and so must be
  // called while a row is current. NULL becomes the empty ColumnValue, which Bind turns back into
  // NULL.
  ColumnValue Value(int at) const {
    switch (sqlite3_column_type(m_stmt, at)) {
      case SQLITE_INTEGER:
        return static_cast<long long>(sqlite3_column_int64(m_stmt, at));
      case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, at);
      case SQLITE_NULL:
        return ColumnValue();
      default:
        return Text(at);
    }
  }
  // NULL reads as "", so a caller that must tell the two apart needs Value. The text is fetched
  // before its length, because sqlite3_column_text may convert the value and sqlite3_column_bytes
  // then counts the converted form.
  std::string Text(int at) const {
    const unsigned char* text = sqlite3_column_text(m_stmt, at);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(m_stmt, at)));
  }
  // NULL reads as 0.
  long long Count(int at) const { return sqlite3_column_int64(m_stmt, at); }

 private:
  sqlite3_stmt* m_stmt = nullptr;
  int m_rc;
};

// The WHERE clause of a filter (never empty, so that more can be ANDed)
// and its values in order.
struct Where {
  std::string sql;
  std::vector<ColumnValue> values;
};

// Builds the clause and its values side by side: each "?" added to sql needs its value pushed at
// the same point, as BindAll matches them by order alone. A filter with sinceMs 5000 and the
// outcome "failed" gives "1 AND started_ms >= ? AND outcome IN (?)" with the values 5000 and
// "failed". Texts from the filter go in as values and never into the SQL itself.
Where WhereOf(const RunFilter& f) {
  Where w{"1", {}};
  // An empty list sets no condition, rather than one that matches nothing.
  const auto anyOf = [&w](const std::vector<std::string>& texts, const char* column) {
    if (texts.empty()) return;
    w.sql += std::string(" AND ") + column + " IN (";
    for (size_t i = 0; i < texts.size(); ++i) {
      w.sql += i == 0 ? "?" : ", ?";
      w.values.push_back(texts[i]);
    }
    w.sql += ")";
  };
  if (f.sinceMs) {
    w.sql += " AND started_ms >= ?";
    w.values.push_back(static_cast<long long>(*f.sinceMs));
  }
  // The end is exclusive, so a range ending at an instant and one starting there share no row.
  if (f.untilMs) {
    w.sql += " AND started_ms < ?";
    w.values.push_back(static_cast<long long>(*f.untilMs));
  }
  if (!f.ports.empty()) {
    // The 0 is a false start that each port can be ORed to, and the parentheses keep those ORs
    // from undoing the conditions ANDed around them.
    w.sql += " AND (0";
    for (const std::string& port : f.ports) {
      // COM1 and com1 are one port.
      w.sql += IsComPortName(port.c_str()) ? " OR port = ? COLLATE NOCASE" : " OR port = ?";
      w.sql += " OR device = ? OR cradle = ?";
      // One value for each of the three placeholders: port, device and cradle.
      w.values.insert(w.values.end(), {port, port, port});
    }
    w.sql += ")";
  }
  anyOf(f.outcomes, "outcome");
  anyOf(f.procedures, "procedure");
  return w;
}

// Reads by position: 0 to 3 are the columns of kStoredColumns, and the record's own start at 4. A
// column added to kStoredColumns moves that 4, and ColumnNames() must list its columns in the
// order of RecordColumns(). A sent_at of NULL arrives as "".
StoredRecord StoredAt(const Statement& st) {
  StoredRecord row;
  row.id = st.Count(0);
  row.sentAt = st.Text(1);
  row.record.startedMs = st.Count(2);
  row.record.endedMs = st.Count(3);
  const std::vector<RecordColumn>& columns = RecordColumns();
  for (size_t i = 0; i < columns.size(); ++i) {
    columns[i].set(row.record, st.Value(static_cast<int>(i) + 4));
  }
  return row;
}

// Steps through the statement's rows, giving each to row; false when a
// step fails.
template <typename Row>
bool EachRow(Statement& st, Row row) {
  // The row callback reads its values from the same statement, so it runs before the next step
  // replaces them. Rows already given stay given when a later step fails.
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) row();
  return rc == SQLITE_DONE;
}

const char kCannotRead[] = "cannot read the records";

// What a summary groups by, as SQL over a row, and what else a row must be
// to count in it.
struct Grouping {
  const char* key;
  const char* only;
};
// The key is evaluated for each row. By station it is the cradle, or the port when the cradle is
// NULL or empty, or else ''. By image it is the hash, or the path when there is no hash, and only
// code downloads with one of the two count. By day it is the first ten characters of started_at.
Grouping GroupingOf(SummaryBy by) {
  switch (by) {
    case SummaryBy::kStation:
      return {"COALESCE(NULLIF(cradle, ''), port, '')", "1"};
    case SummaryBy::kImage:
      return {"COALESCE(image_sha256, image_path)",
              "procedure = 'code download' AND COALESCE(image_sha256, image_path) IS NOT NULL"};
    case SummaryBy::kDay:
      break;
  }
  return {"substr(started_at, 1, 10)", "1"};
}

}  // namespace

RunDatabase::~RunDatabase() { Close(); }

std::string RunDatabase::DefaultPath() { return XdgProgramDir(kXdgState) + "/" + kFileName; }

// A process forked after Open inherits m_db but has another pid, so the connection does not count
// as open there.
bool RunDatabase::IsOpen() const { return m_db != nullptr && m_pid == ::getpid(); }

void RunDatabase::Close() {
  // Another process's connection is left as it is: closing it here could
  // undo that process's locks or end its log.
  if (IsOpen()) sqlite3_close_v2(m_db);
  m_db = nullptr;
}

// sqlite3_errmsg tells of the latest call on the connection, so this has to run before a ROLLBACK
// or Close() replaces or ends what it reports.
std::string RunDatabase::Failure(const std::string& what) const {
  return m_path + ": " + what + (m_db != nullptr ? std::string(": ") + sqlite3_errmsg(m_db) : "");
}

// Returns false in every case, so that callers can end with "return done || Failed(...)".
bool RunDatabase::Failed(const std::string& what, std::string* error) const {
  *error = Failure(what);
  return false;
}

bool RunDatabase::Open(const std::string& path, const std::string& host, const std::string& user,
                       std::string* error) {
  Close();
  m_path = path;
  // A bare file name, or a file directly under "/", has no folder to make.
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !MakeFolders(path.substr(0, slash), kUserDirMode)) {
    *error = path.substr(0, slash) + ": " + std::strerror(errno);
    return false;
  }
  // Made here first, so that SQLite finds it with the user's permissions
  // (it gives its WAL files those of the database).
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, kFileMode);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  // Set before the open, because sqlite3_open_v2 can leave a handle even when it fails, and
  // Close() frees it only if the pid matches.
  m_pid = ::getpid();
  if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    *error = Failure("cannot open");
    Close();
    return false;
  }
  // Results now carry detail in their higher bits, which is why the WAL loop below compares only
  // the low byte.
  sqlite3_extended_result_codes(m_db, 1);
  // SQLite's own busy wait backs off to 100 ms between tries, so that
  // among 32 writers one that lost a few times waits far longer than the
  // writes take; trying again every ms keeps the wait near the work.
  sqlite3_busy_handler(
      m_db,
      [](void*, int tries) {
        // Returning 0 gives up, and the waiting call then fails with SQLITE_BUSY.
        if (tries >= kBusyTimeoutMs / kBusyRetryMs) return 0;
        sqlite3_sleep(kBusyRetryMs);
        return 1;
      },
      nullptr);
  // A new file becomes WAL once; while one process switches it, another's
  // switch reports busy without waiting.
  for (int waited = 0;; waited += kWalRetryMs) {
    Statement wal(m_db, "PRAGMA journal_mode=WAL");
    const int rc = wal.ok() ? wal.Step() : wal.prepared();
    if (rc == SQLITE_ROW && wal.Text(0) == "wal") break;
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
      *error = Failure("cannot use a write-ahead log");
      Close();
      return false;
    }
    if (waited >= kBusyTimeoutMs) {
      *error = Failure("busy");
      Close();
      return false;
    }
    sqlite3_sleep(kWalRetryMs);
  }
  // With a write-ahead log, FULL syncs the log at each commit, so a stored record outlasts a power
  // loss.
  if (sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK ||
      !Migrate(host, user, error)) {
    if (error->empty()) *error = Failure("cannot set up");
    Close();
    return false;
  }
  return true;
}

// A new file has version 0. A version that cannot be read gives -1, so that Migrate does not take
// it for a current one.
int RunDatabase::SchemaVersion() {
  Statement st(m_db, "PRAGMA user_version");
  return st.ok() && st.Step() == SQLITE_ROW ? static_cast<int>(st.Count(0)) : -1;
}

bool RunDatabase::Migrate(const std::string& host, const std::string& user, std::string* error) {
  // The usual case ends here without taking the write lock. A file with a higher version than this
  // program's is accepted as it is.
  if (SchemaVersion() >= kSchemaVersion) return true;
  // One process migrates; the others wait for it here and then find the
  // version current.
  if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = Failure("cannot begin the schema's update");
    return false;
  }
  // The error text is taken before the rollback, which undoes the steps, the imported records and
  // the version together.
  const auto fail = [&](const std::string& what) {
    *error = Failure(what);
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  // Read again under the lock, since another process may have migrated between the first look and
  // BEGIN IMMEDIATE. With version 1 here, step 1 is skipped, and the old history with it.
  const int version = SchemaVersion();
  for (const SchemaStep& step : SchemaSteps()) {
    if (step.version <= version) continue;
    for (const std::string& sql : step.local) {
      if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail("schema version " + std::to_string(step.version));
      }
    }
    if (step.version == 1) {
      // The table is new: the old history's lines come in once, with it.
      std::string text;
      std::string why;
      // A history that cannot be read does not stop the opening; the reason is kept in
      // m_importProblem. A record that cannot be stored does stop it.
      if (!HistoryRead(&text, &why)) {
        m_importProblem = why;
      } else {
        for (const RunRecord& record : RecordsOfHistory(text, host, user)) {
          // Insert runs inside the open transaction, so a failed import leaves no half of the
          // history behind, and the next Open starts it again.
          if (!Insert(record, error)) return fail("taking in " + HistoryLogPath());
        }
      }
    }
  }
  const std::string set = "PRAGMA user_version=" + std::to_string(kSchemaVersion);
  if (sqlite3_exec(m_db, set.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    return fail("cannot update the schema");
  }
  return true;
}

// One mark is added per column in the same loop as its value, so the two lists cannot drift apart.
// The statement names neither id nor sent_at. Outside a transaction it commits by itself.
bool RunDatabase::Insert(const RunRecord& record, std::string* error) {
  std::string marks = "?, ?";
  std::vector<ColumnValue> values = {static_cast<long long>(record.startedMs),
                                     static_cast<long long>(record.endedMs)};
  for (const RecordColumn& column : RecordColumns()) {
    marks += ", ?";
    values.push_back(column.get(record));
  }
  Statement st(m_db, "INSERT INTO exchanges (started_ms, ended_ms, " + ColumnNames() +
                         ") VALUES (" + marks + ")");
  if (!st.ok()) return Failed("cannot store a record", error);
  st.BindAll(values);
  return st.Step() == SQLITE_DONE || Failed("cannot store a record", error);
}

bool RunDatabase::Select(const RunFilter& filter,
                         const std::function<void(const StoredRecord&)>& visit,
                         std::string* error) {
  const Where where = WhereOf(filter);
  Statement st(m_db, "SELECT " + kStoredColumns + ColumnNames() + " FROM exchanges WHERE " +
                         where.sql + " ORDER BY id");
  if (!st.ok()) return Failed(kCannotRead, error);
  st.BindAll(where.values);
  // Records are passed on one by one as they are read, so visit may have seen some of them even
  // when this returns false.
  return EachRow(st, [&]() { visit(StoredAt(st)); }) || Failed(kCannotRead, error);
}

// Gives the lowest ids first and empties rows before reading, so that a caller looping over
// batches can stop at an empty one.
bool RunDatabase::Waiting(int limit, std::vector<StoredRecord>* rows, std::string* error) {
  rows->clear();
  Statement st(m_db, "SELECT " + kStoredColumns + ColumnNames() + " FROM exchanges WHERE " +
                         kWaitingRows + " ORDER BY id LIMIT ?");
  if (!st.ok()) return Failed(kCannotRead, error);
  st.Bind(1, static_cast<long long>(limit));
  return EachRow(st, [&]() { rows->push_back(StoredAt(st)); }) || Failed(kCannotRead, error);
}

// Uses the same condition as Waiting, so it counts what Waiting would give without a limit.
bool RunDatabase::CountWaiting(long long* count, std::string* error) {
  Statement st(m_db, std::string("SELECT count(*) FROM exchanges WHERE ") + kWaitingRows);
  if (!st.ok() || st.Step() != SQLITE_ROW) return Failed(kCannotRead, error);
  *count = st.Count(0);
  return true;
}

// Marks all of the ids or none. An id that is no longer in the table changes nothing and is no
// error.
bool RunDatabase::MarkSent(const std::vector<long long>& ids, const std::string& sentAt,
                           std::string* error) {
  if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = Failure("cannot mark records sent");
    return false;
  }
  Statement st(m_db, "UPDATE exchanges SET sent_at = ? WHERE id = ?");
  bool ok = st.ok();
  for (size_t i = 0; ok && i < ids.size(); ++i) {
    // Both values are bound on every turn, as Reset clears them.
    st.Bind(1, sentAt);
    st.Bind(2, ids[i]);
    ok = st.Step() == SQLITE_DONE;
    st.Reset();
  }
  if (!ok || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    *error = Failure("cannot mark records sent");
    // Needed after a failed COMMIT too: the transaction can still be open then, and the next BEGIN
    // would fail.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

// Runs three queries over the same filter: totals per key, failures per key and reason, and the
// rows without an outcome, which go to uncounted only. For five finished rows of one key, three
// succeeded, one failed at a step and one interrupted, the row gets exchanges 5, succeeded 3 and
// two failedBy entries of 1 each.
bool RunDatabase::Summarize(const RunFilter& filter, SummaryBy by, std::vector<SummaryRow>* rows,
                            long long* uncounted, std::string* error) {
  rows->clear();
  const Where where = WhereOf(filter);
  const Grouping g = GroupingOf(by);
  const std::string from = " FROM exchanges WHERE " + where.sql + " AND " + g.only;
  // The bare image_path comes from the row of max(id): the last load.
  Statement groups(m_db, std::string("SELECT ") + g.key +
                             " AS key, count(*), sum(outcome = 'succeeded'), max(id), image_path" +
                             from + " AND outcome IS NOT NULL GROUP BY key ORDER BY key");
  // A failed row counts under its step, or under "failed" when it has none; other outcomes count
  // under their own name. Within a key the most frequent reason comes first.
  Statement failures(m_db, std::string("SELECT ") + g.key +
                               " AS key, CASE WHEN outcome = 'failed' THEN COALESCE(step, outcome) "
                               "ELSE outcome END AS why, count(*) AS n" +
                               from +
                               " AND outcome IS NOT NULL AND outcome <> 'succeeded' "
                               "GROUP BY key, why ORDER BY key, n DESC, why");
  Statement none(m_db, "SELECT count(*)" + from + " AND outcome IS NULL");
  if (!groups.ok() || !failures.ok() || !none.ok()) return Failed(kCannotRead, error);
  groups.BindAll(where.values);
  failures.BindAll(where.values);
  none.BindAll(where.values);
  bool ok = EachRow(groups, [&]() {
    SummaryRow row;
    row.key = groups.Text(0);
    row.exchanges = groups.Count(1);
    row.succeeded = groups.Count(2);
    if (by == SummaryBy::kImage) row.detail = groups.Text(4);
    rows->push_back(row);
  });
  // Kept outside the callback so that it only moves forward and one pass joins both lists. With
  // the keys A, B, C and failures for A, A, C it stands at 0, 0 and 2; B keeps an empty failedBy.
  size_t at = 0;
  ok = ok && EachRow(failures, [&]() {
    const std::string key = failures.Text(0);
    // Both lists are in key order (the same collation).
    while (at < rows->size() && (*rows)[at].key != key) ++at;
    if (at < rows->size()) (*rows)[at].failedBy.emplace_back(failures.Text(1), failures.Count(2));
  });
  if (!ok || none.Step() != SQLITE_ROW) return Failed(kCannotRead, error);
  *uncounted = none.Count(0);
  return true;
}

bool RunDatabase::CountsSince(std::int64_t sinceMs, std::vector<PortCounts>* counts,
                              std::string* error) {
  counts->clear();
  Statement st(m_db,
               "SELECT port, count(*), sum(outcome = 'succeeded'), sum(outcome = 'interrupted') "
               "FROM exchanges WHERE started_ms >= ? AND outcome IS NOT NULL "
               "GROUP BY port ORDER BY port");
  if (!st.ok()) return Failed(kCannotRead, error);
  st.Bind(1, static_cast<long long>(sinceMs));
  return EachRow(st,
                 [&]() {
                   PortCounts c;
                   c.port = st.Text(0);
                   c.exchanges = st.Count(1);
                   c.succeeded = st.Count(2);
                   c.interrupted = st.Count(3);
                   // What is left over: 10 exchanges with 7 succeeded and 1 interrupted give 2
                   // failed. Any other outcome therefore counts as failed.
                   c.failed = c.exchanges - c.succeeded - c.interrupted;
                   counts->push_back(c);
                 }) ||
         Failed(kCannotRead, error);
}

// A row that started exactly at beforeMs stays. With keepWaiting, rows not yet sent stay however
// old they are; the parentheses make NOT cover the whole condition.
bool RunDatabase::DropOlderThan(std::int64_t beforeMs, bool keepWaiting, long long* dropped,
                                std::string* error) {
  Statement st(m_db, std::string("DELETE FROM exchanges WHERE started_ms < ?") +
                         (keepWaiting ? " AND NOT (" + std::string(kWaitingRows) + ")" : ""));
  if (!st.ok()) return Failed("cannot drop old records", error);
  st.Bind(1, static_cast<long long>(beforeMs));
  if (st.Step() != SQLITE_DONE) return Failed("cannot drop old records", error);
  *dropped = sqlite3_changes(m_db);
  return true;
}

// The start of nowMs's day in the local time zone. In UTC, 90061500 is 01:01:01 on the second day,
// and the result is 86400000.
std::int64_t LocalMidnightMs(std::int64_t nowMs) {
  const time_t now = static_cast<time_t>(nowMs / kMsPerSecond);
  tm local;
  ::localtime_r(&now, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Lets mktime work out whether summer time holds at midnight; on the day of a change it can
  // differ from what holds at nowMs.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(::mktime(&local)) * kMsPerSecond;
}
