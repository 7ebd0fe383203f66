#include "platform/qt/dialog_widget.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QPainter>
#include <algorithm>

#include "platform/qt/window_registry.h"

namespace afxqt {
namespace {

Qt::WindowFlags FlagsFor(const AFX_DLGTEMPLATE& tmpl, QWidget* owner) {
  // A window of its own (taskbar entry, minimisable) for the application's
  // window; a dialog kept above its owner otherwise.
  Qt::WindowFlags flags =
      (owner == nullptr || (tmpl.exStyle & WS_EX_APPWINDOW)) ? Qt::Window : Qt::Dialog;
  // Drops Qt's default set of title bar parts, so that only those the template asks for are added.
  flags |= Qt::CustomizeWindowHint;
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so a border alone must not bring a
  // title bar.
  if ((tmpl.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (tmpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (tmpl.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (tmpl.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

CWnd* WindowObject(QWidget* w) { return InfoOf(w) ? CWnd::FromHandle(ToHwnd(w)) : nullptr; }

}  // namespace

// The template is kept by reference and must outlive the dialog.
DialogWidget::DialogWidget(const AFX_DLGTEMPLATE& tmpl, QWidget* owner)
    : QWidget(owner, FlagsFor(tmpl, owner)), m_tmpl(tmpl) {}

QWidget* DialogWidget::ControlOf(QWidget* w) const {
  // Climbs until the parent is the dialog: a combo's edit field leads to the combo. The dialog
  // itself, or a child that is not in controls, gives nullptr.
  for (; w != nullptr && w != this; w = w->parentWidget()) {
    if (w->parentWidget() == this) {
      for (QWidget* c : controls) {
        if (c == w) return c;
      }
      return nullptr;
    }
  }
  return nullptr;
}

QWidget* DialogWidget::ControlById(int id) const {
  // Control i was built from the template's item i and keeps its id: only a
  // control whose item matches is looked up (is it still a window?), so a
  // search costs no lookup per control before it.
  const size_t items = static_cast<size_t>(std::max(m_tmpl.itemCount, 0));
  for (size_t i = 0; i < controls.size() && i < items; ++i) {
    if (m_tmpl.items[i].id == id && InfoOf(controls[i]) != nullptr) return controls[i];
  }
  return nullptr;
}

CMenu* DialogWidget::SystemMenu(bool revert) {
  if (!(m_tmpl.style & WS_SYSMENU)) return nullptr;
  // Reverting only discards the entries; the next ordinary call builds the default menu afresh.
  if (revert) {
    m_sysMenuData.items.clear();
    m_sysMenuMade = false;
    return nullptr;
  }
  if (!m_sysMenuMade) {
    m_sysMenuData.items.clear();
    FillDefaultSystemMenu(m_sysMenuData, m_tmpl.style);
    m_sysMenu.m_hMenu = ToHmenu(&m_sysMenuData);
    m_sysMenuMade = true;
  }
  return &m_sysMenu;
}

void DialogWidget::paintEvent(QPaintEvent*) {
  CWnd* wnd = WindowObject(this);
  if (wnd == nullptr) return;
  QPainter p(this);
  // The painter can be used only while the WM_PAINT handler runs, since it is a local object of
  // this call.
  painter = &p;
  wnd->SendMessage(WM_PAINT);
  painter = nullptr;
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  // The close box is a system command; the dialog decides what it does.
  event->ignore();
  if (CWnd* wnd = WindowObject(this); wnd && !ended) wnd->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse && childAt(event->pos()) != nullptr) {
    event->ignore();
    return;
  }
  const QPoint where =
      event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(QPoint(0, 0));
  OpenSystemMenu(this, where);
}

DialogWidget* DialogOf(QWidget* w) {
  return w ? dynamic_cast<DialogWidget*>(w->window()) : nullptr;
}

void NotifyParent(QWidget* control, int code) {
  DialogWidget* dlg = DialogOf(control);
  const WindowInfo* info = InfoOf(control);
  if (dlg == nullptr || info == nullptr || dlg->ended) return;
  CWnd* wnd = WindowObject(dlg);
  if (wnd == nullptr) return;
  wnd->SendMessage(WM_COMMAND, MAKEWPARAM(info->id, code), reinterpret_cast<LPARAM>(control));
}

}  // namespace afxqt
