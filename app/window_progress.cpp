#include "app/window_progress.h"

#include "app/zorvanDlg.h"
#include "exchange/progress_text.h"

namespace {

// The text and the bar are redrawn at most this often within a phase, in
// ms: a count moves every few bytes, and the window repaints no faster.
constexpr std::int64_t kRedrawIntervalMs = 40;
// The bar's range: percent.
constexpr int kBarRange = 100;

}  // namespace

void WindowProgress::OnProgress(const ProgressState& state) {
  const bool ended = state.phase == ProgressPhase::kEnded || state.phase == ProgressPhase::kIdle;
  const bool finished = ProgressPercent(state) == kBarRange;
  if (state.phase == m_shownPhase && !ended && !finished &&
      state.nowMs - m_shownMs < kRedrawIntervalMs) {
    return;
  }
  m_shownPhase = state.phase;
  m_shownMs = state.nowMs;

  auto* bar = static_cast<CProgressCtrl*>(m_dlg.GetDlgItem(IDC_PROGRESS));
  if (bar == nullptr) return;  // the window is gone
  const int percent = ProgressPercent(state);
  bar->SetRange32(0, kBarRange);
  bar->SetPos(ended || percent < 0 ? 0 : percent);
  m_dlg.SetDlgItemText(IDC_PHASE, CString(FormatProgressStatus(state)));
}
