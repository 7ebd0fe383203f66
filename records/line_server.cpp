#include "records/line_server.h"

#include <libpq-fe.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/descriptor_wait.h"
#include "platform/host_lookup.h"
#include "records/schema.h"

namespace {

// Any two PCs that would migrate the line's table at once take this lock
// (pg_advisory_xact_lock) first; a number of this program's own.
constexpr long long kMigrationLock = 0x7a6f7276616e;  // "zorvan"
// The form named in every refusal of a URI.
const char kUriForm[] =
    "postgresql://[USER@]HOST[:PORT]/DATABASE[?sslmode=require...], the password in libpq's "
    "password file (PGPASSFILE or ~/.pgpass)";

using Clock = std::chrono::steady_clock;
constexpr long long kUsPerMs = 1000;

// The options a URI gives (PQconninfoParse), freed when they go.
class UriOptions {
 public:
  explicit UriOptions(const std::string& uri) {
    char* message = nullptr;
    m_options = PQconninfoParse(uri.c_str(), &message);
    if (message != nullptr) {
      m_error = message;
      while (!m_error.empty() && m_error.back() == '\n') m_error.pop_back();
      PQfreemem(message);
    }
  }
  ~UriOptions() {
    if (m_options != nullptr) PQconninfoFree(m_options);
  }
  UriOptions(const UriOptions&) = delete;
  UriOptions& operator=(const UriOptions&) = delete;

  bool ok() const { return m_options != nullptr; }
  const std::string& error() const { return m_error; }
  std::string Get(const char* keyword) const {
    for (const PQconninfoOption* o = m_options; o != nullptr && o->keyword != nullptr; ++o) {
      if (std::strcmp(o->keyword, keyword) == 0) return o->val != nullptr ? o->val : "";
    }
    return "";
  }

 private:
  PQconninfoOption* m_options = nullptr;
  std::string m_error;
};

bool IsUri(const std::string& text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// A password written into the URI's user part ("user:secret@host").
bool UserPartHasPassword(const std::string& uri) {
  const size_t from = uri.find("://") + 3;
  const size_t end = uri.find_first_of("/?", from);
  const std::string authority = uri.substr(from, end == std::string::npos ? end : end - from);
  const size_t at = authority.rfind('@');
  return at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos;
}

// The bounds of one send as instants: of all of it, and of the step now.
class Deadline {
 public:
  explicit Deadline(const SendBounds& bounds) : m_bounds(bounds), m_start(Clock::now()) {
    NextStep();
  }
  void NextStep() { m_stepEnd = Clock::now() + std::chrono::milliseconds(m_bounds.stepMs); }
  // ms left for the step now, a part of one counted whole so that a wait
  // never ends before its bound; 0 or less once a bound has passed.
  int LeftMs() const {
    Clock::time_point end = m_stepEnd;
    if (m_bounds.totalMs > 0) {
      end = std::min(end, m_start + std::chrono::milliseconds(m_bounds.totalMs));
    }
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    return static_cast<int>(us > 0 ? (us + kUsPerMs - 1) / kUsPerMs : us / kUsPerMs);
  }
  std::string Passed() const {
    return "no answer within " +
           std::to_string(m_bounds.totalMs > 0 && m_bounds.totalMs <= m_bounds.stepMs
                              ? m_bounds.totalMs
                              : m_bounds.stepMs) +
           " ms";
  }

 private:
  SendBounds m_bounds;
  Clock::time_point m_start;
  Clock::time_point m_stepEnd;
};

std::string Trimmed(const char* text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// One connection to the line's server, driven without blocking.
class Connection {
 public:
  explicit Connection(Deadline& deadline) : m_deadline(deadline) {}
  ~Connection() {
    if (m_conn != nullptr) PQfinish(m_conn);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Connect(const std::string& uri, std::string* error) {
    const UriOptions options(uri);
    // A single host name is looked up here, within the bound: libpq's own
    // lookup would block. libpq then tries each address in turn, under the
    // name (for the password file and the certificate's check).
    const std::string host = options.Get("host");
    std::string hosts;
    std::string addresses;
    if (options.Get("hostaddr").empty() && !host.empty() && host[0] != '/' && host[0] != '@' &&
        host.find(',') == std::string::npos) {
      std::vector<std::string> found;
      if (!LookUpHost(host, std::max(m_deadline.LeftMs(), 0), &found, error)) return false;
      for (const std::string& address : found) {
        hosts += (hosts.empty() ? "" : ",") + host;
        addresses += (addresses.empty() ? "" : ",") + address;
      }
    }
    // Later keywords win over the URI's.
    std::vector<const char*> keys = {"application_name", "dbname"};
    std::vector<const char*> values = {"zorvan", uri.c_str()};
    if (!addresses.empty()) {
      keys.insert(keys.end(), {"host", "hostaddr"});
      values.insert(values.end(), {hosts.c_str(), addresses.c_str()});
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keys.data(), values.data(), 1);
    if (m_conn == nullptr) {
      *error = "out of memory";
      return false;
    }
    if (PQstatus(m_conn) == CONNECTION_BAD) return Failed(error);
    // The server's notices ("already exists, skipping" when two PCs make
    // the table at once) are no news for the operator.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    for (PostgresPollingStatusType st = PGRES_POLLING_WRITING; st != PGRES_POLLING_OK;
         st = PQconnectPoll(m_conn)) {
      if (st == PGRES_POLLING_FAILED) return Failed(error);
      if (!Wait(st == PGRES_POLLING_READING, st == PGRES_POLLING_WRITING, error)) return false;
    }
    if (PQsetnonblocking(m_conn, 1) != 0) return Failed(error);
    return true;
  }

  // Runs one statement with its parameters (text, nullptr for NULL) and
  // waits for its end; *rows gets the first column of its rows.
  bool Run(const std::string& sql, const std::vector<const char*>& params, std::string* error,
           std::vector<std::string>* rows = nullptr) {
    m_deadline.NextStep();
    if (PQsendQueryParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                          params.data(), nullptr, nullptr, 0) == 0) {
      return Failed(error);
    }
    for (int left; (left = PQflush(m_conn)) != 0;) {
      if (left < 0) return Failed(error);
      if (!Wait(true, true, error)) return false;
      if (PQconsumeInput(m_conn) == 0) return Failed(error);
    }
    std::string first;
    for (;;) {
      while (PQisBusy(m_conn)) {
        if (!Wait(true, false, error)) return false;
        if (PQconsumeInput(m_conn) == 0) return Failed(error);
      }
      PGresult* result = PQgetResult(m_conn);
      if (result == nullptr) break;
      const ExecStatusType status = PQresultStatus(result);
      if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && first.empty()) {
        first = Trimmed(PQresultErrorMessage(result));
        if (first.empty()) first = PQresStatus(status);
      }
      if (rows != nullptr && status == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(result); ++i) {
          rows->push_back(PQgetisnull(result, i, 0) ? "" : PQgetvalue(result, i, 0));
        }
      }
      PQclear(result);
    }
    if (!first.empty()) {
      *error = first;
      return false;
    }
    return true;
  }

