// CProgressCtrl over QProgressBar.
#include <QProgressBar>
#include <algorithm>

#include "platform/qt/window_registry.h"

using namespace afxqt;

namespace {

QProgressBar* BarOf(HWND hWnd) { return qobject_cast<QProgressBar*>(WidgetOf(hWnd)); }

}  // namespace

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  if (QProgressBar* bar = BarOf(m_hWnd)) bar->setRange(nLower, nUpper);
}

int CProgressCtrl::SetPos(int nPos) {
  QProgressBar* bar = BarOf(m_hWnd);
  if (bar == nullptr) return 0;
  const int old = bar->value();
  // A position outside the range stands at its nearer end.
  bar->setValue(std::clamp(nPos, bar->minimum(), bar->maximum()));
  return old;
}

int CProgressCtrl::GetPos() const {
  const QProgressBar* bar = BarOf(m_hWnd);
  return bar ? bar->value() : 0;
}
