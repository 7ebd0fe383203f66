// CWnd: handles and attachment, text, state, children, focus, styles and
// icons of a window of the layer.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/qt/controls.h"
#include "platform/qt/dialog_builder.h"
#include "platform/qt/dialog_input.h"
#include "platform/qt/dialog_widget.h"
#include "platform/qt/gbk_text.h"
#include "platform/qt/icons.h"
#include "platform/qt/window_registry.h"

using namespace afxqt;

namespace {

// Receives the control's id and its GBK text from SetWindowText; an empty hook switches the trace
// off.
AfxTextTraceHook g_textTrace;

// Only a DialogWidget is a window of the dialog kind (BuildDialog).
DialogWidget* DialogWindow(HWND hWnd) {
  const WindowInfo* info = InfoOf(hWnd);
  return info && info->kind == WindowKind::Dialog ? static_cast<DialogWidget*>(WidgetOf(hWnd))
                                                  : nullptr;
}

// Applies the state bits of a style change to the widget.
void ApplyStyle(QWidget* w, WindowInfo& info, DWORD oldStyle) {
  // Only bits that differ are applied. Control classes share bit values (CBS_UPPERCASE and
  // ES_NUMBER are both 0x2000 on the platform), so the casts below decide which meaning holds.
  const DWORD changed = oldStyle ^ info.style;
  if (changed & WS_DISABLED) {
    FocusQuiet quiet;
    SetEnabledKeepingFocus(w, !(info.style & WS_DISABLED));
  }
  if (changed & WS_VISIBLE) {
    FocusQuiet quiet;
    w->setVisible(info.style & WS_VISIBLE);
  }
  if (auto* combo = qobject_cast<QComboBox*>(w); combo && (changed & CBS_UPPERCASE)) {
    ApplyComboCase(combo, info.style & CBS_UPPERCASE);
  }
  if (changed & ES_READONLY) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setReadOnly(info.style & ES_READONLY);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) edit->setReadOnly(info.style & ES_READONLY);
  }
  // Runs once, after both changes and outside the quiet scopes, so that the focus is settled on
  // the final state.
  if (changed & (WS_DISABLED | WS_VISIBLE)) SyncFocus(DialogOf(w));
}

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // Clears the link so that FromHandle cannot return a dead object; the window itself lives on. A
  // temporary is owned by the WindowInfo and is never its permanent object, so it has nothing to
  // unlink.
  if (m_hWnd == nullptr || m_temporary) return;
  if (WindowInfo* info = InfoOf(m_hWnd); info && info->permanent == this) info->permanent = nullptr;
}

// An attached object comes first, even if a temporary was made earlier. The temporary is made once
// and owned by the WindowInfo: callers must not delete it or keep it beyond the window's
// registration.
CWnd* CWnd::FromHandle(HWND hWnd) {
  WindowInfo* info = InfoOf(hWnd);
  if (info == nullptr) return nullptr;
  if (info->permanent) return info->permanent;
  if (!info->temporary) {
    // A temporary of the control's own class, so that the program may treat
    // it as one (GetDlgItem for a combo box used as a CComboBox).
    switch (info->kind) {
      case WindowKind::ComboBox:
        info->temporary = std::make_unique<CComboBox>();
        break;
      case WindowKind::Edit:
      case WindowKind::MultiLineEdit:
        info->temporary = std::make_unique<CEdit>();
        break;
      case WindowKind::Progress:
        info->temporary = std::make_unique<CProgressCtrl>();
        break;
      default:
        info->temporary = std::make_unique<CWnd>();
        break;
    }
    // The handle is not set through Attach, which would register this object as the permanent one.
    AfxWindowAccess::SetHandle(info->temporary.get(), hWnd);
    AfxWindowAccess::MarkTemporary(info->temporary.get());
  }
  return info->temporary.get();
}

BOOL CWnd::Attach(HWND hWnd) {
  WindowInfo* info = InfoOf(hWnd);
  // Keeps the pairing one to one: an object that already has a handle is refused, and so is a
  // window that belongs to another object.
  if (m_hWnd != nullptr || info == nullptr) return FALSE;
  if (info->permanent != nullptr && info->permanent != this) return FALSE;
  info->permanent = this;
  m_hWnd = hWnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hWnd = m_hWnd;
  // Only the pairing ends, the window stays. From here on FromHandle answers with a temporary.
  if (WindowInfo* info = InfoOf(hWnd); info && info->permanent == this) info->permanent = nullptr;
  m_hWnd = nullptr;
  return hWnd;
}

