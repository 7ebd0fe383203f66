// Keeps the windows drawn while the program pauses between pumps.
//
// A procedure pumps messages (PeekMessageA) only between the steps of its
// exchange; a long pause (a flash erase takes a second) or a run of short
// ones would leave the window as it was, showing controls enabled that are
// not, or garbage where another window passed over it. The layer offers
// Sleep an idle hook: once kQtPassIntervalMs have passed without a pass over
// Qt's events, and the pause has time left for it, the visible top-level
// windows are painted afresh with the statics' latest texts. Nothing else
// is handled there: input, posted messages and timers wait for the pump.
#pragma once

namespace afxqt {

// Installs the hook into Sleep (once; it does nothing without a
// QApplication).
void InstallPausePainter();

}  // namespace afxqt