 private:
  bool Wait(bool forRead, bool forWrite, std::string* error) {
    const int left = m_deadline.LeftMs();
    const DescriptorWait w = left > 0 ? WaitForDescriptor(PQsocket(m_conn), forRead, forWrite, left)
                                      : DescriptorWait::kTimedOut;
    switch (w) {
      case DescriptorWait::kReady:
        return true;
      case DescriptorWait::kTimedOut:
        *error = m_deadline.Passed();
        return false;
      case DescriptorWait::kInterrupted:
        *error = "interrupted";
        return false;
      case DescriptorWait::kFailed:
        break;
    }
    *error = std::string("the connection failed: ") + std::strerror(errno);
    return false;
  }
  bool Failed(std::string* error) {
    *error = Trimmed(PQerrorMessage(m_conn));
    if (error->empty()) *error = "the connection failed";
    return false;
  }

  Deadline& m_deadline;
  PGconn* m_conn = nullptr;
};

// Brings the server's table up to this program's schema, one PC at a time.
bool MigrateServer(Connection& c, std::string* error) {
  std::vector<std::string> rows;
  if (!c.Run(std::string("SELECT to_regclass('") + kServerVersionTable + "') IS NOT NULL", {},
             error, &rows)) {
    return false;
  }
  if (!rows.empty() && rows[0] == "t") {
    rows.clear();
    if (!c.Run(std::string("SELECT max(version) FROM ") + kServerVersionTable, {}, error, &rows)) {
      return false;
    }
    if (!rows.empty() && !rows[0].empty() && std::stoi(rows[0]) >= kSchemaVersion) return true;
  }
  // A step that fails leaves the transaction open; closing the connection
  // ends it without effect.
  if (!c.Run("BEGIN", {}, error)) return false;
  rows.clear();
  if (!c.Run("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")", {}, error) ||
      !c.Run(std::string("CREATE TABLE IF NOT EXISTS ") + kServerVersionTable +
                 " (version integer NOT NULL)",
             {}, error) ||
      !c.Run(std::string("SELECT COALESCE(max(version), 0) FROM ") + kServerVersionTable, {}, error,
             &rows)) {
    return false;
  }
  const int version = rows.empty() ? 0 : std::stoi(rows[0]);
  if (version >= kSchemaVersion) return c.Run("COMMIT", {}, error);
  for (const SchemaStep& step : SchemaSteps()) {
    if (step.version <= version) continue;
    for (const std::string& sql : step.server) {
      if (!c.Run(sql, {}, error)) return false;
    }
  }
  const std::string set = std::to_string(kSchemaVersion);
  if (!c.Run(std::string("DELETE FROM ") + kServerVersionTable, {}, error) ||
      !c.Run(std::string("INSERT INTO ") + kServerVersionTable + " (version) VALUES ($1)",
             {set.c_str()}, error)) {
    return false;
  }
  return c.Run("COMMIT", {}, error);
}

