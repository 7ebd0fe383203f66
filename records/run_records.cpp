#include "records/run_records.h"

#include <cstdio>

#include "platform/interrupt.h"
#include "zorvan_version.h"

namespace {

RunRecords* g_installed = nullptr;

}  // namespace

RunRecords::~RunRecords() {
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
  if (m_db.IsOpen()) return &m_db;
  if (!m_db.Open(m_config.databasePath, m_config.host, m_config.user, error)) return nullptr;
  if (!m_db.importProblem().empty()) {
    std::fprintf(stderr, "zorvan: the old history could not be taken in (%s); it stays as it is\n",
                 m_db.importProblem().c_str());
  }
  if (m_config.retentionDays > 0) {
    long long dropped = 0;
    std::string why;
    // Rows that still wait for the line's server stay until it has them.
    if (!m_db.DropOlderThan(WallClockMs() - m_config.retentionDays * kMsPerDay,
                            !m_config.serverUri.empty(), &dropped, &why)) {
      std::fprintf(stderr, "zorvan: %s\n", why.c_str());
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
  if (!db->Insert(r, error)) return false;
  // A run being ended by a signal does not wait on the server.
  if (m_config.sendAfterWrite && InterruptPending() == 0) SendPending();
  return true;
}

void RunRecords::SendPending() {
  if (m_config.serverUri.empty()) return;
  if (!m_config.serverProblem.empty()) {
    if (!m_reportedServer) {
      std::fprintf(stderr, "zorvan: %s; the records stay on this PC\n",
                   m_config.serverProblem.c_str());
    }
    m_reportedServer = true;
    return;
  }
  if (m_failedAtMs != 0 && WallClockMs() - m_failedAtMs < kSendRetryPauseMs) return;
  std::string error;
  RunDatabase* db = Database(&error);
  if (db == nullptr) return;  // Write has told it, or will
  const SendResult result = SendWaiting(*db, m_config.serverUri, kSendAfterExchange);
  if (result.error.empty()) {
    m_failedAtMs = 0;
    return;
  }
  m_failedAtMs = WallClockMs();
  if (m_reportedServer) return;
  m_reportedServer = true;
  std::fprintf(stderr,
               "zorvan: the line's record at %s does not take the records now (%s); %lld "
               "wait and go later\n",
               ServerLabel(m_config.serverUri).c_str(), result.error.c_str(), result.waiting);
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
  std::string ignored;
  db->CountWaiting(&result.waiting, &ignored);
  return result;
}
