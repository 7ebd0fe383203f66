// The layer's own message queue and the message calls built on it.
//
// Messages that the layer posts (a system-menu command, AfxPostCallback's
// callbacks) wait in a queue of their own and are handled one at a time:
// by the running event loop (one wake-up event per message), or one per
// PeekMessageA(PM_REMOVE) + DispatchMessageA. Qt's own events (input,
// painting, timers) have no message form: when the queue holds nothing,
// PeekMessageA lets Qt deliver what is ready at that moment in one pass that
// never waits, reports TRUE (with WM_NULL) if that pass delivered anything,
// and DispatchMessageA of WM_NULL does nothing more. Such a pass happens at
// most once per kQtPassIntervalMs: a procedure pumps after every piece or
// byte, far more often than a screen can show a change. Keys delivered in
// such a pass reach the controls without the dialog manager's Tab, Enter and
// Escape, as pumped messages bypass it on the platform.
//
// In windows that nobody sees (AfxRunUnseen) the pass comes at most once per
// kUnseenQtPassIntervalMs: there it only hands the program's texts to
// widgets that no screen shows and no input reaches, and each pass, cold
// code of Qt after a pause, cost a headless station more processor time
// than the pieces between two passes.
#pragma once

#include <cstdint>

#include "platform/afxwin.h"

namespace afxqt {

// Least time between two passes over Qt's events from PeekMessageA, in ms,
// and the same for windows that nobody sees.
constexpr std::int64_t kQtPassIntervalMs = 40;
constexpr std::int64_t kUnseenQtPassIntervalMs = 1000;
// The one in force: kUnseenQtPassIntervalMs inside AfxRunUnseen, else
// kQtPassIntervalMs.
std::int64_t QtPassIntervalMs();

void PostLayerMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// True while PeekMessageA's pass over Qt's events runs.
bool InPumpPass();

// Time since PeekMessageA's last pass over Qt's events, in ns (the largest
// value before the first).
std::int64_t NsSinceQtPass();

// Marks a modal loop (a dialog, message box, file dialog): inside it the
// dialog keyboard applies again and posted messages flow through it.
class ModalLoopScope {
 public:
  ModalLoopScope();
  ~ModalLoopScope();
  ModalLoopScope(const ModalLoopScope&) = delete;
  ModalLoopScope& operator=(const ModalLoopScope&) = delete;

 private:
  bool m_savedPass;
};

}  // namespace afxqt
