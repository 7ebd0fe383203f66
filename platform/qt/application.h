// What the layer sets up once per Qt application, before its first window.
#pragma once

namespace afxqt {

// Installs the dialog keyboard filter, the painter for long pauses and Qt's
// own texts in the program's language (Simplified Chinese, as every text of
// the program). Does nothing more when called again or without an
// application.
void InstallLayer();

// True inside AfxRunUnseen: the windows are never shown on a screen, so
// nothing of them is painted (their texts and states are kept as ever) and
// Qt's events are gathered rarely (message_queue.h).
bool WindowsUnseen();

}  // namespace afxqt
