/*
 * Converts text between GBK bytes and Qt strings and, as a separate step, between "\r\n" and "\n";
 * the GBK conversions leave line ends alone.
 */
#include "platform/qt/gbk_text.h"

#include "platform/codepage.h"

namespace afxqt {

QString FromGbk(const char* gbk) {
  if (gbk == nullptr || *gbk == '\0') return QString();
  // ASCII is the same in both code pages; numbers and commands skip iconv.
  bool ascii = true;
  for (const char* p = gbk; *p != '\0' && ascii; ++p) ascii = static_cast<unsigned char>(*p) < 0x80;
  if (ascii) return QString::fromLatin1(gbk);
  return QString::fromStdString(GbkToUtf8(gbk));
}

CString ToGbk(const QString& text) { return CString(Utf8ToGbk(text.toStdString())); }

QString CrLfToBreaks(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

// Puts '\r' before every '\n' without looking back: "a\nb" becomes "a\r\nb", but an existing
// "\r\n" would become "\r\r\n".
QString BreaksToCrLf(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (QChar c : text) {
    if (c == QLatin1Char('\n')) out += QLatin1Char('\r');
    out += c;
  }
  return out;
}

}  // namespace afxqt
