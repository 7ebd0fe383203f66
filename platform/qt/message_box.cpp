// Message boxes: a modal QMessageBox with the caption, text, icon and buttons
// asked for, or the hook's answer while one is set.
#include <QApplication>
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

// The box's text as rich text in which no path, command or other run of
// ASCII characters is broken across lines: Qt would otherwise break after a
// '/' or a '-', and a wrapped path or command can no longer be copied as
// it is. The rest (Chinese text, spaces) still wraps; line ends stay.
QString UnbrokenWords(const QString& text) {
  QString html;
  QString run;
  const auto flush = [&]() {
    if (run.isEmpty()) return;
    html += QStringLiteral("<span style=\"white-space:pre\">") + run.toHtmlEscaped() +
            QStringLiteral("</span>");
    run.clear();
  };
  for (const QChar c : text) {
    if (c.unicode() > 0x20 && c.unicode() < 0x7F) {
      run += c;
      continue;
    }
    flush();
    if (c == QLatin1Char('\n')) {
      html += QStringLiteral("<br>");
    } else {
      html += QString(c).toHtmlEscaped();
    }
  }
  flush();
  return html;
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
  QMessageBox box(IconFor(nType), FromGbk(record.caption), QString(), QMessageBox::NoButton,
                  owner ? owner->window() : nullptr);
  box.setTextFormat(Qt::RichText);
  box.setText(UnbrokenWords(FromGbk(record.text)));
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
