// The program's recorder (exchange/run_record.h), over the run database and
// the line's server: main.cpp installs one for every front end. It opens the
// database when the first record comes (or when asked), writes each record
// at once, and sends what waits when a front end says no exchange runs
// (SendPendingRecords): after an exchange's end, on the board's timer, or
// `zorvan --history --push`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/run_record.h"
#include "records/line_server.h"
#include "records/run_database.h"

// A long-lived process (a serving station, the board, the window) whose
// send failed leaves the server alone for this long before it tries again
// on its own, ms; a send asked for (Push) always tries.
constexpr std::int64_t kSendRetryPauseMs = 10000;
// Ms in a day, for the retention.
constexpr std::int64_t kMsPerDay = 86400000;

struct RecordsConfig {
  std::string databasePath;     // the run database's file (RunDatabase::DefaultPath)
  std::string host;             // the PC: the STATION setting, else the system's host name
  std::string user;             // the user the program runs as
  std::string serverUri;        // the line's server (--record-to, else RECORDTO); "" for none
  std::string serverProblem;    // why the named server is not used (its URI refused); "" when none
  int retentionDays = 0;        // rows older than this many days go; 0 keeps everything
  bool sendAfterWrite = false;  // send right after each record (the window: its exchange has ended)
};

class RunRecords : public RunRecorder {
 public:
  explicit RunRecords(RecordsConfig config) : m_config(std::move(config)) {}
  ~RunRecords() override;

  // Installs this as the program's recorder (SetRunRecorder) and as the
  // one Installed() gives.
  void Install();
  // The installed one; nullptr before Install (or once it is gone).
  static RunRecords* Installed();

  // The station board's counts: per port, the exchanges that began since
  // sinceMs (LocalMidnightMs(WallClockMs()) for today), from the database.
  bool CountsSince(std::int64_t sinceMs, std::vector<PortCounts>* counts, std::string* error);

  bool Write(const RunRecord& record, std::string* error) override;
  // Within kSendAfterExchange; quiet but for one line on standard error the
  // first time the server cannot take them in this process.
  void SendPending() override;

  // Sends all that waits within kSendWhenAsked. Without a server named, or
  // with its URI refused, says so in error and sends nothing.
  SendResult Push();

  // The database, opened (and, once per process, its retention applied)
  // when it is not yet; nullptr with *error when it cannot be.
  RunDatabase* Database(std::string* error);

  const RecordsConfig& config() const { return m_config; }

 private:
  RecordsConfig m_config;
  RunDatabase m_db;
  bool m_reportedServer = false;
  std::int64_t m_failedAtMs = 0;  // WallClockMs of the last failed send on its own; 0: none
};
