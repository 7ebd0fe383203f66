// Text at the widget edge: the program's strings are GBK bytes, Qt's are
// Unicode. A character that GBK cannot hold becomes '?'.
#pragma once

#include <QString>

#include "platform/cstring.h"

namespace afxqt {

QString FromGbk(const char* gbk);
inline QString FromGbk(const CString& gbk) { return FromGbk(gbk.GetString()); }
CString ToGbk(const QString& text);

// A text as it is shown, in the program's language (language.h).
QString Shown(const QString& text);
inline QString ShownGbk(const char* gbk) { return Shown(FromGbk(gbk)); }
inline QString ShownGbk(const CString& gbk) { return Shown(FromGbk(gbk)); }

// Line ends: the program writes "\r\n", a text widget shows one break.
QString CrLfToBreaks(const QString& text);
QString BreaksToCrLf(const QString& text);

}  // namespace afxqt
