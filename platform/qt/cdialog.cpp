// CDialog: the modal dialog's life. DoModal builds the window from its
// template, runs OnInitDialog and the start-up focus, shows the window and
// runs a modal loop until EndDialog or DestroyWindow; the window is destroyed
// (WM_DESTROY while the controls exist) before DoModal returns.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QMenu>
#include <QScreen>

#include "platform/qt/application.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog_builder.h"
#include "platform/qt/dialog_input.h"
#include "platform/qt/gbk_text.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/window_registry.h"

using namespace afxqt;

namespace {

DialogWidget* DialogWindow(HWND hWnd) { return dynamic_cast<DialogWidget*>(WidgetOf(hWnd)); }

// Places the window at the template's origin: in the owner's client area,
// or on the screen for a window without owner; centred with DS_CENTER.
void Place(DialogWidget* dlg, const AFX_DLGTEMPLATE& tmpl) {
  const DialogUnits units = UnitsOf(dlg->font());
  QWidget* owner = dlg->parentWidget();
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  if (tmpl.style & DS_CENTER) {
    dlg->move(area.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
    return;
  }
  const QPoint origin = owner ? owner->mapToGlobal(QPoint(0, 0)) : area.topLeft();
  dlg->move(origin + QPoint(units.X(tmpl.x), units.Y(tmpl.y)));
}

// Hides an ending dialog without notifying focus changes, closing its menu.
void Finish(DialogWidget* dlg) {
  dlg->ended = true;
  if (dlg->openMenu) dlg->openMenu->close();
  FocusQuiet quiet;
  dlg->hide();
  if (dlg->loop) dlg->loop->exit();
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
  // A window still there has outlived DoModal's loop; it goes without
  // messages, the object's handlers being gone.
  if (QWidget* w = WidgetOf(m_hWnd)) {
    UnregisterTree(w);
    delete w;
  }
}

INT_PTR CDialog::DoModal() {
  const AFX_DLGTEMPLATE* tmpl = AfxFindDialog(m_nIDTemplate);
  if (tmpl == nullptr || QApplication::instance() == nullptr || m_hWnd != nullptr) return -1;
  InstallLayer();

  CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
  QWidget* ownerWidget = owner && owner != this ? WidgetOf(owner->m_hWnd) : nullptr;
  DialogWidget* raw = BuildDialog(*tmpl, ownerWidget ? ownerWidget->window() : nullptr);
  QPointer<DialogWidget> dlg = raw;
  Attach(ToHwnd(raw));
  raw->inDoModal = true;
  m_nModalResult = -1;
  ModalLoopScope modal;
  PushModalDialog(raw);

  // TRUE asks for the default focus: the first tab stop, which takes it
  // from wherever OnInitDialog put it.
  const BOOL defaultFocus = OnInitDialog();
  if (dlg && !dlg->ended && defaultFocus) {
    MoveFocus(dlg, NextTabStop(dlg, nullptr, true), Qt::TabFocusReason);
  }
  if (dlg && !dlg->ended) {
    Place(dlg, *tmpl);
    dlg->setWindowModality(Qt::ApplicationModal);
    // An unseen window takes no update: Qt paints nothing of it.
    if (WindowsUnseen()) dlg->setUpdatesEnabled(false);
    dlg->show();
    dlg->activateWindow();
    QEventLoop loop;
    dlg->loop = &loop;
    m_inModalLoop = true;
    loop.exec(QEventLoop::DialogExec);
    m_inModalLoop = false;
    if (dlg) dlg->loop = nullptr;
  }
  if (m_hWnd != nullptr) DestroyWindow();
  PopModalDialog(raw);
  delete dlg.data();
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  DialogWidget* dlg = DialogWindow(m_hWnd);
  if (dlg == nullptr) return;
  m_nModalResult = nResult;
  Finish(dlg);
}

BOOL CDialog::DestroyWindow() {
  DialogWidget* dlg = DialogWindow(m_hWnd);
  if (dlg == nullptr) return CWnd::DestroyWindow();
  Finish(dlg);
  SendMessage(WM_DESTROY);
  UnregisterTree(dlg);
  if (!dlg->inDoModal) dlg->deleteLater();
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  // The template's list items, in order, as the combo boxes' own AddString.
  DialogWidget* dlg = DialogWindow(m_hWnd);
  const AFX_RESOURCES* res = AfxGetResources();
  if (dlg && res) {
    for (int i = 0; i < res->dlgInitCount; ++i) {
      const AFX_DLGINIT& entry = res->dlgInit[i];
      if (entry.dialogId != m_nIDTemplate) continue;
      QWidget* control = dlg->ControlById(entry.controlId);
      if (auto* combo = qobject_cast<QComboBox*>(control)) {
        ComboAddString(combo, InfoOf(control)->style, FromGbk(entry.text));
      }
    }
  }
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  DialogWidget* dlg = DialogWindow(m_hWnd);
  if (dlg == nullptr || pWndCtrl == nullptr) return;
  if (QWidget* control = dlg->ControlOf(WidgetOf(pWndCtrl->m_hWnd))) {
    MoveFocus(dlg, control, Qt::OtherFocusReason);
  }
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}
