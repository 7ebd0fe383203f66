// What the controls do by themselves: their text as the platform reads and
// writes it, the combo box's list rules, and the default handling of the
// messages a control understands.
#pragma once

#include <QString>

#include "platform/qt/window_registry.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace afxqt {

// A text the program writes, as the widget shows it (the program's
// language, language.h). The widget remembers what was written and
// WindowText gives that back while the widget still shows this text, so the
// program reads back its own texts.
QString ShownFor(QWidget* w, const QString& written);
// A multi-line edit's text, "\r\n" line ends, shown as ShownFor says.
void SetMultiLineText(QPlainTextEdit* edit, const QString& written);
// A static's text, written by the program, shown as ShownFor says.
void SetStaticText(QWidget* label, const QString& written, DWORD style);

// The text a window shows: a combo's edit field, or its selected item ("" with
// none); a multi-line edit with "\r\n" line ends; a dialog's caption.
QString WindowText(QWidget* w);
// Sets it; a drop-down list has no text of its own and ignores it.
void SetWindowTextOf(QWidget* w, const WindowInfo& info, const QString& text);

// A static's text is set at once for GetWindowText but reaches the widget at
// the next pass of the event loop: a procedure sets the counter after every
// piece or byte, and only the last text before a repaint is ever seen.
// Several changes in between cost one conversion and one layout.
void SetStaticTextDeferred(QLabel* label, const CString& gbkText, DWORD style);
// Hands the waiting texts to their widgets now.
void FlushPendingTexts();

// A static's text as shown: without SS_NOPREFIX "&&" is one '&' and a
// single '&' only marks the next character.
QString StaticShownText(const QString& text, DWORD style);

// Adds an item: in order of the list (case ignored) with CBS_SORT, else at
// the end; in capitals with CBS_UPPERCASE. Keeps the selection, or the lack
// of one. Returns the item's index.
int ComboAddString(QComboBox* combo, DWORD style, const QString& text);
// Selects an item; an index naming none clears the selection (and an
// editable combo's text) and gives CB_ERR.
int ComboSetCurSel(QComboBox* combo, int index);
// The first item after nStartAfter (wrapping round) that begins with text,
// case ignored; CB_ERR when none.
int ComboFindPrefix(const QComboBox* combo, int nStartAfter, const QString& text);

// The default handling of a message sent to a control: scrolling a
// multi-line edit (WM_VSCROLL, WM_HSCROLL), WM_SETTEXT, WM_GETTEXT.
LRESULT ControlDefault(QWidget* w, const WindowInfo& info, UINT message, WPARAM wParam,
                       LPARAM lParam);

}  // namespace afxqt
