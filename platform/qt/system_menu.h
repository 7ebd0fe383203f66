// The window's system menu as the layer offers it: the platform's usual
// entries (restore, move, size, minimise, maximise, close), greyed as the
// window's styles and state say, followed by what the program appended.
// Choosing an entry posts WM_SYSCOMMAND with its id to the window.
#pragma once

#include <QPoint>
#include <vector>

#include "platform/afxwin.h"

namespace afxqt {

class DialogWidget;

struct MenuItem {
  UINT flags;  // MF_STRING or MF_SEPARATOR
  UINT id;     // 0 for a separator
  CString text;
};

struct MenuData {
  std::vector<MenuItem> items;
};

inline HMENU ToHmenu(MenuData* data) { return reinterpret_cast<HMENU>(data); }
inline MenuData* MenuOf(HMENU h) { return reinterpret_cast<MenuData*>(h); }

// The platform's own entries for a window of this style: the full set for
// a window with a minimise or maximise box or a sizing frame, else Move and
// Close.
void FillDefaultSystemMenu(MenuData& menu, DWORD style);

// Opens the menu of dlg at a screen position; does nothing while one is open.
void OpenSystemMenu(DialogWidget* dlg, const QPoint& globalPos);

}  // namespace afxqt