void CWnd::SetWindowText(LPCSTR lpszString) {
  QWidget* w = WidgetOf(m_hWnd);
  if (w == nullptr) return;
  const WindowInfo& info = *InfoOf(m_hWnd);
  const CString text(lpszString ? lpszString : "");
  if (info.kind == WindowKind::Static) {
    // Every static of a dialog is a label (dialog_builder.cpp).
    SetStaticTextDeferred(static_cast<QLabel*>(w), text, info.style);
  } else {
    SetWindowTextOf(w, info, FromGbk(text));
  }
  if (g_textTrace && info.kind != WindowKind::Dialog) g_textTrace(info.id, text);
}

int CWnd::GetWindowText(CString& rString) const {
  QWidget* w = WidgetOf(m_hWnd);
  rString = w ? ToGbk(WindowText(w)) : CString();
  return rString.GetLength();
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  QWidget* w = WidgetOf(m_hWnd);
  if (w == nullptr) return FALSE;
  WindowInfo& info = *InfoOf(m_hWnd);
  // GetStyle takes the visible and disabled bits from the widget, so ApplyStyle compares with the
  // real state and not with a stored bit that may have gone stale.
  const DWORD old = GetStyle();
  info.style = bEnable ? (old & ~WS_DISABLED) : (old | WS_DISABLED);
  ApplyStyle(w, info, old);
  // Tells whether the window was disabled before the call, not whether the call succeeded.
  return (old & WS_DISABLED) ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const {
  QWidget* w = WidgetOf(m_hWnd);
  return w && w->isEnabled() ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
  QWidget* w = WidgetOf(m_hWnd);
  return w && w->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
  QWidget* w = WidgetOf(m_hWnd);
  if (w == nullptr) return FALSE;
  // isHidden is the widget's own state. isVisible would also be false for a shown control whose
  // dialog is not on the screen yet.
  const BOOL wasVisible = w->isHidden() ? FALSE : TRUE;
  WindowInfo& info = *InfoOf(m_hWnd);
  {
    FocusQuiet quiet;
    switch (nCmdShow) {
      case SW_HIDE:
        w->hide();
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
        // Only a top-level window can be minimised, maximised or restored; a control is simply
        // shown.
        w->isWindow() ? w->showMinimized() : w->show();
        break;
      case SW_SHOWMAXIMIZED:
        w->isWindow() ? w->showMaximized() : w->show();
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
        w->isWindow() ? w->showNormal() : w->show();
        break;
      default:
        w->show();
        break;
    }
  }
  // The stored bit follows what the widget has become, not the command.
  info.style = w->isHidden() ? (info.style & ~WS_VISIBLE) : (info.style | WS_VISIBLE);
  SyncFocus(DialogOf(w));
  return wasVisible;
}

int CWnd::GetDlgCtrlID() const {
  const WindowInfo* info = InfoOf(m_hWnd);
  return info ? info->id : 0;
}

CWnd* CWnd::GetDlgItem(int nID) const {
  DialogWidget* dlg = DialogWindow(m_hWnd);
  QWidget* control = dlg ? dlg->ControlById(nID) : nullptr;
  return control ? FromHandle(ToHwnd(control)) : nullptr;
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
  if (CWnd* pCtl = GetDlgItem(nID)) pCtl->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  if (CWnd* pCtl = GetDlgItem(nID)) return pCtl->GetWindowText(rString);
  // A missing control empties the string, so the caller does not go on with its old content.
  rString.Empty();
  return 0;
}

CWnd* CWnd::SetFocus() {
  // Asked before the focus moves, as the caller is owed the previous holder.
  CWnd* previous = GetFocus();
  QWidget* w = WidgetOf(m_hWnd);
  if (w == nullptr) return previous;
  DialogWidget* dlg = DialogOf(w);
  if (QWidget* control = dlg ? dlg->ControlOf(w) : nullptr) {
    MoveFocus(dlg, control, Qt::OtherFocusReason);
  } else {
    w->setFocus(Qt::OtherFocusReason);
  }
  return previous;
}

CWnd* CWnd::GetFocus() {
  DialogWidget* dlg = KeyboardDialog();
  // The dialog's own record answers here, not Qt's focus widget.
  if (dlg && dlg->focus) return FromHandle(ToHwnd(dlg->focus));
  return nullptr;
}

DWORD CWnd::GetStyle() const {
  QWidget* w = WidgetOf(m_hWnd);
  if (w == nullptr) return 0;
  DWORD style = InfoOf(m_hWnd)->style & ~(WS_VISIBLE | WS_DISABLED);
  // A control counts as visible when it is not hidden itself, even in a dialog not yet shown; a
  // top-level window must really be shown.
  if (w->isWindow() ? w->isVisible() : !w->isHidden()) style |= WS_VISIBLE;
  if (!w->isEnabled()) style |= WS_DISABLED;
  return style;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
  QWidget* w = WidgetOf(m_hWnd);
  if (w == nullptr) return FALSE;
  WindowInfo& info = *InfoOf(m_hWnd);
  const DWORD old = GetStyle();
  // Removal comes first, so a bit named in both ends up set: 0x5 with 0x4 removed and 0x6 added
  // gives 0x7.
  info.style = (old & ~dwRemove) | dwAdd;
  if (info.style == old) return FALSE;
  ApplyStyle(w, info, old);
  return TRUE;
}

// The origin is always 0,0, so right and bottom are the width and height; without a widget the
// rectangle is empty.
void CWnd::GetClientRect(LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  QWidget* w = WidgetOf(m_hWnd);
  *lpRect = RECT{0, 0, w ? w->width() : 0, w ? w->height() : 0};
}

BOOL CWnd::IsIconic() const {
  QWidget* w = WidgetOf(m_hWnd);
  return w && w->isWindow() && w->isMinimized() ? TRUE : FALSE;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  DialogWidget* dlg = DialogWindow(m_hWnd);
  if (dlg == nullptr) return nullptr;
  HICON& slot = bBigIcon ? dlg->bigIcon : dlg->smallIcon;
  // The previous icon of this slot alone is returned; no handle is freed here.
  HICON previous = slot;
  slot = hIcon;
  // The window icon holds every image of both icons; the window manager
  // picks the size it shows (title bar, task list, minimised window).
  QIcon icon;
  for (HICON h : {dlg->smallIcon, dlg->bigIcon}) {
    for (const QSize& size : ToQIcon(h).availableSizes()) icon.addPixmap(ToQIcon(h).pixmap(size));
  }
  dlg->setWindowIcon(icon);
  return previous;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  DialogWidget* dlg = DialogWindow(m_hWnd);
  if (dlg == nullptr) return nullptr;
  return bBigIcon ? dlg->bigIcon : dlg->smallIcon;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
  DialogWidget* dlg = DialogWindow(m_hWnd);
  return dlg ? dlg->SystemMenu(bRevert) : nullptr;
}

void CWnd::Invalidate(BOOL) {
  if (QWidget* w = WidgetOf(m_hWnd)) w->update();
}

// Paints before returning, where Invalidate only queues a paint event. A busy procedure can thus
// show its progress without going back to the event loop.
void CWnd::UpdateWindow() {
  QWidget* w = WidgetOf(m_hWnd);
  if (w && w->isVisible()) w->repaint();
}

BOOL CWnd::DestroyWindow() {
  QWidget* w = WidgetOf(m_hWnd);
  if (w == nullptr) return FALSE;
  {
    FocusQuiet quiet;
    w->hide();
  }
  // Sent while the handle and the children are still registered, so that a handler can still reach
  // its controls; after UnregisterTree it could not.
  SendMessage(WM_DESTROY);
  UnregisterTree(w);
  // Deletion waits for the event loop because the call may come from one of the widget's own event
  // handlers.
  w->deleteLater();
  return TRUE;
}

void AfxSetTextTraceHook(AfxTextTraceHook hook) { g_textTrace = std::move(hook); }
