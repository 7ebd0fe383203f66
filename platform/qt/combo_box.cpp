// CComboBox over QComboBox.
#include <QBrush>
#include <QComboBox>
#include <QPalette>

#include "platform/qt/controls.h"
#include "platform/qt/gbk_text.h"

using namespace afxqt;

namespace {

// Null when the handle's widget is not a combo box; the methods below turn that into CB_ERR, FALSE
// or no action.
QComboBox* ComboOf(HWND hWnd) { return qobject_cast<QComboBox*>(WidgetOf(hWnd)); }

}  // namespace

int CComboBox::AddString(LPCSTR lpszString) {
  QComboBox* combo = ComboOf(m_hWnd);
  if (combo == nullptr) return CB_ERR;
  return ComboAddString(combo, InfoOf(m_hWnd)->style, FromGbk(lpszString));
}

int CComboBox::GetCount() const {
  QComboBox* combo = ComboOf(m_hWnd);
  return combo ? combo->count() : CB_ERR;
}

// Qt gives -1 when nothing is selected, the value of CB_ERR, so the caller sees no difference
// between no selection and no combo.
int CComboBox::GetCurSel() const {
  QComboBox* combo = ComboOf(m_hWnd);
  return combo ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
  QComboBox* combo = ComboOf(m_hWnd);
  return combo ? ComboSetCurSel(combo, nSelect) : CB_ERR;
}

int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
  QComboBox* combo = ComboOf(m_hWnd);
  if (combo == nullptr) return CB_ERR;
  const int index = ComboFindPrefix(combo, nStartAfter, FromGbk(lpszString));
  // Without a match the selection stays as it was, whereas SetCurSel clears it for a bad index.
  if (index != CB_ERR) combo->setCurrentIndex(index);
  return index;
}

int CComboBox::GetLBText(int nIndex, CString& rString) const {
  QComboBox* combo = ComboOf(m_hWnd);
  if (combo == nullptr || nIndex < 0 || nIndex >= combo->count()) return CB_ERR;
  rString = ToGbk(combo->itemText(nIndex));
  // Counts GBK bytes, not characters: an item of two Chinese characters gives 4.
  return rString.GetLength();
}

void CComboBox::ResetContent() {
  QComboBox* combo = ComboOf(m_hWnd);
  if (combo == nullptr) return;
  combo->clear();
  // An editable combo's text need not come from an item, so it is emptied in its own right.
  if (combo->isEditable()) combo->setEditText(QString());
}

int CComboBox::SetItemTip(int nIndex, LPCSTR lpszTip) {
  QComboBox* combo = ComboOf(m_hWnd);
  if (combo == nullptr || nIndex < 0 || nIndex >= combo->count()) return CB_ERR;
  combo->setItemData(nIndex, ShownGbk(lpszTip), Qt::ToolTipRole);
  return nIndex;
}

int CComboBox::SetItemDimmed(int nIndex, BOOL bDimmed) {
  QComboBox* combo = ComboOf(m_hWnd);
  if (combo == nullptr || nIndex < 0 || nIndex >= combo->count()) return CB_ERR;
  // The brush is itself the dimmed mark. Undimming stores an invalid QVariant, which gives the
  // item its normal colour back and is what IsItemDimmed tests for. Only the colour changes: a
  // dimmed item can still be selected.
  const QVariant brush =
      bDimmed ? QVariant(QBrush(combo->palette().color(QPalette::Disabled, QPalette::Text)))
              : QVariant();
  combo->setItemData(nIndex, brush, Qt::ForegroundRole);
  return nIndex;
}

BOOL CComboBox::IsItemDimmed(int nIndex) const {
  QComboBox* combo = ComboOf(m_hWnd);
  if (combo == nullptr || nIndex < 0 || nIndex >= combo->count()) return FALSE;
  return combo->itemData(nIndex, Qt::ForegroundRole).isValid();
}
