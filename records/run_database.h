// The run database: every exchange of this user on this PC, one row each,
// in one SQLite file in the user's state folder
// ($XDG_STATE_HOME/zorvan/runs.sqlite, ~/.local/state/zorvan/runs.sqlite when
// the variable is unset or not absolute). Also the outbox of the line's
// record (line_server.h): a row with a run id waits until the server has
// committed it.
//
// Promises:
// - Many processes write at once (a station is a process; 32 of them end
//   their exchanges together): the file is in WAL mode, each write is one
//   short transaction, and a writer waits up to kBusyTimeoutMs for the
//   others. Readers never wait for writers.
// - A committed row survives a crash of the program or of the machine
//   (synchronous=FULL).
// - The schema moves up by its steps (schema.h) once, in one transaction,
//   however many processes open a new or older file at once. The step that
//   makes the table takes in the old history's lines (history_import.h).
// - Nothing is dropped for size: rows go only by DropOlderThan.
// - The file and its folder are the user's alone (0600, 0700).
// - A connection serves the process that opened it only (see IsOpen).
// - Failures return false with a reason; nothing is thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exchange/run_record.h"

struct sqlite3;

// How long a write waits for other writers before it fails, ms.
constexpr int kBusyTimeoutMs = 10000;

// A row as stored: its place in the file (the outbox's order) and when the
// server committed it ("" while it waits, or for a row that never goes).
struct StoredRecord {
  long long id = 0;
  RunRecord record;
  std::string sentAt;
};

// Which rows: each part that is set narrows them. Times in ms since 1970
// UTC, since inclusive, until exclusive; a row matches a port when its
// port (COMn in any case), device or cradle is that text, and the lists
// match any of theirs.
struct RunFilter {
  std::optional<std::int64_t> sinceMs;
  std::optional<std::int64_t> untilMs;
  std::vector<std::string> ports;
  std::vector<std::string> outcomes;    // OutcomeName
  std::vector<std::string> procedures;  // ProcedureName
};

// What the summary groups by.
enum class SummaryBy {
  kStation,  // the cradle label, else the port
  kImage,    // the image's SHA-256, else its path (code downloads)
  kDay,      // the local day the exchange began on, "2026-05-04"
};

// One group of the summary. Only rows with an outcome count (the old
// history's lines have none).
struct SummaryRow {
  std::string key;
  std::string detail;  // by image: the path it was last loaded from; else ""
  long long exchanges = 0;
  long long succeeded = 0;
  // Those that did not succeed, by the step they failed at (the outcome's
  // name when it has no step: "interrupted"), most first.
  std::vector<std::pair<std::string, long long>> failedBy;
};

// An exchange's counts for the station board: since a moment, per port.
struct PortCounts {
  std::string port;
  long long exchanges = 0;
  long long succeeded = 0;
  long long interrupted = 0;  // a stop or signal cut it short
  long long failed = 0;       // every other outcome
};

class RunDatabase {
 public:
  RunDatabase() = default;
  ~RunDatabase();
  RunDatabase(const RunDatabase&) = delete;
  RunDatabase& operator=(const RunDatabase&) = delete;

  // $XDG_STATE_HOME/zorvan/runs.sqlite.
  static std::string DefaultPath();

  // Opens the file at path, making its folder and the file when missing,
  // and brings its schema up to kSchemaVersion. A file that is new to the
  // schema takes in the old history (platform/history_log.h) with host
  // and user for its lines. A file of a newer schema is used as it is.
  bool Open(const std::string& path, const std::string& host, const std::string& user,
            std::string* error);
  // Open in this process: a connection that a forked child inherited is
  // not (SQLite's connections never cross a fork); the child's next Open
  // leaves that one alone and makes its own.
  bool IsOpen() const;
  // Why the old history could not be taken in when the file was made ("" when
  // it was, or was not to be): the file is made without it, and the history's
  // files are left as they are.
  const std::string& importProblem() const { return m_importProblem; }
  // The schema version of the file (PRAGMA user_version).
  int SchemaVersion();

  // Stores one record; false when it could not be (the row is not there).
  bool Insert(const RunRecord& record, std::string* error);

  // The rows that match, oldest first, each given to visit.
  bool Select(const RunFilter& filter, const std::function<void(const StoredRecord&)>& visit,
              std::string* error);
  // The oldest rows that wait for the server, at most limit of them.
  bool Waiting(int limit, std::vector<StoredRecord>* rows, std::string* error);
  bool CountWaiting(long long* count, std::string* error);
  // The server committed these rows at sentAt (IsoLocalTime).
  bool MarkSent(const std::vector<long long>& ids, const std::string& sentAt, std::string* error);

  // The summary of the rows that match, grouped, in key order; *uncounted
  // gets the rows that match but have no outcome.
  bool Summarize(const RunFilter& filter, SummaryBy by, std::vector<SummaryRow>* rows,
                 long long* uncounted, std::string* error);
  // The counts per port of the exchanges that began at sinceMs or later,
  // in port order.
  bool CountsSince(std::int64_t sinceMs, std::vector<PortCounts>* counts, std::string* error);

  // Removes the rows that began before beforeMs, except, with keepWaiting,
  // those that still wait for the server; *dropped gets how many went.
  bool DropOlderThan(std::int64_t beforeMs, bool keepWaiting, long long* dropped,
                     std::string* error);

  void Close();

 private:
  bool Migrate(const std::string& host, const std::string& user, std::string* error);
  std::string Failure(const std::string& what) const;
  // *error = Failure(what); false.
  bool Failed(const std::string& what, std::string* error) const;

  sqlite3* m_db = nullptr;
  int m_pid = 0;  // the process that opened m_db
  std::string m_path;
  std::string m_importProblem;
};

// The start of the local day that the instant nowMs falls in, in ms since
// 1970 UTC (the board's "today").
std::int64_t LocalMidnightMs(std::int64_t nowMs);
