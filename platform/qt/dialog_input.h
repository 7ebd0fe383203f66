// Focus and keyboard of the layer's dialogs.
//
// Focus: each dialog keeps the control that has its focus. When that changes
// (a click, Tab, GotoDlgCtrl, SetFocus) an edit that had it gets
// EN_KILLFOCUS and an edit that gets it EN_SETFOCUS, as WM_COMMAND to the
// dialog. A programmatic move sends them itself, so the sequence is the same
// whether or not Qt's window is active (Qt only moves its real focus inside
// the active window); Qt's own focus events are followed as well and never
// notify twice. An edit holding the focus when its window is deactivated
// loses it too. Focus moves that Qt makes by itself when a control is
// disabled or hidden, or when a dialog ends, notify nothing.
//
// Keyboard (the dialog manager): Tab and Shift+Tab move along the template
// order among visible, enabled WS_TABSTOP controls; Enter clicks the push
// button that has the focus, else the BS_DEFPUSHBUTTON button, else sends
// IDOK; Escape sends IDCANCEL. Keys that PeekMessageA's pass delivers skip
// these three, as pumped messages skip the dialog manager. Alt+Space opens
// the system menu and Alt+F4 is the Close command, pumped or not. Disabling
// a control moves no focus: keys while a disabled control has it reach no
// control (Enter clicks nothing).
#pragma once

#include <QWidget>

namespace afxqt {

class DialogWidget;

void MoveFocus(DialogWidget* dlg, QWidget* control, Qt::FocusReason reason);

// The first (or next/previous after from) control that Tab reaches; nullptr
// when none can take the focus.
QWidget* NextTabStop(DialogWidget* dlg, QWidget* from, bool forward);

// While alive, focus changes notify nothing.
class FocusQuiet {
 public:
  FocusQuiet();
  ~FocusQuiet();
  FocusQuiet(const FocusQuiet&) = delete;
  FocusQuiet& operator=(const FocusQuiet&) = delete;
};

// Takes the control that Qt now gives the dialog's focus to, silently.
void SyncFocus(DialogWidget* dlg);

// Enables or disables a control without moving its dialog's focus: a
// control disabled with the focus keeps it (keys for it go nowhere; Qt's own
// focus waits on the dialog window meanwhile) and has Qt's focus again when
// it is enabled.
void SetEnabledKeepingFocus(QWidget* control, bool enable);

// Dialogs whose modal loop runs, innermost last.
void PushModalDialog(DialogWidget* dlg);
void PopModalDialog(DialogWidget* dlg);
// The dialog that has the keyboard: Qt's focus window if it is one of ours,
// else the innermost modal dialog; nullptr when none.
DialogWidget* KeyboardDialog();

// Installs the application-wide filter that applies the above (once per
// application object).
void InstallInputFilter();

}  // namespace afxqt
