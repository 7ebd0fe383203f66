/*
 * Carries the platform's window texts, list box calls and scroll messages over to Qt widgets.
 * Labels, buttons, titles and multi-line edits show the catalogue's version of a text, while
 * WindowText gives back what the program wrote; two dynamic properties on the widget hold that
 * pair. Texts for statics can also wait in g_pendingTexts until FlushPendingTexts, posted once to
 * the event loop, puts them on the labels. Reading a label looks at the waiting texts first, so
 * the program sees its latest text before the screen does.
 */
#include "platform/qt/controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/qt/gbk_text.h"

namespace afxqt {
namespace {

// Statics whose new text has not reached the widget yet.
struct PendingText {
  // Becomes null when the label is destroyed, so an entry may outlive its widget and is then
  // skipped by the flush.
  QPointer<QLabel> label;
  CString text;  // GBK
  DWORD style;
};
std::vector<PendingText> g_pendingTexts;
// True while a queued flush is on its way, so that a burst of new texts posts one call and not one
// for each.
bool g_flushPosted = false;
AfxTextsDueHook g_textsDue;
// Keeps the hook from being entered again when it causes a flush itself.
bool g_inTextsDue = false;

const PendingText* PendingFor(const QWidget* w) {
  for (const PendingText& p : g_pendingTexts) {
    if (p.label == w) return &p;
  }
  return nullptr;
}

void Scroll(QScrollBar* bar, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case SB_LINEDOWN:
      bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case SB_PAGEUP:
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case SB_PAGEDOWN:
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    case SB_TOP:
      bar->triggerAction(QAbstractSlider::SliderToMinimum);
      break;
    case SB_BOTTOM:
      bar->triggerAction(QAbstractSlider::SliderToMaximum);
      break;
    default:
      break;
  }
}

const char kWrittenProperty[] = "zorvanWrittenText";
const char kShownProperty[] = "zorvanShownText";

void Remember(QWidget* w, const QString& written, const QString& shown) {
  // When both texts are alike there is nothing to keep: setting an invalid QVariant removes the
  // property, which also drops a pair left by an earlier text.
  const bool same = shown == written;
  w->setProperty(kShownProperty, same ? QVariant() : QVariant(shown));
  w->setProperty(kWrittenProperty, same ? QVariant() : QVariant(written));
}

void SetLabelText(QLabel* label, const QString& written, DWORD style) {
  // The catalogue is asked with the '&' marks still in the text; they are taken out of the
  // translation afterwards, and out of the remembered text too.
  label->setText(StaticShownText(Shown(written), style));
  Remember(label, StaticShownText(written, style), label->text());
}

// What the program wrote, while the widget shows what it showed for it.
bool WrittenFor(const QWidget* w, const QString& shown, QString* written) {
  const QVariant kept = w->property(kShownProperty);
  // The pair holds only while the widget still shows the remembered text. Once the user has edited
  // it, the comparison fails and the caller uses the widget's own text.
  if (!kept.isValid() || kept.toString() != shown) return false;
  *written = w->property(kWrittenProperty).toString();
  return true;
}

QString Written(const QWidget* w, const QString& shown) {
  QString written;
  return WrittenFor(w, shown, &written) ? written : shown;
}

}  // namespace

QString ShownFor(QWidget* w, const QString& written) {
  const QString shown = Shown(written);
  Remember(w, written, shown);
  return shown;
}

void SetMultiLineText(QPlainTextEdit* edit, const QString& written) {
  edit->setPlainText(CrLfToBreaks(Shown(written)));
  // The shown text is read back from the widget, because WindowText later compares against
  // toPlainText and the two must agree exactly.
  Remember(edit, written, edit->toPlainText());
}

void SetStaticText(QWidget* label, const QString& written, DWORD style) {
  if (auto* l = qobject_cast<QLabel*>(label)) SetLabelText(l, written, style);
}

QString WindowText(QWidget* w) {
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->isEditable()) return combo->currentText();
    const int index = combo->currentIndex();
    return index < 0 ? QString() : combo->itemText(index);
  }
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    const QString plain = edit->toPlainText();
    QString written;
    return WrittenFor(w, plain, &written) ? written : BreaksToCrLf(plain);
  }
  if (auto* label = qobject_cast<QLabel*>(w)) {
    const PendingText* pending = PendingFor(label);
    // A waiting text is returned in the form the program's text will have after the flush, so the
    // answer does not change when the flush runs.
    return pending ? StaticShownText(FromGbk(pending->text), pending->style)
                   : Written(w, label->text());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return Written(w, button->text());
  return Written(w, w->windowTitle());
}

void SetWindowTextOf(QWidget* w, const WindowInfo& info, const QString& text) {
  // Combo boxes and single-line edits hold values, so their text bypasses the catalogue and is
  // read back directly. A combo box without an edit field ignores the call.
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->isEditable())
      combo->setEditText((info.style & CBS_UPPERCASE) ? text.toUpper() : text);
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    line->setText((info.style & ES_UPPERCASE) ? text.toUpper() : text);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    const QString written = (info.style & ES_UPPERCASE) ? text.toUpper() : text;
    SetMultiLineText(edit, written);
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    // A direct setting overtakes one still waiting.
    g_pendingTexts.erase(std::remove_if(g_pendingTexts.begin(), g_pendingTexts.end(),
                                        [label](const PendingText& p) { return p.label == label; }),
                         g_pendingTexts.end());
    SetLabelText(label, text, info.style);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(ShownFor(w, text));
  } else {
    w->setWindowTitle(ShownFor(w, text));
  }
}

