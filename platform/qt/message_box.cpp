// Message boxes: a modal QMessageBox with the caption, text, icon and buttons
// asked for, or the hook's answer while one is set.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

#include "platform/qt/application.h"
#include "platform/qt/gbk_text.h"
#include "platform/qt/message_queue.h"
#include "platform/qt/window_registry.h"

using namespace afxqt;

namespace {

// Low bits of the type that choose the buttons, and the default-button bits.
constexpr UINT kButtonsMask = 0x0000000Fu;
constexpr UINT kAbortRetryIgnore = 2u;
constexpr UINT kYesNoCancel = 3u;
constexpr UINT kRetryCancel = 5u;
constexpr UINT kDefaultButtonMask = 0x00000F00u;
constexpr int kDefaultButtonShift = 8;

AfxMessageBoxHook g_hook;

QMessageBox::Icon IconFor(UINT nType) {
  switch (nType & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

std::vector<QMessageBox::StandardButton> ButtonsFor(UINT nType) {
  switch (nType & kButtonsMask) {
    case MB_OKCANCEL:
      return {QMessageBox::Ok, QMessageBox::Cancel};
    case kAbortRetryIgnore:
      return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case kYesNoCancel:
      return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case MB_YESNO:
      return {QMessageBox::Yes, QMessageBox::No};
    case kRetryCancel:
      return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
      return {QMessageBox::Ok};
  }
}

int IdFor(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return IDOK;
    case QMessageBox::Abort:
      return IDABORT;
    case QMessageBox::Retry:
      return IDRETRY;
    case QMessageBox::Ignore:
      return IDIGNORE;
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

// The widest a line of a box's text is laid out, in Chinese characters of
// the box's font: about what the platform's boxes take, and narrower than
// the width from which the toolkit would wrap the text itself.
constexpr int kBoxLineChars = 30;

// A character of a word that is never broken: a path, a command's part.
bool InWord(QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; }

// Lays out a box's text in lines no wider than maxWidth pixels, breaking
// only at spaces and between Chinese characters, never inside a word of
// ASCII characters: Qt's own wrapping breaks a path after a '/' or a '-',
// and a path or command broken there can no longer be copied as it is. A
// word wider than a line gets a line of its own. The text's own line ends
// stay.
QString LaidOut(const QString& text, const QFontMetrics& metrics, int maxWidth) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  QString out;
  for (int n = 0; n < lines.size(); ++n) {
    if (n > 0) out += QLatin1Char('\n');
    const QString& line = lines[n];
    QString row;
    for (int i = 0; i < line.size();) {
      int end = i + 1;
      if (InWord(line[i])) {
        while (end < line.size() && InWord(line[end])) ++end;
      }
      const QString token = line.mid(i, end - i);
      i = end;
      if (!row.trimmed().isEmpty() && metrics.horizontalAdvance(row + token) > maxWidth) {
        out += row.trimmed() + QLatin1Char('\n');
        row.clear();
      }
      if (!(row.isEmpty() && token == QLatin1String(" "))) row += token;
    }
    out += row;
  }
  return out;
}

}  // namespace

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  // Without a caption the box is titled with the application's name.
  const CString caption =
      lpszCaption ? CString(lpszCaption) : ToGbk(QCoreApplication::applicationName());
  const AfxMessageBoxRecord record{CString(lpszText ? lpszText : ""), caption, nType};
  if (g_hook) return g_hook(record);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  InstallLayer();

  QWidget* owner = WidgetOf(m_hWnd);
  QMessageBox box(IconFor(nType), ShownGbk(record.caption), QString(), QMessageBox::NoButton,
                  owner ? owner->window() : nullptr);
  box.setTextFormat(Qt::PlainText);
  const QFontMetrics metrics(box.font());
  const int maxWidth = kBoxLineChars * metrics.horizontalAdvance(QChar(0x4E2D));
  box.setText(LaidOut(ShownGbk(record.text), metrics, maxWidth));
  // The lines are laid out above; the label keeps them as they are, and is
  // never made narrower than they are (the box would wrap them again).
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setWordWrap(false);
    label->setMinimumWidth(label->sizeHint().width());
  }
  // The text can be selected and copied (a command to run, a path).
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  const std::vector<QMessageBox::StandardButton> buttons = ButtonsFor(nType);
  for (QMessageBox::StandardButton b : buttons) box.addButton(b);
  const size_t defaultIndex = (nType & kDefaultButtonMask) >> kDefaultButtonShift;
  box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
  if (buttons.size() == 1) box.setEscapeButton(buttons.front());
  ModalLoopScope modal;
  return IdFor(box.exec());
}

void AfxSetMessageBoxHook(AfxMessageBoxHook hook) { g_hook = std::move(hook); }
