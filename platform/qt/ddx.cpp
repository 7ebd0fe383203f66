// Data exchange between a dialog's members and its controls.
#include <QComboBox>

#include "platform/qt/controls.h"
#include "platform/qt/dialog_widget.h"
#include "platform/qt/gbk_text.h"

using namespace afxqt;

namespace {

// A null exchange, a missing dialog window or a window that is not a DialogWidget gives nullptr.
// The exchange functions take that as nothing to do, so the member keeps its value.
QWidget* Control(CDataExchange* pDX, int nIDC) {
  if (pDX == nullptr || pDX->m_pDlgWnd == nullptr) return nullptr;
  auto* dlg = dynamic_cast<DialogWidget*>(WidgetOf(pDX->m_pDlgWnd->m_hWnd));
  return dlg ? dlg->ControlById(nIDC) : nullptr;
}

}  // namespace

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  if (WidgetOf(m_hWnd) == nullptr) return FALSE;
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // A member that already has a window keeps it, so a second exchange does not attach it again.
  if (rControl.m_hWnd != nullptr) return;
  if (QWidget* w = Control(pDX, nIDC)) rControl.Attach(ToHwnd(w));
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  QWidget* w = Control(pDX, nIDC);
  if (w == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    value = ToGbk(WindowText(w));
  } else {
    SetWindowTextOf(w, *InfoOf(w), FromGbk(value));
  }
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  QWidget* w = Control(pDX, nIDC);
  if (w == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    value = ToGbk(WindowText(w));
    return;
  }
  auto* combo = qobject_cast<QComboBox*>(w);
  const QString text = FromGbk(value);
  const int index = combo ? ComboFindPrefix(combo, -1, text) : CB_ERR;
  // An index other than CB_ERR implies a non-null combo, since the search runs only on one. Plain
  // controls, and combos without a matching entry, get the text written directly instead.
  if (index != CB_ERR) {
    combo->setCurrentIndex(index);
  } else {
    SetWindowTextOf(w, *InfoOf(w), text);
  }
}
