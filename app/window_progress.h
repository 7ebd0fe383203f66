// The window's view of the running exchange: the progress bar and the line
// above it (phase, percent, count, time left), fed by the same reports as a
// headless run's progress line (exchange/progress.h).
#pragma once

#include <cstdint>

#include "exchange/progress.h"

class CTransferDlg;

class WindowProgress : public ProgressSink {
 public:
  explicit WindowProgress(CTransferDlg& dlg);
  ~WindowProgress() override;
  WindowProgress(const WindowProgress&) = delete;
  WindowProgress& operator=(const WindowProgress&) = delete;

  void OnProgress(const ProgressState& state) override;
  void OnTranscript(const CString&) override {}

 private:
  void Draw(const ProgressState& state);
  // Right before the window's texts reach their widgets: a state that was
  // reported since the last drawing is drawn now, so that the line and the
  // bar show the count that IDC_REMAIN shows beside them.
  void TextsDue();

  CTransferDlg& m_dlg;
  ProgressPhase m_shownPhase = ProgressPhase::kIdle;
  std::int64_t m_shownMs = 0;
  bool m_owed = false;  // a report came after the last drawing
};
