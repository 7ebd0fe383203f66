#include "app/window_progress.h"

#include "app/zorvanDlg.h"
#include "exchange/progress_text.h"
#include "platform/afxwin.h"

namespace {

// The text and the bar are redrawn at most this often within a phase, in
// ms, and whenever the window's texts reach their widgets (TextsDue): a
// count moves every few bytes, and the window repaints no faster. A
// window that nobody sees (a headless station's) shows them to no one: its
// widgets are brought up to date once a second, as the layer hands texts
// on there, and every update costs the station cold code of Qt.
constexpr std::int64_t kRedrawIntervalMs = 40;
constexpr std::int64_t kUnseenRedrawIntervalMs = 1000;
// The bar's range: percent.
constexpr int kBarRange = 100;

}  // namespace

WindowProgress::WindowProgress(CTransferDlg& dlg) : m_dlg(dlg) {
  AfxSetTextsDueHook([this]() { TextsDue(); });
}

WindowProgress::~WindowProgress() { AfxSetTextsDueHook(nullptr); }

void WindowProgress::OnProgress(const ProgressState& state) {
  const bool ended = state.phase == ProgressPhase::kEnded || state.phase == ProgressPhase::kIdle;
  const std::int64_t interval = AfxWindowsUnseen() ? kUnseenRedrawIntervalMs : kRedrawIntervalMs;
  if (state.phase == m_shownPhase && !ended && state.nowMs - m_shownMs < interval &&
      ProgressPercent(state) != kBarRange) {
    m_owed = true;
    return;
  }
  Draw(state);
}

void WindowProgress::TextsDue() {
  if (m_owed) Draw(CurrentProgress());
}

void WindowProgress::Draw(const ProgressState& state) {
  m_owed = false;
  m_shownPhase = state.phase;
  m_shownMs = state.nowMs;

  auto* bar = static_cast<CProgressCtrl*>(m_dlg.GetDlgItem(IDC_PROGRESS));
  if (bar == nullptr) return;  // the window is gone
  const bool ended = state.phase == ProgressPhase::kEnded || state.phase == ProgressPhase::kIdle;
  const int percent = ProgressPercent(state);
  bar->SetRange32(0, kBarRange);
  bar->SetPos(ended || percent < 0 ? 0 : percent);
  m_dlg.SetDlgItemText(IDC_PHASE, CString(FormatProgressStatus(state)));
}
