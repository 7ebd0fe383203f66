/*
 * Runs the dialogs' keyboard and focus rules from one event filter on the application, which sees
 * key presses and focus changes before the widgets do. Focus is kept twice: the dialog's own focus
 * pointer decides who is notified, and Qt's focus widget follows it where it can. MoveFocus
 * therefore sets the pointer before it calls setFocus, so the FocusIn event that results finds
 * nothing changed and does not notify again. Notification handlers may move the focus themselves,
 * which is why the pointer is checked again after they run.
 */
#include "platform/qt/dialog_input.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "platform/qt/dialog_widget.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/window_registry.h"

namespace afxqt {
namespace {

// A depth count rather than a flag, so that nested FocusQuiet scopes stay silent until the
// outermost one ends.
int g_quiet = 0;
// An entry turns null when its dialog is deleted, and KeyboardDialog skips such entries.
std::vector<QPointer<DialogWidget>> g_modal;

bool IsEdit(QWidget* w) {
  const WindowInfo* info = w ? InfoOf(w) : nullptr;
  return info && (info->kind == WindowKind::Edit || info->kind == WindowKind::MultiLineEdit);
}

bool TakesTab(QWidget* c) {
  const WindowInfo* info = InfoOf(c);
  // isHidden tests the control's own state, so a control counts as reachable even before its
  // dialog is shown.
  return info && (info->style & WS_TABSTOP) && !c->isHidden() && c->isEnabled();
}

// Qt moved its focus to control (a click, the window activated).
void FocusArrived(DialogWidget* dlg, QWidget* control) {
  if (dlg->ended || dlg->focus == control) return;
  QWidget* old = dlg->focus;
  dlg->focus = control;
  if (g_quiet) return;
  if (IsEdit(old)) NotifyParent(old, EN_KILLFOCUS);
  // The EN_KILLFOCUS handler may have moved the focus elsewhere. In that case this control no
  // longer has it and gets no EN_SETFOCUS.
  if (dlg->focus == control && IsEdit(control)) NotifyParent(control, EN_SETFOCUS);
}

// The window lost the keyboard with control holding its focus.
void FocusLeftWindow(DialogWidget* dlg, QWidget* control) {
  if (dlg->ended || g_quiet || dlg->focus != control) return;
  // Clearing the pointer lets the FocusIn event on reactivation count as a change, so the edit
  // receives EN_SETFOCUS again.
  dlg->focus = nullptr;
  if (IsEdit(control)) NotifyParent(control, EN_KILLFOCUS);
}

void SendCommand(DialogWidget* dlg, int id, QWidget* control) {
  if (InfoOf(dlg) == nullptr) return;
  CWnd::FromHandle(ToHwnd(dlg))
      ->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Enter away from a push button: the default button's command, or IDOK.
void PressDefault(DialogWidget* dlg) {
  int id = IDOK;
  for (QWidget* c : dlg->controls) {
    const WindowInfo* info = InfoOf(c);
    if (info && info->kind == WindowKind::Button && (info->style & BS_DEFPUSHBUTTON)) {
      id = info->id;
      break;
    }
  }
  QWidget* control = dlg->ControlById(id);
  if (control && !control->isEnabled()) return;
  SendCommand(dlg, id, control);
}

// Returning true consumes the key, while false lets Qt deliver it to the widget as usual.
bool HandleKey(DialogWidget* dlg, QWidget* receiver, const QKeyEvent* e) {
  if (dlg->ended) return false;
  // Keys that a pumped message delivers skip the dialog manager (Tab,
  // Enter); the window's own keys (Alt+Space, Alt+F4) still work, and so
  // does Escape, which asks the dialog to cancel (IDCANCEL) whether or not
  // a procedure is pumping: a dialog that is busy decides what that means.
  const bool dialogManager = !InPumpPass();
  const Qt::KeyboardModifiers mods =
      e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Keys that reach the window itself belong to the disabled control that
  // keeps the focus, if any.
  QWidget* control = receiver == dlg ? dlg->focus.data() : dlg->ControlOf(receiver);
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
      if (!dialogManager) return true;  // without the dialog manager Tab moves nothing
      // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both go
      // backwards.
      const bool forward = e->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
      if (QWidget* next = NextTabStop(dlg, control ? control : dlg->focus.data(), forward)) {
        MoveFocus(dlg, next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      }
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!dialogManager || (mods & Qt::AltModifier)) return false;
      // Ctrl+Enter breaks a line in a multi-line edit.
      if ((mods & Qt::ControlModifier) && qobject_cast<QPlainTextEdit*>(control)) return false;
      // A disabled control that still holds the focus swallows Enter, so the default button is not
      // pressed in its place.
      if (control != nullptr && !control->isEnabled()) return true;
      if (auto* button = qobject_cast<QPushButton*>(control)) {
        button->click();
        return true;
      }
      PressDefault(dlg);
      return true;
    case Qt::Key_Escape:
      if (mods) return false;
      SendCommand(dlg, IDCANCEL, dlg->ControlById(IDCANCEL));
      return true;
    case Qt::Key_Space:
      if (mods != Qt::AltModifier) return false;
      OpenSystemMenu(dlg, dlg->mapToGlobal(QPoint(0, 0)));
      return true;
    case Qt::Key_F4:
      if (mods != Qt::AltModifier) return false;
      CWnd::FromHandle(ToHwnd(dlg))->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    default:
      return false;
  }
}

class InputFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* obj, QEvent* e) override {
    const QEvent::Type type = e->type();
    // The filter sees the events of the whole application, so the cheap test on the type comes
    // before the dialog lookup.
    if (type != QEvent::KeyPress && type != QEvent::FocusIn && type != QEvent::FocusOut) {
      return false;
    }
    if (!obj->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(obj);
    DialogWidget* dlg = DialogOf(w);
    if (dlg == nullptr || InfoOf(dlg) == nullptr) return false;
    if (type == QEvent::KeyPress) return HandleKey(dlg, w, static_cast<QKeyEvent*>(e));
    QWidget* control = dlg->ControlOf(w);
    if (control == nullptr) return false;
    if (type == QEvent::FocusIn) {
      FocusArrived(dlg, control);
    } else if (static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason) {
      FocusLeftWindow(dlg, control);
    }
    return false;
  }
};

QPointer<InputFilter> g_filter;

}  // namespace