void FlushPendingTexts() {
  // The texts the hook sets go out with the others, in this pass.
  if (g_textsDue && !g_inTextsDue) {
    g_inTextsDue = true;
    g_textsDue();
    g_inTextsDue = false;
  }
  // Cleared before the labels are set, so that a text deferred from here on posts a flush of its
  // own.
  g_flushPosted = false;
  std::vector<PendingText> pending;
  // The list is taken over whole, so a text added while the labels are being set goes into the
  // fresh list and does not disturb this loop.
  pending.swap(g_pendingTexts);
  for (const PendingText& p : pending) {
    if (p.label) SetLabelText(p.label, FromGbk(p.text), p.style);
  }
}

void SetStaticTextDeferred(QLabel* label, const CString& gbkText, DWORD style) {
  if (label == nullptr) return;
  for (PendingText& p : g_pendingTexts) {
    if (p.label == label) {
      // A later text replaces the waiting one in place, so a static set many times between two
      // flushes is drawn with its last text only.
      p.text = gbkText;
      return;
    }
  }
  g_pendingTexts.push_back(PendingText{label, gbkText, style});
  // Without an application there is no loop to post to; the text stays in the list, where
  // WindowText finds it, until a flush is run.
  if (!g_flushPosted && QCoreApplication::instance() != nullptr) {
    g_flushPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &FlushPendingTexts,
                              Qt::QueuedConnection);
  }
}

QString StaticShownText(const QString& text, DWORD style) {
  if ((style & SS_NOPREFIX) || !text.contains(QLatin1Char('&'))) return text;
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    // A '&' is dropped and the character after it is taken as it is, so "R&&D &x" becomes "R&D x";
    // a '&' at the very end has nothing to mark and stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

int ComboAddString(QComboBox* combo, DWORD style, const QString& text) {
  const QString item = (style & CBS_UPPERCASE) ? text.toUpper() : text;
  int index = combo->count();
  if (style & CBS_SORT) {
    index = 0;
    // The scan passes equal items, so a duplicate lands after its equals: adding "BETA" to
    // "alpha", "Beta" gives index 2. It relies on the list being in this order already.
    while (index < combo->count() &&
           QString::compare(combo->itemText(index), item, Qt::CaseInsensitive) <= 0) {
      ++index;
    }
  }
  const bool hadSelection = combo->currentIndex() >= 0;
  // Saved before the insertion, since Qt's automatic selection would overwrite what stands in the
  // edit field.
  const QString editText = combo->isEditable() ? combo->currentText() : QString();
  combo->insertItem(index, item);
  // Qt selects the first item put into an empty list; the platform does not.
  if (!hadSelection && combo->currentIndex() >= 0) {
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(editText);
  }
  return index;
}

int ComboSetCurSel(QComboBox* combo, int index) {
  // Any index out of range, -1 included, clears the selection and the edit field and returns
  // CB_ERR, even when clearing was the purpose.
  if (index < 0 || index >= combo->count()) {
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(QString());
    return CB_ERR;
  }
  combo->setCurrentIndex(index);
  return index;
}

int ComboFindPrefix(const QComboBox* combo, int nStartAfter, const QString& text) {
  const int n = combo->count();
  if (n == 0) return CB_ERR;
  // The search starts behind the given item and wraps round, so that item is tried last: with 4
  // items and nStartAfter 2 the order is 3, 0, 1, 2.
  const int first = (nStartAfter < 0 || nStartAfter >= n) ? 0 : nStartAfter + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
  }
  return CB_ERR;
}

LRESULT ControlDefault(QWidget* w, const WindowInfo& info, UINT message, WPARAM wParam,
                       LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        Scroll(message == WM_VSCROLL ? area->verticalScrollBar() : area->horizontalScrollBar(),
               wParam);
      }
      return 0;
    case WM_SETTEXT:
      SetWindowTextOf(w, info, FromGbk(reinterpret_cast<LPCSTR>(lParam)));
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      // A size of 0 must be turned away here, because wParam - 1 below would wrap round to a huge
      // count.
      if (buffer == nullptr || wParam == 0) return 0;
      const CString text = ToGbk(WindowText(w));
      // wParam counts the terminator too: with wParam 5, at most 4 bytes of GBK text are copied,
      // and the returned length leaves the terminator out.
      const size_t n = std::min(static_cast<size_t>(text.GetLength()), wParam - 1);
      std::memcpy(buffer, text.GetString(), n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    default:
      return 0;
  }
}

}  // namespace afxqt

// There is one hook at a time: a new one replaces the last, and an empty one turns the call in
// FlushPendingTexts off.
void AfxSetTextsDueHook(AfxTextsDueHook hook) { afxqt::g_textsDue = std::move(hook); }
