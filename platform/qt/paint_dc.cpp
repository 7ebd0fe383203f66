/*
 * Lets a CPaintDC draw through the painter its dialog widget holds. Each context is registered
 * while its CPaintDC lives, and PainterOf checks that register before reading through a handle.
 */
#include "platform/qt/paint_dc.h"

#include <QPainter>
#include <QWidget>
#include <set>

#include "platform/qt/dialog_widget.h"
#include "platform/qt/icons.h"
#include "platform/qt/window_registry.h"

namespace afxqt {
namespace {

// The painter is borrowed from the dialog widget; destroying the context leaves it alone.
struct DeviceContext {
  QPainter* painter;
};

std::set<const DeviceContext*>& LiveDcs() {
  static std::set<const DeviceContext*> dcs;
  return dcs;
}

}  // namespace

QPainter* PainterOf(HDC hDC) {
  const auto* dc = reinterpret_cast<const DeviceContext*>(hDC);
  return LiveDcs().count(dc) ? dc->painter : nullptr;
}

void EraseBackground(HDC hDC, QWidget* w) {
  if (QPainter* painter = PainterOf(hDC)) {
    painter->fillRect(w->rect(), w->palette().color(w->backgroundRole()));
  }
}

}  // namespace afxqt

using namespace afxqt;

CPaintDC::CPaintDC(CWnd* pWnd) : m_pWnd(pWnd) {
  auto* dlg = dynamic_cast<DialogWidget*>(pWnd ? WidgetOf(pWnd->m_hWnd) : nullptr);
  // The painter is read once, here. Without a dialog widget or a current painter it stays null,
  // and DrawIcon then returns FALSE.
  auto* dc = new DeviceContext{dlg ? dlg->painter : nullptr};
  LiveDcs().insert(dc);
  m_hDC = reinterpret_cast<HDC>(dc);
}

CPaintDC::~CPaintDC() {
  auto* dc = reinterpret_cast<DeviceContext*>(m_hDC);
  LiveDcs().erase(dc);
  delete dc;
}

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
  QPainter* painter = PainterOf(m_hDC);
  if (painter == nullptr || !IsIcon(hIcon)) return FALSE;
  const int size = GetSystemMetrics(SM_CXICON);
  painter->drawPixmap(x, y, IconPixmap(hIcon, size));
  return TRUE;
}