void MoveFocus(DialogWidget* dlg, QWidget* control, Qt::FocusReason reason) {
  if (dlg == nullptr || control == nullptr || dlg->ended) return;
  QWidget* old = dlg->focus;
  // Moving to the control that already has the focus notifies nothing, but Qt's focus and the
  // selection below are still refreshed.
  if (old != control) {
    dlg->focus = control;
    if (!g_quiet) {
      if (IsEdit(old)) NotifyParent(old, EN_KILLFOCUS);
      if (dlg->focus != control) return;  // the handler moved it on
      if (IsEdit(control)) NotifyParent(control, EN_SETFOCUS);
      if (dlg->focus != control) return;
    }
  }
  control->setFocus(reason);
  // A mouse click places the caret itself, so only other moves select the whole text.
  if (auto* line = qobject_cast<QLineEdit*>(control); line && reason != Qt::MouseFocusReason) {
    line->selectAll();
  }
}

QWidget* NextTabStop(DialogWidget* dlg, QWidget* from, bool forward) {
  const std::vector<QWidget*>& all = dlg->controls;
  const int n = static_cast<int>(all.size());
  if (n == 0) return nullptr;
  const auto found = std::find(all.begin(), all.end(), from);
  // An unknown from starts just outside the list, so the first step lands on the first control
  // going forward or the last going backward.
  int start = found == all.end() ? (forward ? -1 : n) : static_cast<int>(found - all.begin());
  for (int step = 1; step <= n; ++step) {
    // Adding n repairs the negative remainder of C++: with three controls, one step back from 0
    // gives -1, then 2. The last step returns to the start, so a lone tab stop finds itself.
    const int i = ((forward ? start + step : start - step) % n + n) % n;
    if (TakesTab(all[static_cast<size_t>(i)])) return all[static_cast<size_t>(i)];
  }
  return nullptr;
}

FocusQuiet::FocusQuiet() { ++g_quiet; }
FocusQuiet::~FocusQuiet() { --g_quiet; }

void SyncFocus(DialogWidget* dlg) {
  if (dlg == nullptr) return;
  // When Qt's focus is on no control, such as the dialog window itself, the remembered one is
  // kept.
  if (QWidget* control = dlg->ControlOf(dlg->focusWidget())) dlg->focus = control;
}

void SetEnabledKeepingFocus(QWidget* control, bool enable) {
  DialogWidget* dlg = DialogOf(control);
  const bool holdsFocus = dlg != nullptr && dlg->focus == control;
  // Qt passes the focus of a control being disabled on to the next one;
  // the platform leaves it where it is.
  if (!enable && holdsFocus && dlg->focusWidget() != nullptr &&
      dlg->ControlOf(dlg->focusWidget()) == control) {
    // The dialog is not one of its own controls, so the filter ignores the FocusIn this causes and
    // dlg->focus stays on the control.
    dlg->setFocus(Qt::OtherFocusReason);
  }
  control->setEnabled(enable);
  // Qt's focus is handed back only if it still waits on the dialog. The pointer already names this
  // control, so nothing is notified.
  if (enable && holdsFocus && dlg->focusWidget() == dlg) control->setFocus(Qt::OtherFocusReason);
}

void PushModalDialog(DialogWidget* dlg) { g_modal.push_back(dlg); }

void PopModalDialog(DialogWidget* dlg) {
  // The dialog is removed wherever it stands, so the order of closing does not matter.
  g_modal.erase(std::remove(g_modal.begin(), g_modal.end(), dlg), g_modal.end());
}

DialogWidget* KeyboardDialog() {
  if (DialogWidget* dlg = DialogOf(QApplication::focusWidget()); dlg && InfoOf(dlg)) return dlg;
  for (auto it = g_modal.rbegin(); it != g_modal.rend(); ++it) {
    if (*it && InfoOf(it->data())) return it->data();
  }
  return nullptr;
}

void InstallInputFilter() {
  // The application owns the filter. When it is destroyed g_filter becomes null, and a later
  // application object gets a filter of its own.
  if (g_filter || QCoreApplication::instance() == nullptr) return;
  g_filter = new InputFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(g_filter);
}

}  // namespace afxqt