const char* ServerType(ColumnType type) {
  switch (type) {
    case ColumnType::kUuid:
      return "uuid";
    case ColumnType::kTime:
      return "timestamptz";
    case ColumnType::kInteger:
      return "bigint";
    case ColumnType::kReal:
      return "double precision";
    case ColumnType::kText:
      break;
  }
  return "text";
}

std::string ParamText(const ColumnValue& value) {
  if (const std::string* s = std::get_if<std::string>(&value)) return *s;
  if (const long long* n = std::get_if<long long>(&value)) return std::to_string(*n);
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", std::get<double>(value));
  return text;
}

// Sends one batch in one transaction; true once the server committed it.
bool SendBatch(Connection& c, const std::vector<StoredRecord>& rows, std::string* error) {
  const std::vector<RecordColumn>& columns = RecordColumns();
  std::string sql = "INSERT INTO exchanges (" + ColumnNames() + ") VALUES ";
  std::vector<std::string> texts;
  std::vector<bool> nulls;
  int n = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    sql += r == 0 ? "(" : ", (";
    for (size_t i = 0; i < columns.size(); ++i) {
      const ColumnValue value = columns[i].get(rows[r].record);
      sql += (i == 0 ? "$" : ", $") + std::to_string(++n) + "::" + ServerType(columns[i].type);
      nulls.push_back(std::holds_alternative<std::monostate>(value));
      texts.push_back(nulls.back() ? "" : ParamText(value));
    }
    sql += ")";
  }
  sql += " ON CONFLICT (run_id) DO NOTHING";
  std::vector<const char*> params;
  for (size_t i = 0; i < texts.size(); ++i) params.push_back(nulls[i] ? nullptr : texts[i].c_str());
  // Should any of the three fail, the connection is closed, which ends the
  // transaction without effect.
  return c.Run("BEGIN", {}, error) && c.Run(sql, params, error) && c.Run("COMMIT", {}, error);
}

}  // namespace

bool CheckServerUri(const std::string& uri, std::string* why) {
  if (!IsUri(uri)) {
    *why = std::string("not a connection URI (") + kUriForm + ")";
    return false;
  }
  const UriOptions options(uri);
  if (UserPartHasPassword(uri) || (options.ok() && !options.Get("password").empty()) ||
      (!options.ok() && uri.find("password=") != std::string::npos)) {
    *why = std::string(
               "the URI carries a password; passwords are taken only from libpq's "
               "password file (PGPASSFILE or ~/.pgpass), never from the settings or "
               "the command line: ") +
           kUriForm;
    return false;
  }
  if (!options.ok()) {
    *why = "not a connection URI (" + options.error() + "; " + kUriForm + ")";
    return false;
  }
  return true;
}

std::string ServerLabel(const std::string& uri) {
  const UriOptions options(uri);
  if (!options.ok()) return "the line's server";
  const std::string user = options.Get("user");
  const std::string host = options.Get("host");
  const std::string port = options.Get("port");
  const std::string db = options.Get("dbname");
  return (user.empty() ? "" : user + "@") + (host.empty() ? "localhost" : host) +
         (port.empty() ? "" : ":" + port) + "/" + db;
}

SendResult SendWaiting(RunDatabase& db, const std::string& uri, const SendBounds& bounds) {
  // libpq would take a password from the environment before its password
  // file; this program takes it from the file only.
  ::unsetenv("PGPASSWORD");
  SendResult result;
  std::vector<StoredRecord> rows;
  if (!db.Waiting(kSendBatchRows, &rows, &result.error)) return result;
  if (rows.empty()) return result;
  Deadline deadline(bounds);
  Connection c(deadline);
  std::string error;
  bool ok = c.Connect(uri, &error) && MigrateServer(c, &error);
  while (ok && !rows.empty()) {
    ok = SendBatch(c, rows, &error);
    if (!ok) break;
    std::vector<long long> ids;
    for (const StoredRecord& row : rows) ids.push_back(row.id);
    // Committed: should the mark fail, the rows go again and the server
    // keeps its first copy.
    if (!db.MarkSent(ids, IsoLocalTime(WallClockMs()), &error)) {
      ok = false;
      break;
    }
    result.sent += static_cast<long long>(ids.size());
    ok = db.Waiting(kSendBatchRows, &rows, &error);
  }
  if (!ok) result.error = error;
  std::string ignored;
  db.CountWaiting(&result.waiting, result.error.empty() ? &result.error : &ignored);
  return result;
}
