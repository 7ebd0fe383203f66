// The history record: one line per exchange, appended when the exchange
// ends (windowed or headless), to the file of platform/history_log.h.
//
// A record is tab-separated, in this order: local time, port, device,
// procedure, file (image path or data file name, "-" when none), bytes
// moved, duration in seconds, the image's SHA-256 and its size in bytes (as
// the download read it; "-" for both when no image was read), outcome (the
// outcome line, a message box's text, or how a run was interrupted; last,
// being free text). Texts are UTF-8.
#pragma once

#include <string>

#include "platform/cstring.h"

// Lives for one press of Start: the constructor marks the exchange's
// beginning, the destructor appends its record from the exchange's result
// (progress.h). A history that cannot be written is reported once on
// standard error and never stops a transfer.
class ExchangeRecord {
 public:
  explicit ExchangeRecord(const CString& port);
  ~ExchangeRecord();
  ExchangeRecord(const ExchangeRecord&) = delete;
  ExchangeRecord& operator=(const ExchangeRecord&) = delete;

  // Appends the record of the exchange in progress now, for a run that is
  // about to end; its destructor will not run. Does nothing when no
  // exchange is in progress.
  static void RecordInterrupted();
  // TRUE while an exchange is in progress.
  static bool InProgress();
  // With skip set (a serving station), a press of Start whose probe chose
  // no procedure is a look for the next handheld, not an exchange: it
  // appends nothing.
  static void SkipUnansweredProbes(bool skip);

 private:
  void Append();

  bool m_bDone = false;
};

// The record line for an exchange (exposed for tests): the fields as above,
// tabs and line ends inside a field turned to spaces.
std::string HistoryRecordLine(const std::string& time, const std::string& port,
                              const std::string& device, const std::string& procedure,
                              const std::string& file, long bytes, double seconds,
                              const std::string& outcome, const std::string& imageSha256,
                              long long imageBytes);
