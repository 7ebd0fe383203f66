// The history record: one line per exchange, appended when the exchange
// ends (windowed or headless), to the file of platform/history_log.h.
//
// A record is tab-separated, in this order: local time, port, device,
// procedure, file (image path or data file name, "-" when none), bytes
// moved as the counter counts them, duration in seconds, outcome (the
// transcript's last line, a message box's text, or how a run was
// interrupted). Texts are UTF-8.
#pragma once

#include <string>

#include "platform/cstring.h"

class CTransferDlg;

// Lives for one press of Start: the constructor marks the exchange's
// beginning, the destructor appends its record. A history that cannot be
// written is reported once on standard error and never stops a transfer.
class ExchangeRecord {
 public:
  ExchangeRecord(const CTransferDlg& dlg, const CString& port);
  ~ExchangeRecord();
  ExchangeRecord(const ExchangeRecord&) = delete;
  ExchangeRecord& operator=(const ExchangeRecord&) = delete;

  // Appends the record of the exchange in progress now, with this outcome
  // (UTF-8), for a run that is about to end; its destructor will not run.
  // Does nothing when no exchange is in progress.
  static void RecordInterrupted(const std::string& outcome);

 private:
  void Append(const std::string& outcome);

  const CTransferDlg& m_dlg;
  CString m_strPort;
  std::string m_device;  // the device the port resolved to when the exchange began
  CString m_strLogBefore;
  bool m_bDone = false;
};

// The record line for an exchange (exposed for tests): the fields as above,
// tabs and line ends inside a field turned to spaces.
std::string HistoryRecordLine(const std::string& time, const std::string& port,
                              const std::string& device, const std::string& procedure,
                              const std::string& file, long bytes, double seconds,
                              const std::string& outcome);
