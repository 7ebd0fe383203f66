#include "platform/qt/dialog_builder.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QValidator>
#include <algorithm>
#include <cmath>

#include "platform/qt/controls.h"
#include "platform/qt/gbk_text.h"
#include "platform/qt/icons.h"
#include "platform/qt/window_registry.h"

namespace afxqt {
namespace {

// Faces tried, in order, when the template's face is not installed: CJK
// faces whose metrics are close to the platform's dialog font.
const char* const kFallbackFaces[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                      "Droid Sans Fallback"};
// Point size of a template that names none.
constexpr int kDefaultPointSize = 9;
// Letters whose average width is the horizontal base unit.
const char kAverageSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAverageSampleLetters = 26 * 2;
// Size of an icon shown by an SS_ICON static, in pixels.
constexpr int kIconPixels = 32;
// Low bits of a static's style that give its type.
constexpr DWORD kStaticTypeMask = 0x1Fu;
constexpr DWORD kStaticRight = 0x2u;
// Low bits of a combo's style that give its type.
constexpr DWORD kComboTypeMask = 0x3u;

// The product is formed in double, so it cannot overflow an int, and halves round away from zero:
// 7 units with a base of 6 and a divisor of 4 give 10.5, hence 11 pixels.
int Scale(int du, int base, int divisor) {
  return static_cast<int>(std::lround(static_cast<double>(du) * base / divisor));
}

// Accepts any input and turns it into capitals as it is typed.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

QWidget* MakeStatic(const AFX_DLGITEM& item, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  // The type is a number in the low bits, not a set of flags, so it is compared as a whole.
  // SS_ICON is 3, which a bit test would also take for SS_CENTER (1) and the right-aligned type
  // (2).
  const DWORD type = item.style & kStaticTypeMask;
  if (type == SS_ICON) {
    HICON hIcon = IconHandleFor(AfxFindIcon(item.iconId));
    label->setPixmap(IconPixmap(hIcon, kIconPixels));
    // An icon static is finished here: its text, alignment and frame styles are not applied.
    return label;
  }
  Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
  if (type == SS_CENTER) align = Qt::AlignTop | Qt::AlignHCenter;
  if (type == kStaticRight) align = Qt::AlignTop | Qt::AlignRight;
  label->setAlignment(align);
  label->setWordWrap(true);
  SetStaticText(label, FromGbk(item.text), item.style);
  // The sunken edge wins when an item asks for both kinds of frame.
  if (item.exStyle & WS_EX_CLIENTEDGE) {
    label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  } else if (item.style & WS_BORDER) {
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
  }
  return label;
}

QWidget* MakeEdit(const AFX_DLGITEM& item, QWidget* parent) {
  const bool framed = (item.style & WS_BORDER) || (item.exStyle & WS_EX_CLIENTEDGE);
  if (item.style & ES_MULTILINE) {
    auto* edit = new QPlainTextEdit(parent);
    // Without ES_AUTOHSCROLL a multi-line edit breaks its lines at the
    // control's width, at a word boundary where there is one.
    if (item.style & ES_AUTOHSCROLL) {
      edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    } else {
      edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
    edit->setReadOnly(item.style & ES_READONLY);
    if (!framed) edit->setFrameStyle(QFrame::NoFrame);
    SetMultiLineText(edit, FromGbk(item.text));
    return edit;
  }
  auto* edit = new QLineEdit(parent);
  edit->setFrame(framed);
  // The edit owns its validator as a child object, because setValidator itself takes no ownership.
  if (item.style & ES_UPPERCASE) edit->setValidator(new UpperCaseValidator(edit));
  edit->setReadOnly(item.style & ES_READONLY);
  edit->setText(FromGbk(item.text));
  return edit;
}

QWidget* MakeButton(const AFX_DLGITEM& item, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setText(ShownFor(button, FromGbk(item.text)));
  // Enter does not depend on Qt's default-button handling: PressDefault finds the button by
  // BS_DEFPUSHBUTTON in its registered style.
  button->setAutoDefault(false);
  button->setDefault(item.style & BS_DEFPUSHBUTTON);
  // A mouse click and the click() call that HandleKey makes for Enter both arrive through this
  // signal, so the dialog gets the same BN_CLICKED either way.
  QObject::connect(button, &QPushButton::clicked, button,
                   [button]() { NotifyParent(button, BN_CLICKED); });
  return button;
}

QWidget* MakeProgress(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

// A combo box that tells its dialog before its list opens (CBN_DROPDOWN),
// so that the dialog can bring the items up to date.
class DropDownCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override {
    NotifyParent(this, CBN_DROPDOWN);
    QComboBox::showPopup();
  }
};

QWidget* MakeCombo(const AFX_DLGITEM& item, QWidget* parent) {
  auto* combo = new DropDownCombo(parent);
  if ((item.style & kComboTypeMask) != CBS_DROPDOWNLIST) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    ApplyComboCase(combo, item.style & CBS_UPPERCASE);
  }
  QObject::connect(combo, &QComboBox::activated, combo,
                   [combo]() { NotifyParent(combo, CBN_SELCHANGE); });
  return combo;
}

WindowKind KindOf(const AFX_DLGITEM& item) {
  switch (item.cls) {
    case AfxControlClass::Edit:
      return (item.style & ES_MULTILINE) ? WindowKind::MultiLineEdit : WindowKind::Edit;
    case AfxControlClass::Button:
      return WindowKind::Button;
    case AfxControlClass::ComboBox:
      return WindowKind::ComboBox;
    case AfxControlClass::Progress:
      return WindowKind::Progress;
    case AfxControlClass::Static:
      break;
  }
  return WindowKind::Static;
}

}  // namespace

int DialogUnits::X(int du) const { return Scale(du, baseX, 4); }
int DialogUnits::Y(int du) const { return Scale(du, baseY, 8); }

QFont DialogFont(const AFX_DLGTEMPLATE& tmpl) {
  // Without DS_SETFONT or a face name the application's default font is used, and the template's
  // point size is ignored.
  if (!(tmpl.style & DS_SETFONT) || tmpl.fontName == nullptr) return QFont();
  const QStringList installed = QFontDatabase::families();
  QString face = FromGbk(tmpl.fontName);
  // If no fallback is installed either, face keeps the template's name and Qt picks a substitute,
  // guided by the sans-serif hint below.
  if (!installed.contains(face, Qt::CaseInsensitive)) {
    for (const char* fallback : kFallbackFaces) {
      if (installed.contains(QString::fromLatin1(fallback), Qt::CaseInsensitive)) {
        face = QString::fromLatin1(fallback);
        break;
      }
    }
  }
  QFont font(face);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(tmpl.pointSize > 0 ? tmpl.pointSize : kDefaultPointSize);
  return font;
}

DialogUnits UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int sampleWidth = metrics.horizontalAdvance(QString::fromLatin1(kAverageSample));
  // The average letter width, rounded to whole pixels.
  const int averageWidth = (sampleWidth * 2 / kAverageSampleLetters + 1) / 2;
  // A base of at least 1 keeps a font without usable widths from collapsing the horizontal sizes
  // to zero.
  return DialogUnits{averageWidth > 0 ? averageWidth : 1, metrics.height()};
}

