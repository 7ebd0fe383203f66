// The record of one exchange as the run database and the line's server
// keep it (records/): every column of its row, as one value. When an
// exchange ends, its ExchangeRecord (history.h) makes one from the result
// and hands it to the recorder the program installed (main.cpp, for every
// front end); the recorder adds where and by whom, stores the row at once
// and sends it on later, never during an exchange.
#pragma once

#include <cstdint>
#include <string>

#include "exchange/result.h"

// Texts are UTF-8; an empty text or a negative count is a column without
// a value.
struct RunRecord {
  std::string runId;           // UUID (platform/run_id.h); "" for a line of the old history
  std::string startedAt;       // local time with its offset, "2026-05-04T09:12:30.125+02:00"
  std::string endedAt;         // the same form
  std::int64_t startedMs = 0;  // the same instants in ms since 1970-01-01 UTC
  std::int64_t endedMs = 0;
  std::string host;            // the PC: the STATION setting, else the system's host name
  std::string user;            // the user the program ran as
  std::string programVersion;  // "1.0.0"
  std::string port;            // as named: COM1, a device path, a URL
  std::string device;          // what it stood for
  std::string cradle;          // the cradle label; "" when the port is no cradle
  std::string procedure;       // "code download", "data download", "data upload"; "" when none
  std::string imagePath;       // a code download's image
  std::string imageSha256;     // its SHA-256, lowercase hex
  long long imageBytes = -1;   // its size
  std::string dataFile;        // a data exchange's file name
  long long dataBytes = -1;    // its size
  std::string outcome;         // OutcomeName (result.h); "" for a line of the old history
  std::string step;            // where it failed
  long long bytesDone = 0;     // bytes moved
  long long bytesTotal = -1;   // bytes of the exchange
  double seconds = 0;          // from Start to the end
  std::string text;            // the outcome line or box the operator saw
  std::string hint;            // the line under it
  int signal = 0;              // the signal of an interrupted exchange; 0 when none
};

// Where the program's records go. Calls come on the program's one thread.
class RunRecorder {
 public:
  virtual ~RunRecorder() = default;
  // Stores the record (host, user and version added); false with *error
  // when it could not be stored. Never waits on the line's server.
  virtual bool Write(const RunRecord& record, std::string* error) = 0;
  // Sends the stored records that wait for the line's server, oldest first,
  // within the recorder's bound; those it could not send wait for the next
  // call. Does nothing when no server is named.
  virtual void SendPending() = 0;
};

// Installs the recorder (nullptr: none; exchanges then leave no record).
// It outlives its installation.
void SetRunRecorder(RunRecorder* recorder);
RunRecorder* InstalledRunRecorder();

// Where no exchange runs (after an exchange's end event, on the board's
// timer): the installed recorder sends what waits. Nothing without one.
void SendPendingRecords();

// The wall clock in ms since 1970-01-01 UTC.
std::int64_t WallClockMs();
// That instant as local time with milliseconds and the offset from UTC,
// "2026-05-04T09:12:30.125+02:00".
std::string IsoLocalTime(std::int64_t ms);
// That instant in the same form at a given offset from UTC, minutes.
std::string IsoTimeAt(std::int64_t ms, int offsetMinutes);

// The record of an exchange from its result: the procedure when the probe
// chose one, the file as the image or the data file by the procedure, the
// counts, texts and signal; startedMs and endedMs on the wall clock,
// seconds from Start to the end. Host, user and version are the
// recorder's to add.
RunRecord RecordOfExchange(const ExchangeResult& result, std::int64_t startedMs,
                           std::int64_t endedMs, double seconds);
