// The Qt side's table of windows: which widgets are windows of the layer
// (their HWND is the widget's address), what the template said about each
// (class, id, styles), and which CWnd object stands for it (a permanent one
// attached by the program, else a temporary made on demand and kept while the
// widget lives). A handle that is not in the table names no window: every
// call with it fails quietly instead of touching a dead widget.
#pragma once

#include <memory>

#include "platform/afxwin.h"

class QWidget;

namespace afxqt {

enum class WindowKind { Dialog, Static, Edit, MultiLineEdit, Button, ComboBox, Progress };

struct WindowInfo {
  WindowKind kind = WindowKind::Static;
  int id = 0;
  DWORD style = 0;  // template style; visibility and enabling are read from the widget
  DWORD exStyle = 0;
  CWnd* permanent = nullptr;
  std::unique_ptr<CWnd> temporary;
};

inline HWND ToHwnd(QWidget* w) { return reinterpret_cast<HWND>(w); }

// The live widget behind a handle, or nullptr.
QWidget* WidgetOf(HWND hWnd);
WindowInfo* InfoOf(HWND hWnd);
inline WindowInfo* InfoOf(QWidget* w) { return InfoOf(ToHwnd(w)); }

// Enters a widget into the table; it leaves again when the widget is
// destroyed or when UnregisterTree takes it out.
void RegisterWindow(QWidget* w, WindowKind kind, int id, DWORD style, DWORD exStyle);
// Takes w and its descendants out of the table; attached objects are
// detached (m_hWnd becomes nullptr) and temporaries are freed.
void UnregisterTree(QWidget* w);

}  // namespace afxqt

// Reaches the protected and private parts of the window classes for the Qt
// side of the layer.
struct AfxWindowAccess {
  static void SetHandle(CWnd* w, HWND h) { w->m_hWnd = h; }
  static void MarkTemporary(CWnd* w) { w->m_temporary = true; }
};
