/*
 * Stores each exchange's record on this PC first and offers it to the line's server afterwards, so
 * a server that cannot be reached costs no row. Storing, counting and sending all get their
 * connection from Database, which opens it on first need. What became of the last unasked send is
 * kept between calls and decides whether the next is tried.
 */
#include "records/run_records.h"

#include <cstdio>

#include "platform/interrupt.h"
#include "platform/language.h"
#include "zorvan_version.h"

namespace {

RunRecords* g_installed = nullptr;

// A line of the recorder's own on standard error, in the run's language.
void Say(const std::string& line) { std::fprintf(stderr, "%s\n", ShownText(line).c_str()); }

}  // namespace

RunRecords::~RunRecords() {
  // An instance that a later Install replaced leaves the newer one in place.
  if (g_installed != this) return;
  g_installed = nullptr;
  SetRunRecorder(nullptr);
}

void RunRecords::Install() {
  g_installed = this;
  SetRunRecorder(this);
}

RunRecords* RunRecords::Installed() { return g_installed; }

bool RunRecords::CountsSince(std::int64_t sinceMs, std::vector<PortCounts>* counts,
                             std::string* error) {
  RunDatabase* db = Database(error);
  return db != nullptr && db->CountsSince(sinceMs, counts, error);
}

RunDatabase* RunRecords::Database(std::string* error) {
  // A forked child finds the inherited connection not open, so it makes its own here and applies
  // the retention again.
  if (m_db.IsOpen()) return &m_db;
  if (!m_db.Open(m_config.databasePath, m_config.host, m_config.user, error)) return nullptr;
  if (!m_db.importProblem().empty()) {
    Say("zorvan: the old history could not be taken in (" + m_db.importProblem() +
        "); it stays as it is");
  }
  // With 30 days, rows begun more than 2592000000 ms ago go; the 64-bit kMsPerDay keeps that
  // product from overflowing an int. A failed removal is told, and the database is still used.
  if (m_config.retentionDays > 0) {
    long long dropped = 0;
    std::string why;
    // Rows that still wait for the line's server stay until it has them.
    if (!m_db.DropOlderThan(WallClockMs() - m_config.retentionDays * kMsPerDay,
                            !m_config.serverUri.empty(), &dropped, &why)) {
      Say("zorvan: " + why);
    }
  }
  return &m_db;
}

bool RunRecords::Write(const RunRecord& record, std::string* error) {
  RunDatabase* db = Database(error);
  if (db == nullptr) return false;
  RunRecord r = record;
  r.host = m_config.host;
  r.user = m_config.user;
  r.programVersion = ZORVAN_VERSION;
  // Once the row is in, the result is true however the send fares.
  if (!db->Insert(r, error)) return false;
  // A run being ended by a signal does not wait on the server.
  if (m_config.sendAfterWrite && InterruptPending() == 0) SendPending();
  return true;
}

void RunRecords::SendPending() {
  if (m_config.serverUri.empty()) return;
  if (!m_config.serverProblem.empty()) {
    if (!m_reportedServer) {
      Say("zorvan: " + m_config.serverProblem + "; the records stay on this PC");
    }
    m_reportedServer = true;
    return;
  }
  // After a failure at 50000, a call at 55000 returns here and one at 60000 tries again.
  if (m_failedAtMs != 0 && WallClockMs() - m_failedAtMs < kSendRetryPauseMs) return;
  std::string error;
  RunDatabase* db = Database(&error);
  if (db == nullptr) return;  // Write has told it, or will
  const SendResult result = SendWaiting(*db, m_config.serverUri, kSendAfterExchange);
  if (result.error.empty()) {
    m_failedAtMs = 0;
    return;
  }
  // Set before the check below, so that failures no longer told still start a new pause.
  m_failedAtMs = WallClockMs();
  if (m_reportedServer) return;
  m_reportedServer = true;
  Say("zorvan: the line's record at " + ServerLabel(m_config.serverUri) +
      " does not take the records now (" + result.error + "); " +
      std::to_string(result.waiting) + " wait and go later");
}

SendResult RunRecords::Push() {
  SendResult result;
  RunDatabase* db = Database(&result.error);
  if (db == nullptr) return result;
  if (m_config.serverProblem.empty() && !m_config.serverUri.empty()) {
    return SendWaiting(*db, m_config.serverUri, kSendWhenAsked);
  }
  result.error = !m_config.serverProblem.empty()
                     ? m_config.serverProblem
                     : "no line's server is named (--record-to URI or the RECORDTO setting)";
  // A failed count must not replace the reason already in result.error.
  std::string ignored;
  db->CountWaiting(&result.waiting, &ignored);
  return result;
}
