/*
 * Builds a window's system menu, shows it as a Qt popup and implements the CMenu item calls. All
 * of them work on one MenuData behind the menu handle, whose items keep the order in which they
 * were added. Opening copies that list into a fresh QMenu, and a chosen entry is posted as a
 * message rather than acted on here.
 */
#include "platform/qt/system_menu.h"

#include <QAction>
#include <QMenu>

#include "platform/qt/dialog_widget.h"
#include "platform/qt/gbk_text.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/window_registry.h"

namespace afxqt {
namespace {

// The low four bits of a system command carry no meaning of their own.
constexpr UINT kSysCommandMask = 0xFFF0u;

// The mask makes 0xF012 count as SC_MOVE (0xF010). For a maximized window with both boxes, Restore
// and Minimise are enabled while Move, Size and Maximise are greyed. Ids not listed, such as
// SC_CLOSE, stay enabled.
bool EntryEnabled(UINT id, DWORD style, bool minimized, bool maximized) {
  const bool normal = !minimized && !maximized;
  switch (id & kSysCommandMask) {
    case SC_RESTORE:
      return !normal;
    case SC_MOVE:
      return normal;
    case SC_SIZE:
      return normal && (style & WS_THICKFRAME);
    case SC_MINIMIZE:
      return !minimized && (style & WS_MINIMIZEBOX);
    case SC_MAXIMIZE:
      return !maximized && (style & WS_MAXIMIZEBOX);
    default:
      return true;
  }
}

}  // namespace

void FillDefaultSystemMenu(MenuData& menu, DWORD style) {
  if (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) {
    menu.items.push_back({MF_STRING, SC_RESTORE, "还原(&R)"});
    menu.items.push_back({MF_STRING, SC_MOVE, "移动(&M)"});
    menu.items.push_back({MF_STRING, SC_SIZE, "大小(&S)"});
    menu.items.push_back({MF_STRING, SC_MINIMIZE, "最小化(&N)"});
    menu.items.push_back({MF_STRING, SC_MAXIMIZE, "最大化(&X)"});
    menu.items.push_back({MF_SEPARATOR, 0, ""});
  } else {
    menu.items.push_back({MF_STRING, SC_MOVE, "移动(&M)"});
  }
  menu.items.push_back({MF_STRING, SC_CLOSE, "关闭(&C)\tAlt+F4"});
}

void OpenSystemMenu(DialogWidget* dlg, const QPoint& globalPos) {
  // Without a registry entry there would be no style to read below.
  if (dlg == nullptr || dlg->openMenu || dlg->ended || InfoOf(dlg) == nullptr) return;
  CMenu* menu = dlg->SystemMenu(false);
  if (menu == nullptr) return;
  const DWORD style = InfoOf(dlg)->style;
  auto* popup = new QMenu(dlg);
  for (const MenuItem& item : MenuOf(menu->m_hMenu)->items) {
    if (item.flags & MF_SEPARATOR) {
      popup->addSeparator();
      continue;
    }
    QAction* action = popup->addAction(ShownGbk(item.text));
    action->setEnabled(EntryEnabled(item.id, style, dlg->isMinimized(), dlg->isMaximized()));
    // Copied by value because the handler runs after the loop's item reference is gone. With dlg
    // as context object, Qt drops the connection when the dialog is destroyed.
    const UINT id = item.id;
    QObject::connect(action, &QAction::triggered, dlg,
                     [dlg, id]() { PostLayerMessage(ToHwnd(dlg), WM_SYSCOMMAND, id, 0); });
  }
  // The menu can hide before the chosen action's triggered signal is sent, so deletion waits for
  // the event loop.
  QObject::connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
  dlg->openMenu = popup;
  popup->popup(globalPos);
}

}  // namespace afxqt

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  afxqt::MenuData* data = afxqt::MenuOf(m_hMenu);
  if (data == nullptr) return FALSE;
  if (nFlags & MF_SEPARATOR) {
    data->items.push_back({MF_SEPARATOR, 0, ""});
  } else {
    data->items.push_back({nFlags, static_cast<UINT>(nIDNewItem), lpszNewItem ? lpszNewItem : ""});
  }
  return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
  const afxqt::MenuData* data = afxqt::MenuOf(m_hMenu);
  // No menu gives 0xFFFFFFFF, which keeps it apart from an empty menu's 0.
  return data ? static_cast<UINT>(data->items.size()) : static_cast<UINT>(-1);
}

// Separators take up positions too: in the full default set position 5 is the separator and gives
// 0, position 6 gives SC_CLOSE.
UINT CMenu::GetMenuItemID(int nPos) const {
  const afxqt::MenuData* data = afxqt::MenuOf(m_hMenu);
  if (data == nullptr || nPos < 0 || nPos >= static_cast<int>(data->items.size())) {
    return static_cast<UINT>(-1);
  }
  return data->items[static_cast<size_t>(nPos)].id;
}

int CMenu::GetMenuString(UINT nPos, CString& rString) const {
  const afxqt::MenuData* data = afxqt::MenuOf(m_hMenu);
  if (data == nullptr || nPos >= data->items.size()) {
    rString.Empty();
    return 0;
  }
  rString = data->items[nPos].text;
  return rString.GetLength();
}