void ApplyComboCase(QComboBox* combo, bool upper) {
  QLineEdit* edit = combo->lineEdit();
  // A combo that is not editable has no edit field and is left as it is.
  if (edit == nullptr) return;
  // setValidator does not delete the validator it replaces. The old one is deleted only after the
  // edit has let go of it, so the edit is not left pointing at a dead object.
  const QValidator* old = edit->validator();
  edit->setValidator(upper ? new UpperCaseValidator(combo) : nullptr);
  delete old;
}

DialogWidget* BuildDialog(const AFX_DLGTEMPLATE& tmpl, QWidget* owner) {
  auto* dlg = new DialogWidget(tmpl, owner);
  const QFont font = DialogFont(tmpl);
  const DialogUnits units = UnitsOf(font);
  // The font is set before the controls are made, because the loop measures combos by their size
  // hint and font metrics, which depend on the inherited font.
  dlg->setFont(font);
  dlg->setWindowTitle(ShownFor(dlg, FromGbk(tmpl.caption)));
  dlg->setFixedSize(units.X(tmpl.cx), units.Y(tmpl.cy));
  RegisterWindow(dlg, WindowKind::Dialog, 0, tmpl.style, tmpl.exStyle);

  QWidget* previousFocusable = nullptr;
  for (int i = 0; i < tmpl.itemCount; ++i) {
    const AFX_DLGITEM& item = tmpl.items[i];
    QWidget* w = nullptr;
    switch (item.cls) {
      case AfxControlClass::Static:
        w = MakeStatic(item, dlg);
        break;
      case AfxControlClass::Edit:
        w = MakeEdit(item, dlg);
        break;
      case AfxControlClass::Button:
        w = MakeButton(item, dlg);
        break;
      case AfxControlClass::ComboBox:
        w = MakeCombo(item, dlg);
        break;
      case AfxControlClass::Progress:
        w = MakeProgress(dlg);
        break;
    }
    // A new control class needs a case above, since w is used from here on without a null check.
    w->setObjectName(QString::number(item.id));
    QRect rect(units.X(item.x), units.Y(item.y), units.X(item.cx), units.Y(item.cy));
    if (item.cls == AfxControlClass::Static && (item.style & kStaticTypeMask) == SS_ICON) {
      rect.setSize(QSize(kIconPixels, kIconPixels));  // the static takes the icon's size
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // The template's height includes the dropped-down list.
      const int closed = combo->sizeHint().height();
      const int itemHeight = combo->fontMetrics().height() + 2;
      // With a template height of 100 pixels, a closed height of 24 and rows of 18, the list shows
      // (100 - 24) / 18 = 4 entries. A template that leaves no room for a list still gets one row.
      combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / itemHeight));
      rect.setHeight(closed);
    }
    w->setGeometry(rect);
    // Statics and progress bars stay out of Qt's tab chain. The others are linked in template
    // order, and one without WS_TABSTOP can still be focused by a click.
    if (item.cls != AfxControlClass::Static && item.cls != AfxControlClass::Progress) {
      if (!(item.style & WS_TABSTOP)) w->setFocusPolicy(Qt::ClickFocus);
      if (previousFocusable) QWidget::setTabOrder(previousFocusable, w);
      previousFocusable = w;
    }
    if (item.style & WS_DISABLED) w->setEnabled(false);
    // Only hidden items are set explicitly. The rest appear together with the dialog, whereas an
    // explicitly hidden child stays hidden when its parent is shown.
    if (!(item.style & WS_VISIBLE)) w->setVisible(false);
    RegisterWindow(w, KindOf(item), item.id, item.style, item.exStyle);
    dlg->controls.push_back(w);
  }
  return dlg;
}

}  // namespace afxqt
