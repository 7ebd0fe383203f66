// The window's view of the running exchange: the progress bar and the line
// above it (phase, percent, count, time left), fed by the same reports as a
// headless run's progress line (exchange/progress.h).
#pragma once

#include <cstdint>

#include "exchange/progress.h"

class CTransferDlg;

class WindowProgress : public ProgressSink {
 public:
  explicit WindowProgress(CTransferDlg& dlg) : m_dlg(dlg) {}

  void OnProgress(const ProgressState& state) override;
  void OnTranscript(const CString&) override {}

 private:
  CTransferDlg& m_dlg;
  ProgressPhase m_shownPhase = ProgressPhase::kIdle;
  std::int64_t m_shownMs = 0;
};
