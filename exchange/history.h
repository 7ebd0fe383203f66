// The record of each exchange: one row of the run database (records/),
// written when the exchange ends (windowed or headless) through the
// recorder the program installed (run_record.h).
#pragma once

#include <cstdint>

#include "platform/cstring.h"

// Lives for one press of Start: the constructor marks the exchange's
// beginning and gives it its run id, the destructor writes its record from
// the exchange's result (progress.h). A record that cannot be written is
// reported once on standard error and never stops a transfer.
class ExchangeRecord {
 public:
  explicit ExchangeRecord(const CString& port);
  ~ExchangeRecord();
  ExchangeRecord(const ExchangeRecord&) = delete;
  ExchangeRecord& operator=(const ExchangeRecord&) = delete;

  // Writes the record of the exchange in progress now, for a run that is
  // about to end; its destructor will not run. Does nothing when no
  // exchange is in progress.
  static void RecordInterrupted();
  // TRUE while an exchange is in progress.
  static bool InProgress();
  // With skip set (a serving station), a press of Start whose probe chose
  // no procedure is a look for the next handheld, not an exchange: it
  // writes nothing.
  static void SkipUnansweredProbes(bool skip);

 private:
  void Write();

  bool m_bDone = false;
  std::int64_t m_startedMs = 0;  // the wall clock when Start was pressed (run_record.h)
};
