// The window layer under the offscreen platform, against a small template
// table of its own: dialogs built from templates, message maps, control
// notifications, the dialog keyboard and start-up focus, the ways a dialog
// ends, data exchange, combo boxes, scrolling, the system menu, message
// boxes, file dialogs, the message pump and the minimised icon.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/codepage.h"
#include "platform/qt/message_queue.h"
#include "platform/sleep.h"
#include "tests/support/test_env.h"

namespace {

// ---- The test's resources ----------------------------------------------------

constexpr UINT kTestDialog = 9001;
constexpr UINT kPaintDialog = 9002;
constexpr UINT kTestIcon = 9100;
// kSingle to kCounter are the control ids. The Control helper finds a widget by its id written in
// decimal as the Qt object name, so each has to stay unique within the template.
constexpr int kSingle = 101;    // single-line edit
constexpr int kMulti = 102;     // multi-line edit
constexpr int kButton = 103;    // push button
constexpr int kList = 104;      // drop-down list, sorted, capitals
constexpr int kEditable = 105;  // hidden editable combo, sorted, capitals
constexpr int kDisabled = 106;  // disabled push button
constexpr int kCounter = 107;   // centred static with a sunken edge
// The trace in OnSysCommand prints ids in decimal, so this one shows up as "syscommand 16".
// Windows keeps the low four bits of a system command's wParam for itself, which is why a
// program's own id has them clear.
constexpr UINT kAboutCommand = 0x0010;
// Bound on waiting for a condition; generous for a loaded machine.
constexpr int kWaitMs = 10000;

// The order of the rows is the order of the Tab key, and the first row with WS_TABSTOP gets the
// start-up focus. Positions and sizes are dialog units. kEditable lacks WS_VISIBLE and kDisabled
// has WS_DISABLED, so Tab has two different reasons to skip a row; kCounter is no tab stop at all.
const AFX_DLGITEM kTestItems[] = {
    {AfxControlClass::Static, IDC_STATIC, "标签", 10, 10, 20, 8, WS_CHILD | WS_VISIBLE | SS_LEFT, 0,
     0},
    {AfxControlClass::Edit, kSingle, nullptr, 10, 20, 60, 12,
     WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 0},
    {AfxControlClass::Edit, kMulti, nullptr, 10, 40, 100, 50,
     WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER |
         WS_TABSTOP,
     0, 0},
    {AfxControlClass::Button, kButton, "按钮", 120, 20, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
     0, 0},
    {AfxControlClass::ComboBox, kList, nullptr, 120, 40, 50, 60,
     WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | CBS_UPPERCASE | WS_TABSTOP, 0, 0},
    {AfxControlClass::ComboBox, kEditable, nullptr, 120, 60, 50, 60,
     WS_CHILD | CBS_DROPDOWN | CBS_SORT | CBS_UPPERCASE | WS_TABSTOP, 0, 0},
    {AfxControlClass::Button, kDisabled, "禁用", 120, 80, 40, 14,
     WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP, 0, 0},
    {AfxControlClass::Static, kCounter, "", 80, 20, 30, 12, WS_CHILD | WS_VISIBLE | SS_CENTER,
     WS_EX_CLIENTEDGE, 0},
};

// The last field names the icon resource that the SS_ICON static shows. Its size of 20 by 20 units
// does not scale the picture: the icon test expects the 32-pixel image.
const AFX_DLGITEM kPaintItems[] = {
    {AfxControlClass::Static, IDC_STATIC, nullptr, 4, 4, 20, 20, WS_CHILD | WS_VISIBLE | SS_ICON, 0,
     kTestIcon},
};

// The item count of the first template is computed from its table. That of the second is the
// literal 1, as the number of templates in kTestResources is a literal 2, so both need changing by
// hand when a row is added.
const AFX_DLGTEMPLATE kTestDialogs[] = {
    {kTestDialog, "测试对话框", 0, 0, 200, 100,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
     0, "宋体", 9, kTestItems, static_cast<int>(sizeof kTestItems / sizeof kTestItems[0])},
    {kPaintDialog, "图标", 0, 0, 120, 80,
     WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "宋体", 9, kPaintItems, 1},
};

// Deliberately in lower case and out of order, so that the combo boxes have to do the work:
// "com2", "com1" must come out as COM1, COM2, and "beta", "alphabet", "alpha" as ALPHA, ALPHABET,
// BETA.
const AFX_DLGINIT kTestInit[] = {
    {kTestDialog, kList, "com2"},      {kTestDialog, kList, "com1"},
    {kTestDialog, kEditable, "beta"},  {kTestDialog, kEditable, "alphabet"},
    {kTestDialog, kEditable, "alpha"},
};

// Opaque red, with alpha in the top byte. The icon test masks the alpha away and compares the
// lower 24 bits with qRgb(255, 0, 0).
constexpr std::uint32_t kIconColour = 0xFFFF0000u;
// The icon table below stores pointers into these vectors. They must be defined before it, because
// objects of one source file are initialised in the order of their definition, and being const
// they never reallocate.
const std::vector<std::uint32_t> kPixels16(16 * 16, kIconColour);
const std::vector<std::uint32_t> kPixels32(32 * 32, kIconColour);
const AFX_ICONIMAGE kIconImages[] = {{16, 16, kPixels16.data()}, {32, 32, kPixels32.data()}};
const AFX_ICONRES kTestIcons[] = {{kTestIcon, kIconImages, 2}};

// Each table pointer is followed by its number of entries; the pair of nullptr and 0 is a table
// these tests leave empty.
const AFX_RESOURCES kTestResources = {
    kTestDialogs, 2, kTestInit,  static_cast<int>(sizeof kTestInit / sizeof kTestInit[0]),
    nullptr,      0, kTestIcons, 1};

// ---- Dialog classes under test -------------------------------------------------

class TestDlg : public CDialog {
 public:
  TestDlg() : CDialog(kTestDialog) {}

  // What the handlers did, in the order they did it. Tests compare the whole list or count one
  // text in it, and some clear it midway so that later checks see just the new entries.
  std::vector<std::string> events;
  std::vector<std::pair<WPARAM, LPARAM>> commands;  // every WM_COMMAND, as it arrived
  std::function<void(TestDlg&)> onInit;             // runs at the end of OnInitDialog
  // TRUE asks for the default focus on the first tab stop; FALSE keeps the focus that onInit has
  // set.
  BOOL initResult = TRUE;
  // Makes the click handler destroy the window itself, so the dialog ends without an EndDialog and
  // DoModal gives -1.
  bool destroyOnClick = false;
  // Filled from the controls by UpdateData(TRUE) and written to them by UpdateData(FALSE). The
  // text is in the program's double-byte code page, with CR LF line ends.
  CString m_strSingle, m_strMulti, m_strCombo;
  CEdit m_ctlMulti;
  CComboBox m_ctlList;

  // Records before it passes the message on, so a command that ends the dialog, or one that no map
  // entry handles, is still in the list.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.emplace_back(wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
  }

 protected:
  // One routine serves both directions; pDX says which. The two DDX_Control lines bind the member
  // objects to the controls, which is why a RunModal body can use m_ctlList without any attaching
  // of its own.
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kMulti, m_ctlMulti);
    DDX_Control(pDX, kList, m_ctlList);
    DDX_Text(pDX, kSingle, m_strSingle);
    DDX_Text(pDX, kMulti, m_strMulti);
    // Unlike DDX_Text, this searches the list on the way to the control: "alp" selects ALPHA, and
    // that is the text which comes back.
    DDX_CBString(pDX, kEditable, m_strCombo);
  }
  // The base class goes first, so that onInit works on a dialog whose controls have been set up.
  // What onInit does to the focus is then confirmed or overruled by initResult.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return initResult;
  }
  // The click is logged before the window may be destroyed, so "clicked" stands ahead of the
  // "destroy" entry.
  void OnButton() {
    events.push_back("clicked");
    if (destroyOnClick) DestroyWindow();
  }
  void OnKillSingle() { events.push_back("kill single"); }
  void OnKillMulti() { events.push_back("kill multi"); }
  // Logs the id in decimal, 0x1234 as "syscommand 4660", and then lets the base class act, without
  // which SC_CLOSE and SC_MINIMIZE would do nothing here.
  void OnSysCommand(UINT nID, LPARAM lParam) {
    events.push_back("syscommand " + std::to_string(nID));
    CDialog::OnSysCommand(nID, lParam);
  }
  // The text of kSingle goes into the log entry as evidence that WM_DESTROY comes before the child
  // controls are gone. A test that put "text" into the edit expects exactly "destroy text".
  void OnDestroy() {
    // The controls still exist: their text can be read.
    CString text;
    GetDlgItemText(kSingle, text);
    events.push_back("destroy " + text.str());
    CDialog::OnDestroy();
  }
  // No real cursor: the dialog's own address is a value that no default handler would return, so
  // the test can tell that the answer came from here.
  HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(this); }

  DECLARE_MESSAGE_MAP()
};

// The handlers are not overrides; this map is what connects them to their messages. A handler
// without an entry would compile and simply not be called.
BEGIN_MESSAGE_MAP(TestDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_DESTROY()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(kButton, TestDlg::OnButton)
ON_EN_KILLFOCUS(kSingle, TestDlg::OnKillSingle)
ON_EN_KILLFOCUS(kMulti, TestDlg::OnKillMulti)
END_MESSAGE_MAP()

// Replaces one handler of its base class; the rest comes through the chain.
class DerivedDlg : public TestDlg {
 protected:
  // Has another name and logs another text than TestDlg::OnButton, so it is the map entry and not
  // C++ overriding that replaces the base handler, and the log shows which one ran.
  void OnButtonHere() { events.push_back("clicked in derived"); }
  DECLARE_MESSAGE_MAP()
};

// The second argument names the map to search when no entry here fits. The kill-focus and system
// command entries of TestDlg are reached that way.
BEGIN_MESSAGE_MAP(DerivedDlg, TestDlg)
ON_BN_CLICKED(kButton, DerivedDlg::OnButtonHere)
END_MESSAGE_MAP()

// Paints the icon centred while minimised, as the program's main window does.
class PaintDlg : public CDialog {
 public:
  PaintDlg() : CDialog(kPaintDialog) {}
  // Set by the test once the dialog is running; OnPaint does not use it until the window is
  // minimised.
  HICON m_hIcon = nullptr;
  int erased = 0;
  int iconPainted = 0;

  // Counts the erase request that OnPaint sends to this same window, which shows that SendMessage
  // comes back through WindowProc.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ICONERASEBKGND) ++erased;
    return CDialog::WindowProc(message, wParam, lParam);
  }

 protected:
  // A window of normal size is left to the base class. Just the minimised one erases and draws for
  // itself.
  void OnPaint() {
    if (!IsIconic()) {
      CDialog::OnPaint();
      return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect rect;
    GetClientRect(&rect);
    // The added 1 rounds an odd remainder up. A width of 180 with a 32-pixel icon gives (148 + 1)
    // / 2 = 74; a width of 181 gives (149 + 1) / 2 = 75. The icon test repeats this formula to
    // find the corner pixels, so the two must stay alike.
    const int x = (rect.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (rect.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    // Counts a drawing that succeeded, so a null or unusable icon shows up as a count of 0.
    if (dc.DrawIcon(x, y, m_hIcon)) ++iconPainted;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PaintDlg, CDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

// ---- Helpers ---------------------------------------------------------------------

// Runs dlg modally; body runs inside its modal loop, after start-up. A
// dialog that body left open ends with IDCANCEL.
INT_PTR RunModal(CDialog& dlg, const std::function<void()>& body) {
  // Posted before DoModal, which blocks: the callback waits in the queue until the modal loop
  // takes it. It holds dlg and body by reference, which works because RunModal is still on the
  // stack at that time.
  AfxPostCallback([&]() {
    body();
    // If body has already ended the dialog, the window is no longer visible and its own result
    // stands. An ASSERT_ that fails inside body returns from body alone, so the dialog is still
    // closed here and the test program does not hang.
    if (dlg.IsWindowVisible()) dlg.EndDialog(IDCANCEL);
  });
  return dlg.DoModal();
}

// Gives null when no visible window bears the caption, so a hidden or closed dialog counts as
// absent. The caption is UTF-8, unlike the text that the window layer itself takes.
QWidget* WindowOf(const char* utf8Caption) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->windowTitle() == QString::fromUtf8(utf8Caption)) return top;
  }
  return nullptr;
}

// Literals with u8 are UTF-8 for comparing with Qt's strings; plain ones are in the double-byte
// code page for the window layer. Mixing the two up makes Chinese text compare unequal.
QWidget* TestWindow() { return WindowOf(u8"测试对话框"); }

template <typename W = QWidget>
W* Control(int id) {
  // Null if the window is not up, if there is no such id, or if the widget is of another class
  // than W, so a non-null result also confirms the class.
  QWidget* top = TestWindow();
  return top ? top->findChild<W*>(QString::number(id)) : nullptr;
}

void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = QString()) {
  // Delivers the key straight to the widget with sendEvent, past the message pump; tests of pumped
  // keys use postEvent instead. The release goes to the same pointer, so target must still exist
  // after the press, even where that press ends the dialog.
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(target, &release);
}

// Asks the window layer, not Qt, for the focus. The two differ while the focused control is
// disabled. 0 means that no window of the layer has it.
int FocusId() {
  CWnd* focus = CWnd::GetFocus();
  return focus ? focus->GetDlgCtrlID() : 0;
}

// Tests the condition before handling any event, so one that already holds costs nothing. Each
// pass handles events for at most 10 ms and then looks again; false means that kWaitMs went by.
bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > kWaitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Compares whole entries: "clicked" does not count "clicked in derived".
size_t Count(const std::vector<std::string>& events, const std::string& what) {
  return static_cast<size_t>(std::count(events.begin(), events.end(), what));
}

class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resource table is global, and a program that links in its own has set one already. It is
    // kept here and put back in TearDown.
    m_previous = AfxGetResources();
    AfxSetResources(&kTestResources);
  }
  void TearDown() override {
    // The hooks are global too, and those set in the tests refer to local variables of the test
    // body. GoogleTest calls TearDown after a failed ASSERT_ as well, so no hook outlives what it
    // refers to.
    AfxSetMessageBoxHook(nullptr);
    AfxSetFileDialogHook(nullptr);
    AfxSetTextTraceHook(nullptr);
    AfxSetSendTraceHook(nullptr);
    AfxSetResources(m_previous);
  }

 private:
  const AFX_RESOURCES* m_previous = nullptr;
};

// ---- Building ----------------------------------------------------------------------

TEST_F(WindowLayerTest, BuildsEveryControlOfTheTemplateScaledFromTheDialogFont) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    QWidget* top = TestWindow();
    ASSERT_NE(top, nullptr);
    // Equal limits are how Qt expresses a size the user cannot change; the template has no sizing
    // border.
    EXPECT_EQ(top->minimumSize(), top->maximumSize()) << "fixed size";

    EXPECT_NE(qobject_cast<QLineEdit*>(Control(kSingle)), nullptr);
    auto* multi = Control<QPlainTextEdit>(kMulti);
    ASSERT_NE(multi, nullptr);
    // ES_AUTOHSCROLL on a multi-line edit means long lines scroll sideways instead of wrapping,
    // and WS_VSCROLL means the bar shows even when the text fits.
    EXPECT_EQ(multi->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_FALSE(multi->isReadOnly());
    EXPECT_EQ(multi->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto* button = Control<QPushButton>(kButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(u8"按钮"));
    // A QPushButton in a QDialog is an auto-default button unless told otherwise and would catch
    // Enter. Here Enter in an edit must reach the dialog as IDOK.
    EXPECT_FALSE(button->isDefault());
    EXPECT_FALSE(button->autoDefault());
    ASSERT_NE(Control<QComboBox>(kList), nullptr);
    EXPECT_FALSE(Control<QComboBox>(kList)->isEditable());
    ASSERT_NE(Control<QComboBox>(kEditable), nullptr);
    EXPECT_TRUE(Control<QComboBox>(kEditable)->isEditable());
    EXPECT_FALSE(Control(kEditable)->isVisible()) << "no WS_VISIBLE";
    EXPECT_FALSE(Control(kDisabled)->isEnabled()) << "WS_DISABLED";
    auto* counter = Control<QLabel>(kCounter);
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(counter->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(counter->frameShadow(), QFrame::Sunken);
    QStringList labels;
    for (QLabel* label : top->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8(u8"标签")));

    // The dialog font can show the texts; its metrics give the base units.
    const QFontMetrics metrics(top->font());
    EXPECT_TRUE(metrics.inFontUcs4(0x6D4B)) << top->font().family().toStdString();  // 测
    // The base units come from the average width of the 52 letters. Dividing by 26 gives twice the
    // average, and adding 1 before halving rounds to nearest: a sample of 390 gives 15, then 16 /
    // 2 = 8.
    const int sample = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int baseX = (sample / 26 + 1) / 2;
    const int baseY = metrics.height();
    // Horizontal dialog units are quarters of the base width, vertical ones eighths of the font
    // height. With a base width of 7, 200 units are 350 pixels and 10 units are 17.5, which lround
    // takes to 18.
    auto px = [](int du, int base, int div) {
      return static_cast<int>(std::lround(static_cast<double>(du) * base / div));
    };
    EXPECT_EQ(top->width(), px(200, baseX, 4));
    EXPECT_EQ(top->height(), px(100, baseY, 8));
    // No height is compared: in a dialog template the height of a drop-down combo box covers its
    // dropped list, not the closed control.
    struct Placed {
      int id, x, y, cx;
    };
    for (const Placed& p : {Placed{kSingle, 10, 20, 60}, Placed{kMulti, 10, 40, 100},
                            Placed{kButton, 120, 20, 40}, Placed{kList, 120, 40, 50}}) {
      SCOPED_TRACE(p.id);
      const QRect g = Control(p.id)->geometry();
      EXPECT_EQ(g.x(), px(p.x, baseX, 4));
      EXPECT_EQ(g.y(), px(p.y, baseY, 8));
      EXPECT_EQ(g.width(), px(p.cx, baseX, 4));
    }
  });
}

TEST_F(WindowLayerTest, TabMovesAlongTemplateOrderSkippingHiddenAndDisabledControls) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    EXPECT_EQ(FocusId(), kSingle);
    std::vector<int> visited;
    for (int i = 0; i < 5; ++i) {
      // Each key goes to the control that has the focus by then, as a keyboard would send it.
      Key(Control(FocusId()), Qt::Key_Tab);
      visited.push_back(FocusId());
    }
    // Five steps go past the end of the list: after kList come the hidden kEditable, the disabled
    // kDisabled and the static, so the fourth Tab wraps round to kSingle.
    EXPECT_EQ(visited, (std::vector<int>{kMulti, kButton, kList, kSingle, kMulti}));
    Key(Control(FocusId()), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusId(), kSingle);
  });
}

// ---- Message maps and notifications ----------------------------------------------

TEST_F(WindowLayerTest, MessageMapChainsFromTheDerivedClassToItsBases) {
  DerivedDlg dlg;
  const INT_PTR result = RunModal(dlg, [&]() {
    // The derived class's entry wins; the base's entries still answer.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kButton, BN_CLICKED), 0);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kSingle, EN_KILLFOCUS), 0);
    // No map has an entry for EN_CHANGE, and the exact comparison below shows that it left no
    // trace in the log.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(kSingle, EN_CHANGE), 0);  // nobody's
    dlg.SendMessage(WM_SYSCOMMAND, 0x1234, 0);
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(&dlg));
    EXPECT_EQ(dlg.events,
              (std::vector<std::string>{"clicked in derived", "kill single", "syscommand 4660"}));
    // IDOK has no entry: CDialog's default takes the data and ends with IDOK.
    dlg.SetDlgItemText(kSingle, "确认");
    // The button id alone is enough; the template has no OK button. The edited text arrives in
    // m_strSingle because the default handler runs the data exchange before it ends the dialog.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dlg.m_strSingle, "确认");
}

TEST_F(WindowLayerTest, ControlsNotifyTheirDialogThroughWmCommand) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    Control<QPushButton>(kButton)->click();
    ASSERT_FALSE(dlg.commands.empty());
    EXPECT_EQ(dlg.commands.back().first, MAKEWPARAM(kButton, BN_CLICKED));
    // For a notification the lParam is the handle of the sending control, and wParam holds the id
    // in its low word and the code in its high word.
    EXPECT_EQ(dlg.commands.back().second,
              reinterpret_cast<LPARAM>(dlg.GetDlgItem(kButton)->m_hWnd));
    EXPECT_EQ(Count(dlg.events, "clicked"), 1u);

    // Focus leaving an edit, by the program or by Tab, is one kill-focus;
    // leaving a button is none.
    dlg.events.clear();
    // click() does not move the focus, so it is still on kSingle from start-up, and that is the
    // edit which reports losing it.
    dlg.GotoDlgCtrl(dlg.GetDlgItem(kMulti));
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"kill single"}));
    // Tab leaves kMulti for kButton, which gives "kill multi". The next line leaves a button and
    // the one after goes to the control that already has the focus; neither adds an entry.
    Key(Control(kMulti), Qt::Key_Tab);
    dlg.GotoDlgCtrl(dlg.GetDlgItem(kList));
    dlg.GotoDlgCtrl(dlg.GetDlgItem(kList));
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"kill single", "kill multi"}));
    EXPECT_EQ(FocusId(), kList);

    // Enter on a focused push button clicks it and keeps the dialog.
    dlg.GotoDlgCtrl(dlg.GetDlgItem(kButton));
    // The log was cleared above, so the count of 1 is this key press alone.
    Key(Control(kButton), Qt::Key_Return);
    EXPECT_EQ(Count(dlg.events, "clicked"), 1u);
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
}

// ---- Start-up focus ----------------------------------------------------------------

TEST_F(WindowLayerTest, StartUpFocusGoesToTheFirstTabStopThroughWhatOnInitDialogChose) {
  struct Case {
    BOOL initResult;
    int expectedFocus;
    std::vector<std::string> expectedEvents;
  };
  const Case cases[] = {
      {TRUE, kSingle, {"kill multi"}},  // the default focus takes it from the multi-line edit
      {FALSE, kMulti, {}},              // FALSE keeps what OnInitDialog chose
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initResult);
    TestDlg dlg;
    dlg.initResult = c.initResult;
    // Puts the focus on the second tab stop before start-up ends, which makes the default choice
    // of kSingle distinguishable from keeping what was set.
    dlg.onInit = [](TestDlg& d) { d.GotoDlgCtrl(d.GetDlgItem(kMulti)); };
    std::vector<std::string> atStart;
    int focusAtStart = 0;
    RunModal(dlg, [&]() {
      // Copied while the dialog is still open, because closing it adds a "destroy" entry to the
      // log.
      atStart = dlg.events;
      focusAtStart = FocusId();
    });
    EXPECT_EQ(focusAtStart, c.expectedFocus);
    EXPECT_EQ(atStart, c.expectedEvents);
  }
}

// ---- Ending a dialog ------------------------------------------------------------------

TEST_F(WindowLayerTest, EveryWayOutDestroysTheWindowWithWmDestroyFirst) {
  // One way to end the dialog, and the value DoModal must then return.
  struct Way {
    const char* name;
    std::function<void(TestDlg&)> act;
    INT_PTR expected;
  };
  const Way ways[] = {
      {"Enter in an edit", [](TestDlg&) { Key(Control(kSingle), Qt::Key_Return); }, IDOK},
      {"Enter in the list",
       [](TestDlg& d) {
         // The focus has to be on the list first, since Enter acts on the focused control: on a
         // button it would be a click, on the list it is IDOK.
         d.GotoDlgCtrl(d.GetDlgItem(kList));
         Key(Control(kList), Qt::Key_Enter);
       },
       IDOK},
      {"Escape", [](TestDlg&) { Key(Control(kSingle), Qt::Key_Escape); }, IDCANCEL},
      {"close box", [](TestDlg&) { TestWindow()->close(); }, IDCANCEL},
      {"Close command", [](TestDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL},
      {"Alt+F4", [](TestDlg&) { Key(Control(kSingle), Qt::Key_F4, Qt::AltModifier); }, IDCANCEL},
      {"DestroyWindow in a handler",
       [](TestDlg& d) {
         // Destroys the window in the middle of the button's own click. No result was set by
         // EndDialog, so DoModal returns -1.
         d.destroyOnClick = true;
         Control<QPushButton>(kButton)->click();
       },
       -1},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TestDlg dlg;
    // A QPointer turns null when its widget is deleted, so it can be examined after DoModal, when
    // a plain pointer would dangle.
    QPointer<QWidget> window;
    const INT_PTR result = RunModal(dlg, [&]() {
      window = TestWindow();
      dlg.SetDlgItemText(kSingle, "text");
      way.act(dlg);
    });
    EXPECT_EQ(result, way.expected);
    ASSERT_FALSE(dlg.events.empty());
    // Being last as well as present once, the entry shows that no notification reaches the dialog
    // after WM_DESTROY, although tearing down the controls takes the focus from them.
    EXPECT_EQ(dlg.events.back(), "destroy text");
    EXPECT_EQ(Count(dlg.events, "destroy text"), 1u);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_ctlList.m_hWnd, nullptr) << "attached controls are detached";
    EXPECT_TRUE(window.isNull()) << "the window is gone when DoModal returns";
    if (way.expected == IDOK) {
      EXPECT_EQ(dlg.m_strSingle, "text") << "OnOK took the data";
    }
  }
}

// ---- Data exchange and controls -----------------------------------------------------

TEST_F(WindowLayerTest, DataExchangeRoundTripsKeepLineEndsAndDoubleByteText) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    dlg.m_strSingle = "中文路径";
    // The member has CR LF and the widget plain LF. The empty line in the middle checks that two
    // line ends in a row survive both conversions.
    dlg.m_strMulti = "第一行\r\nsecond\r\n\r\nlast";
    dlg.UpdateData(FALSE);
    EXPECT_EQ(Control<QLineEdit>(kSingle)->text(), QString::fromUtf8(u8"中文路径"));
    EXPECT_EQ(Control<QPlainTextEdit>(kMulti)->toPlainText(),
              QString::fromUtf8(u8"第一行\nsecond\n\nlast"));
    // Emptied so that the values compared below can have come from nowhere but the controls.
    dlg.m_strSingle.Empty();
    dlg.m_strMulti.Empty();
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strSingle, "中文路径");
    EXPECT_EQ(dlg.m_strMulti, "第一行\r\nsecond\r\n\r\nlast");

    // Text the operator types comes back with CR LF line ends.
    Control<QPlainTextEdit>(kMulti)->setPlainText(QStringLiteral("a\nb"));
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strMulti, "a\r\nb");
  });
}

TEST_F(WindowLayerTest, ComboStringExchangeSelectsTheFirstItemBeginningWithTheText) {
  struct Case {
    const char* member;
    const char* shown;  // what comes back from the control
    int selected;
  };
  // Items (sorted, in capitals): ALPHA, ALPHABET, BETA.
  const Case cases[] = {
      {"alp", "ALPHA", 0},
      {"alphab", "ALPHABET", 1},
      {"Beta", "BETA", 2},
      // No item: the edit field takes the text, in capitals; the list keeps
      // its selection, as a failed search does.
      {"gamma", "GAMMA", 2},
  };
  // One dialog serves all cases, and their order matters: "gamma" expects index 2 because the
  // "Beta" case before it selected that item.
  TestDlg dlg;
  RunModal(dlg, [&]() {
    auto* combo = Control<QComboBox>(kEditable);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("ALPHA"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("BETA"));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.member);
      dlg.m_strCombo = c.member;
      // The search ignores case and takes the first item that begins with the text. "alp" fits
      // both ALPHA and ALPHABET and gets index 0; "alphab" fits just the second.
      dlg.UpdateData(FALSE);
      EXPECT_EQ(combo->currentIndex(), c.selected);
      // Cleared so that the comparison sees the text read back from the control and not the one
      // put in.
      dlg.m_strCombo.Empty();
      dlg.UpdateData(TRUE);
      EXPECT_EQ(dlg.m_strCombo, c.shown);
    }
  });
}

TEST_F(WindowLayerTest, ComboBoxSortsCapitalisesAndSelectsAsThePlatform) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    CComboBox& list = dlg.m_ctlList;
    ASSERT_NE(list.m_hWnd, nullptr) << "DDX_Control attached it";
    EXPECT_EQ(dlg.GetDlgItem(kList), &list) << "the attached object stands for the control";
    // The template's items, sorted and in capitals, none selected.
    ASSERT_EQ(list.GetCount(), 2);
    CString item;
    // The return value is the length of the text, 4 for COM1.
    EXPECT_EQ(list.GetLBText(0, item), 4);
    EXPECT_EQ(item, "COM1");
    EXPECT_EQ(list.GetCurSel(), CB_ERR);
    // A text that is no possible answer, so the check shows that GetWindowText overwrote it with
    // the empty text of a list without a selection.
    CString text = "unchanged";
    list.GetWindowText(text);
    EXPECT_EQ(text, "");

    // AddString returns the place the item was sorted into: COM0 goes ahead of COM1 and COM2, and
    // ZZ after them at index 3.
    EXPECT_EQ(list.AddString("com0"), 0);
    EXPECT_EQ(list.AddString("zz"), 3);
    EXPECT_EQ(list.GetCurSel(), CB_ERR) << "adding selects nothing";
    EXPECT_EQ(list.SetCurSel(2), 2);
    list.GetWindowText(text);
    EXPECT_EQ(text, "COM2");
    // "A" is put in at the front, so COM2 moves from index 2 to 3 and the selection has to move
    // with it.
    EXPECT_EQ(list.AddString("a"), 0);
    EXPECT_EQ(list.GetCurSel(), 3) << "the selection follows its item";
    for (int index : {-1, 99}) {
      // Selects something again first, or the second round could not show that the call cleared
      // the selection. On the platform -1 is the proper way to clear it, yet the call returns
      // CB_ERR just as for an index out of range.
      list.SetCurSel(2);
      EXPECT_EQ(list.SetCurSel(index), CB_ERR);
      EXPECT_EQ(list.GetCurSel(), CB_ERR);
      list.GetWindowText(text);
      EXPECT_EQ(text, "");
    }
    EXPECT_EQ(list.GetLBText(99, item), CB_ERR);

    // Without CBS_UPPERCASE an item keeps its case; it still sorts.
    list.ModifyStyle(CBS_UPPERCASE, 0);
    EXPECT_EQ(list.GetStyle() & CBS_UPPERCASE, 0u);
    const int index = list.AddString("/dev/pts/7");
    EXPECT_EQ(index, 0);
    list.GetLBText(index, item);
    EXPECT_EQ(item, "/dev/pts/7");
    // The list is now /dev/pts/7, A, COM0, COM1, COM2, ZZ, so COM2 is at 4. Starting at -1
    // searches from the top, and the search ignores case.
    EXPECT_EQ(list.SelectString(-1, "com2"), 4);
    EXPECT_EQ(list.SelectString(-1, "nothing"), CB_ERR);
    EXPECT_EQ(list.GetCurSel(), 4) << "a failed search keeps the selection";

    // A temporary for an unattached combo works as a CComboBox too.
    auto* editable = static_cast<CComboBox*>(dlg.GetDlgItem(kEditable));
    EXPECT_EQ(editable->GetCount(), 3);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
  });
}

TEST_F(WindowLayerTest, StateAndTextCallsReachTheControls) {
  TestDlg dlg;
  std::vector<std::pair<int, std::string>> traced;
  // Called for texts set through SetDlgItemText. The data exchange further down must leave no
  // entry in the list.
  AfxSetTextTraceHook([&](int nID, const CString& text) { traced.emplace_back(nID, text.str()); });
  RunModal(dlg, [&]() {
    CWnd* counter = dlg.GetDlgItem(kCounter);
    ASSERT_NE(counter, nullptr);
    dlg.SetDlgItemText(kCounter, "41");
    dlg.SetDlgItemText(kCounter, "42");
    // The text reads back at once; the widget shows the last one after the
    // next pass of the event loop.
    CString text;
    EXPECT_EQ(dlg.GetDlgItemText(kCounter, text), 2);
    EXPECT_EQ(text, "42");
    // The layer holds back the widget's update until events are handled, so that a counter set
    // many times over is drawn once with its latest text.
    QApplication::processEvents();
    EXPECT_EQ(Control<QLabel>(kCounter)->text(), QStringLiteral("42"));
    dlg.m_strSingle = "not traced";
    dlg.UpdateData(FALSE);
    EXPECT_EQ(traced,
              (std::vector<std::pair<int, std::string>>{{kCounter, "41"}, {kCounter, "42"}}));

    CWnd* button = dlg.GetDlgItem(kButton);
    // EnableWindow returns whether the control was disabled before the call, not whether the call
    // succeeded.
    EXPECT_FALSE(button->EnableWindow(FALSE)) << "was enabled";
    EXPECT_FALSE(Control(kButton)->isEnabled());
    EXPECT_TRUE(button->GetStyle() & WS_DISABLED);
    EXPECT_TRUE(button->EnableWindow(TRUE)) << "was disabled";
    EXPECT_TRUE(Control(kButton)->isEnabled());
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);

    CRect rect;
    dlg.GetClientRect(&rect);
    // Qt's width and height leave out the window frame, as the client area does.
    EXPECT_EQ(rect.Width(), TestWindow()->width());
    EXPECT_EQ(rect.Height(), TestWindow()->height());
    EXPECT_FALSE(dlg.IsIconic());
  });
}

TEST_F(WindowLayerTest, PageDownScrollsTheMultiLineEditOnePageAtATime) {
  TestDlg dlg;
  int scrolls = 0;
  // Looks at page-down messages alone, so the SB_TOP sent later in the test does not count.
  AfxSetSendTraceHook([&](HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_VSCROLL && wParam == SB_PAGEDOWN) ++scrolls;
  });
  RunModal(dlg, [&]() {
    // Far more lines than three pages hold. Near the end of the text the bar would stop at its
    // maximum and its value would no longer be a multiple of the page step.
    for (int i = 0; i < 500; ++i) dlg.m_strMulti += "line\r\n";
    dlg.UpdateData(FALSE);
    QScrollBar* bar = Control<QPlainTextEdit>(kMulti)->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_GT(bar->pageStep(), 0);
    for (int page = 1; page <= 3; ++page) {
      SendMessageA(dlg.m_ctlMulti.m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
      EXPECT_EQ(bar->value(), page * bar->pageStep());
    }
    EXPECT_EQ(scrolls, 3);
    SendMessageA(dlg.m_ctlMulti.m_hWnd, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(bar->value(), 0);
    // Setting the text starts again at the top, as the platform's edit does.
    SendMessageA(dlg.m_ctlMulti.m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
    dlg.UpdateData(FALSE);
    EXPECT_EQ(bar->value(), 0);
  });
}

// ---- System menu ---------------------------------------------------------------------

QStringList ActionTexts(QMenu* menu) {
  QStringList texts;
  // Separators have no text worth comparing, so they appear as "-".
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
  return texts;
}

TEST_F(WindowLayerTest, SystemMenuHasThePlatformEntriesThenTheProgramsAndSendsWmSysCommand) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // The 0 stands for the separator, which has no command id. These seven entries plus the two
    // appended make the nine that the popup is expected to show.
    const std::vector<UINT> platformIds = {SC_RESTORE,  SC_MOVE, SC_SIZE, SC_MINIMIZE,
                                           SC_MAXIMIZE, 0,       SC_CLOSE};
    std::vector<UINT> ids;
    for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) ids.push_back(menu->GetMenuItemID(int(i)));
    EXPECT_EQ(ids, platformIds);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, kAboutCommand, "关于 测试(&A)...");
    ASSERT_EQ(menu->GetMenuItemCount(), platformIds.size() + 2);
    CString text;
    menu->GetMenuString(menu->GetMenuItemCount() - 1, text);
    EXPECT_EQ(text, "关于 测试(&A)...");
    EXPECT_EQ(dlg.GetSystemMenu(FALSE), menu) << "the menu itself, not a copy";

    // Alt+Space opens it; the entries are in order, greyed as the styles say.
    Key(Control(kSingle), Qt::Key_Space, Qt::AltModifier);
    // The key event has returned and the popup is still open, so showing it does not block the
    // caller, and the test can go on to examine it.
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    const QStringList texts = ActionTexts(popup);
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts.last(), QString::fromUtf8(u8"关于 测试(&A)..."));
    EXPECT_EQ(texts.at(7), QStringLiteral("-"));
    EXPECT_TRUE(texts.at(6).contains(QStringLiteral("Alt+F4")));
    std::vector<bool> enabled;
    for (QAction* a : popup->actions()) enabled.push_back(a->isEnabled());
    // Restore, Move, Size, Minimise, Maximise, -, Close, -, About
    EXPECT_EQ(enabled,
              (std::vector<bool>{false, true, false, true, false, true, true, true, true}));

    // Its access key chooses the program's item: WM_SYSCOMMAND with its id.
    Key(popup, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The command may arrive after the key event has returned, hence the wait. The 16 is
    // kAboutCommand in decimal.
    EXPECT_TRUE(WaitFor([&]() { return Count(dlg.events, "syscommand 16") == 1; }));

    // A right click on the background opens it; one on a control does not.
    QWidget* top = TestWindow();
    QContextMenuEvent onBackground(QContextMenuEvent::Mouse, QPoint(1, 1),
                                   top->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(top, &onBackground);
    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    // Closed before the next step, so that a popup found there could not be this one.
    popup->close();
    EXPECT_TRUE(WaitFor([]() { return QApplication::activePopupWidget() == nullptr; }));
    QContextMenuEvent onButton(QContextMenuEvent::Mouse, QPoint(2, 2),
                               Control(kButton)->mapToGlobal(QPoint(2, 2)));
    // Qt offers a context menu event that a widget ignores to its parent as well, so a click on
    // the button could travel up to the dialog. It must not open the menu there.
    QApplication::sendEvent(Control(kButton), &onButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Revert drops the program's items.
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr);
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), platformIds.size());
  });
}

TEST_F(WindowLayerTest, MinimiseCommandIconisesAndTheIconIsPaintedCentred) {
  PaintDlg dlg;
  RunModal(dlg, [&]() {
    // The program's application object where it is linked in, else one here.
    std::unique_ptr<CWinApp> ownApp;
    // Icons are loaded through the application object, so one has to exist. Being local to the
    // body, it lasts for the rest of the checks.
    if (AfxGetApp() == nullptr) ownApp = std::make_unique<CWinApp>();
    dlg.m_hIcon = AfxGetApp()->LoadIcon(kTestIcon);
    ASSERT_NE(dlg.m_hIcon, nullptr);
    // TRUE sets the large icon and FALSE the small one; both come from one resource that holds 16
    // and 32 pixel images.
    dlg.SetIcon(dlg.m_hIcon, TRUE);
    dlg.SetIcon(dlg.m_hIcon, FALSE);
    EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
    // The template of this dialog has no WS_VISIBLE, and WindowOf finds visible windows alone, so
    // this also checks that DoModal shows the window.
    QWidget* top = WindowOf(u8"图标");
    ASSERT_NE(top, nullptr);
    const QList<QSize> sizes = top->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(32, 32)));
    // The template's icon static shows the 32-pixel image.
    auto* iconLabel = top->findChild<QLabel*>(QStringLiteral("-1"));
    ASSERT_NE(iconLabel, nullptr);
    EXPECT_EQ(iconLabel->pixmap().size(), QSize(32, 32));

    // The template has no minimise box; the command iconises the window all the same.
    dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(dlg.IsIconic());
    // grab() has the widget paint itself into an image, which runs OnPaint. The counts below are
    // lower bounds because the platform may have asked for a painting too.
    const QImage image = top->grab().toImage();
    EXPECT_GE(dlg.iconPainted, 1);
    EXPECT_GE(dlg.erased, 1);
    const int x = (top->width() - 32 + 1) / 2;
    const int y = (top->height() - 32 + 1) / 2;
    const QRgb red = qRgb(255, 0, 0);
    // The first and last pixel of the 32 by 32 square are red and the one diagonally outside is
    // not, which fixes both position and size of the icon.
    EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, red & 0xFFFFFF);
    EXPECT_EQ(image.pixel(x + 31, y + 31) & 0xFFFFFF, red & 0xFFFFFF);
    EXPECT_NE(image.pixel(x - 1, y - 1) & 0xFFFFFF, red & 0xFFFFFF);
    dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(dlg.IsIconic());
  });
}

// ---- Message boxes and file dialogs -------------------------------------------------

TEST_F(WindowLayerTest, MessageBoxHookAnswersInsteadOfTheBox) {
  std::vector<AfxMessageBoxRecord> seen;
  // With a hook set, its return value becomes the result of MessageBox. The record is copied
  // because it arrives as a reference.
  AfxSetMessageBoxHook([&](const AfxMessageBoxRecord& box) {
    seen.push_back(box);
    return IDNO;
  });
  CWnd wnd;
  EXPECT_EQ(wnd.MessageBox("出错了", "错误", MB_YESNO | MB_ICONWARNING), IDNO);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "出错了");
  EXPECT_EQ(seen[0].caption, "错误");
  EXPECT_EQ(seen[0].type, MB_YESNO | MB_ICONWARNING);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowLayerTest, MessageBoxShowsCaptionTextIconAndReturnsTheButton) {
  struct Case {
    UINT type;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;
    int expected;
    const char* buttonText;  // UTF-8
  };
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, IDOK, u8"确定"},
      {MB_OK | MB_ICONWARNING, QMessageBox::Warning, QMessageBox::Ok, IDOK, u8"确定"},
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::No, IDNO, u8"否(&N)"},
      {MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Cancel, IDCANCEL,
       u8"取消"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    QString title, text, pressed;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // MessageBox blocks until a button is pressed, so the inspection is posted beforehand and runs
    // inside the box's own loop. Its results go into locals that are checked after the call
    // returns.
    AfxPostCallback([&]() {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      // Read before the click, which closes the box.
      pressed = box->button(c.press)->text();
      box->button(c.press)->click();
    });
    CWnd wnd;
    EXPECT_EQ(wnd.MessageBox("无法打开串口", "错误", c.type), c.expected);
    EXPECT_EQ(title, QString::fromUtf8(u8"错误"));
    EXPECT_EQ(text, QString::fromUtf8(u8"无法打开串口"));
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(pressed, QString::fromUtf8(c.buttonText))
        << "Qt's own text in the program's language";
  }
}

TEST_F(WindowLayerTest, FileDialogHookSeesTheRequestAndGivesThePath) {
  // "\x81\x7C" is one double-byte character whose trail byte is '|'.
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "代码 (*.bin)|*.bin|名\x81\x7C (*.*)|*.*||");
  dlg.m_ofn.lpstrInitialDir = ".";
  const CFileDialog* asked = nullptr;
  // The hook refers to this variable, so changing it later makes the same hook answer with a
  // cancel.
  int answer = IDOK;
  AfxSetFileDialogHook([&](const CFileDialog& d, CString& path) {
    asked = &d;
    // Two dots in the name check that GetFileName cuts at the last slash and keeps the full
    // extension.
    path = "/固件/main.old.bin";
    return answer;
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(asked, &dlg);
  EXPECT_TRUE(dlg.IsOpenDialog());
  // The text is a series of name and pattern pairs split at '|' and closed by "||". Splitting byte
  // by byte would cut the second name at its trail byte and upset the pairs.
  ASSERT_EQ(dlg.Filters().size(), 2u);
  EXPECT_EQ(dlg.Filters()[0].first, "代码 (*.bin)");
  EXPECT_EQ(dlg.Filters()[0].second, "*.bin");
  EXPECT_EQ(dlg.Filters()[1].first, "名\x81\x7C (*.*)");
  EXPECT_EQ(dlg.Filters()[1].second, "*.*");
  EXPECT_EQ(dlg.m_ofn.Flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST), 0u);
  EXPECT_EQ(dlg.GetPathName(), "/固件/main.old.bin");
  EXPECT_EQ(dlg.GetFileName(), "main.old.bin");

  CFileDialog cancelled(TRUE);
  answer = IDCANCEL;
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // The hook wrote a path this time as well; a cancelled dialog must not take it over.
  EXPECT_EQ(cancelled.GetPathName(), "");
}

TEST_F(WindowLayerTest, FileDialogOpensInTheCurrentDirectoryWithTheFiltersFirstSelected) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "目标代码文件 (*.bin)|*.bin|所有文件 (*.*)|*.*||");
  dlg.m_ofn.lpstrInitialDir = ".";
  const QString chosen = QDir::current().absoluteFilePath(QStringLiteral("不存在.bin"));
  QStringList filters;
  QString selectedFilter, directory;
  bool anyFile = false;
  AfxPostCallback([&]() {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(fd, nullptr);
    filters = fd->nameFilters();
    selectedFilter = fd->selectedNameFilter();
    directory = fd->directory().absolutePath();
    anyFile = fd->fileMode() == QFileDialog::AnyFile;
    // The file does not exist, and the dialog accepts it all the same because its mode is AnyFile.
    fd->selectFile(chosen);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own version runs.
    static_cast<QDialog*>(fd)->accept();
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // The pattern *.* has become * for Qt, where *.* would leave out names without a dot.
  EXPECT_EQ(filters, (QStringList{QString::fromUtf8(u8"目标代码文件 (*.bin)"),
                                  QString::fromUtf8(u8"所有文件 (*)")}));
  EXPECT_EQ(selectedFilter, filters.value(0));
  EXPECT_EQ(directory, QDir::currentPath());
  EXPECT_TRUE(anyFile) << "a file that does not exist may be named";
  // The path comes back in the double-byte code page and has to be converted before it can be
  // compared with a QString.
  EXPECT_EQ(QString::fromStdString(GbkToUtf8(dlg.GetPathName().str())), chosen);
  EXPECT_EQ(dlg.GetFileName(), "不存在.bin");
}

// The dialog in the program's language, and wide enough that no column
// of its detail view is cut: a 64 KiB file's size shows whole.
TEST_F(WindowLayerTest, FileDialogSpeaksChineseAndShowsEveryColumnWhole) {
  const std::string dir = testenv::MakeTempDir("columns");
  testenv::WriteFile(dir + "/firmware.bin", std::string(64 * 1024, '\xA5'));
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  "目标代码文件 (*.bin)|*.bin|所有文件 (*.*)|*.*||");
  // The structure holds a bare pointer, so dir must live until DoModal has returned.
  dlg.m_ofn.lpstrInitialDir = dir.c_str();
  QString lookIn, cancel, size;
  int sizeRoom = 0, sizeText = 0, columns = 0, view = 0;
  AfxPostCallback([&]() {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(fd, nullptr);
    // "treeView" and "lookInLabel" are object names from Qt's own file dialog, so Qt's
    // widget-based dialog has to be in use and not a native one.
    auto* tree = fd->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    // Qt reads the directory in the background. The row of the single file has to be there before
    // its size and the column widths mean anything.
    ASSERT_TRUE(WaitFor([&]() { return tree->model()->rowCount(tree->rootIndex()) == 1; }));
    if (auto* label = fd->findChild<QLabel*>(QStringLiteral("lookInLabel"))) lookIn = label->text();
    for (QAbstractButton* b : fd->findChildren<QAbstractButton*>()) {
      // The cancel button is found by its role, since its text is what is being checked.
      if (fd->findChild<QDialogButtonBox*>()->buttonRole(b) == QDialogButtonBox::RejectRole) {
        cancel = b->text();
      }
    }
    size = tree->model()->index(0, 1, tree->rootIndex()).data().toString();
    // The cell keeps a margin on either side of its text; less room elides it.
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    sizeText = QFontMetrics(tree->font()).horizontalAdvance(size) + 2 * margin;
    sizeRoom = tree->header()->sectionSize(1);
    columns = tree->header()->length();
    view = tree->viewport()->width();
    fd->reject();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(lookIn, QString::fromUtf8(u8"查找范围："));
  EXPECT_EQ(cancel, QString::fromUtf8(u8"取消"));
  EXPECT_TRUE(size.startsWith(QStringLiteral("64."))) << size.toStdString();
  EXPECT_GE(sizeRoom, sizeText) << size.toStdString();
  // The summed width of the columns must not exceed the visible part, or the view would need to
  // scroll sideways.
  EXPECT_LE(columns, view) << "every column within the view";
}

// ---- The message pump --------------------------------------------------------------

TEST_F(WindowLayerTest, PeekTakesOneMessageAtATimeAndNeverWaits) {
  std::vector<int> ran;
  AfxPostCallback([&]() { ran.push_back(1); });
  AfxPostCallback([&]() { ran.push_back(2); });
  MSG msg;
  // PM_NOREMOVE leaves the message in the queue, so the next call takes the same one. If it were
  // lost, the first callback would never run.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(ran.empty()) << "PeekMessageA only takes it";
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  EXPECT_EQ(ran, std::vector<int>{1});
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));

  // With nothing pending it answers FALSE at once (a wait would hang here).
  int rounds = 0;
  // Takes whatever else the queue holds. The limit turns a queue that refills itself into a failed
  // check instead of an endless loop.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && rounds < 1000) {
    DispatchMessageA(&msg);
    ++rounds;
  }
  EXPECT_LT(rounds, 1000);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // Both callbacks ran once: draining the queue did not run them again.
  EXPECT_EQ(ran.size(), 2u);
}

// Pumps with PeekMessageA/DispatchMessageA for long enough that Qt's events
// get at least one pass (PeekMessageA takes them at most once per interval).
void PumpAll() {
  QElapsedTimer timer;
  timer.start();
  MSG msg;
  while (timer.elapsed() <= 2 * afxqt::QtPassIntervalMs()) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

// A procedure pumps after every byte; Qt's events (the counter's repaint)
// are taken in one pass at most once per interval however often it pumps.
TEST_F(WindowLayerTest, PumpingPassesOverQtEventsAtMostOncePerInterval) {
  QObject receiver;
  int current = 0;
  std::set<int> passes;  // the pump call during which queued events ran
  QElapsedTimer timer;
  timer.start();
  MSG msg;
  // Pumps for three intervals with a Qt event always waiting.
  for (current = 0; timer.elapsed() < 3 * afxqt::kQtPassIntervalMs; ++current) {
    // The lambda notes the number of the pump call it runs in. Many queued events handled in one
    // pass note the same number, and the set keeps it once, so its size is the number of passes.
    QMetaObject::invokeMethod(
        &receiver, [&passes, &current]() { passes.insert(current); }, Qt::QueuedConnection);
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  const qint64 elapsed = timer.elapsed();
  EXPECT_GT(current, 100) << "the pump is called far more often than it passes";
  EXPECT_GE(passes.size(), 2u);
  // The extra 1 is for a pass right at the start: in three intervals there can be passes at 0, 1,
  // 2 and 3, which is four.
  EXPECT_LE(static_cast<qint64>(passes.size()), elapsed / afxqt::kQtPassIntervalMs + 1);
  // Lambdas still queued refer to passes and current, so they are run while both exist.
  QCoreApplication::processEvents();  // what is still queued
}

// Escape still asks a busy dialog to cancel (it decides what that means:
// the main dialog stops its exchange).
TEST_F(WindowLayerTest, PumpedKeysSkipTheDialogManagerButEscapeAndTheSystemMenuStillWork) {
  TestDlg dlg;
  const INT_PTR result = RunModal(dlg, [&]() {
    // Posted and not sent, so the key is delivered by the pump. The queue takes ownership of the
    // event and deletes it.
    QCoreApplication::postEvent(Control(kSingle),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    PumpAll();
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(FocusId(), kSingle) << "a pumped Tab moves nothing";
    QCoreApplication::postEvent(Control(kSingle),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier));
    PumpAll();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr) << "Alt+Space belongs to the window, not the dialog manager";
    // An open popup would take the keyboard, and the Escape that follows is meant for the dialog.
    popup->close();
    QCoreApplication::postEvent(Control(kSingle),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    PumpAll();
    // This is the check that counts: RunModal would close a dialog left open with IDCANCEL too, so
    // the result alone would prove nothing.
    EXPECT_FALSE(dlg.IsWindowVisible()) << "a pumped Escape is IDCANCEL";
  });
  EXPECT_EQ(result, IDCANCEL);
}

// ---- Painting during pauses ----------------------------------------------------------

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
 public:
  // Watches through an event filter, so the widget's class need not be changed or known.
  explicit PaintCounter(QWidget* w) : m_widget(w) { w->installEventFilter(this); }
  ~PaintCounter() override {
    // The QPointer is null if the widget was deleted first, and there is then no filter to remove.
    if (m_widget) m_widget->removeEventFilter(this);
  }
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    // False lets the event go on to the widget; true would swallow the painting that is being
    // counted.
    return false;
  }

 private:
  QPointer<QWidget> m_widget;
};

// A pause as long as a flash erase's, and one of the command pauses that
// follow each other without a pump between them, in ms.
constexpr DWORD kLongPauseMs = 200;
// Ten of these add up to the same 200 ms as the long pause, but each is short, so repainting must
// not depend on one pause being long enough.
constexpr DWORD kCommandPauseMs = 20;
constexpr int kCommandPauses = 10;

// What a procedure changed before pausing shows during the pause: the
// disabled button and the counter's latest text are painted, whether the
// pause is long or a run of short ones. Input and posted messages wait for
// the pump, and no pause ends early.
TEST_F(WindowLayerTest, PausesRepaintTheWindowButHandleNoInput) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    struct Case {
      const char* name;
      DWORD pauseMs;
      int pauses;
    };
    for (const Case& c : {Case{"one long pause", kLongPauseMs, 1},
                          Case{"command pauses", kCommandPauseMs, kCommandPauses}}) {
      SCOPED_TRACE(c.name);
      // Handles repaints left over from before, so that the counters see just those caused by the
      // changes below.
      PumpAll();
      PaintCounter button(Control(kButton));
      PaintCounter counter(Control(kCounter));
      // Flips the current state, so both cases make a real change: the first disables the button
      // and shows "1024", the second enables it and shows "512".
      const bool enable = !Control(kButton)->isEnabled();
      dlg.GetDlgItem(kButton)->EnableWindow(enable);
      const CString text = enable ? "512" : "1024";
      dlg.SetDlgItemText(kCounter, text);
      bool posted = false;
      AfxPostCallback([&posted]() { posted = true; });
      QCoreApplication::postEvent(
          Control(kMulti),
          new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z")));

      for (int i = 0; i < c.pauses; ++i) {
        QElapsedTimer pause;
        pause.start();
        Sleep(c.pauseMs);
        // Measured in nanoseconds, since whole milliseconds would hide a fraction: a pause of 20
        // ms must last at least 20,000,000 ns.
        ASSERT_GE(pause.nsecsElapsed(), qint64{c.pauseMs} * 1000000) << "pause " << i;
      }
      EXPECT_GE(button.count, 1);
      EXPECT_GE(counter.count, 1);
      EXPECT_EQ(Control<QLabel>(kCounter)->text(), QString::fromLatin1(text.GetString()));
      EXPECT_FALSE(posted) << "a posted message waits for the pump";
      EXPECT_EQ(Control<QPlainTextEdit>(kMulti)->toPlainText(), QString()) << "so do keys";

      // What the pause held back is delayed, not lost: now the callback runs and the key arrives.
      PumpAll();
      EXPECT_TRUE(posted);
      EXPECT_EQ(Control<QPlainTextEdit>(kMulti)->toPlainText(), QStringLiteral("z"));
      // The next case expects the edit to be empty again.
      dlg.SetDlgItemText(kMulti, "");
    }
  });
}

// A run whose windows nobody sees (a headless station) keeps their texts
// and states as ever but paints nothing of them: neither the pump's passes
// nor a pause repaint the counter, while the same run in a seen window does.
TEST_F(WindowLayerTest, AnUnseenWindowKeepsItsTextsButIsNeverPainted) {
  for (const bool unseen : {false, true}) {
    SCOPED_TRACE(unseen ? "unseen" : "seen");
    int paints = -1;
    QString shown;
    CString read;
    const std::function<int()> run = [&]() {
      TestDlg dlg;
      RunModal(dlg, [&]() {
        PaintCounter counter(Control(kCounter));
        dlg.SetDlgItemText(kCounter, "512");
        PumpAll();
        Sleep(kLongPauseMs);
        dlg.SetDlgItemText(kCounter, "256");
        Sleep(kLongPauseMs);
        PumpAll();
        paints = counter.count;
        shown = Control<QLabel>(kCounter)->text();
        dlg.GetDlgItemText(kCounter, read);
      });
      return 0;
    };
    char name[] = "window_layer_test";
    char* argv[] = {name, nullptr};
    if (unseen) {
      AfxRunUnseen(1, argv, run);
    } else {
      AfxRunWithApplication(1, argv, run);
    }
    if (unseen) {
      EXPECT_EQ(paints, 0);
    } else {
      EXPECT_GE(paints, 1);
    }
    EXPECT_EQ(shown, QStringLiteral("256"));
    EXPECT_EQ(read, CString("256"));
  }
}

// Nobody sees an unseen window and no input reaches it: its pump passes over
// Qt's events once per the longer interval, however often it is called and
// whatever waits (the seen window's rate is the test above).
TEST_F(WindowLayerTest, AnUnseenWindowsPumpPassesOverQtEventsFarMoreRarely) {
  ASSERT_GT(afxqt::kUnseenQtPassIntervalMs, 3 * afxqt::kQtPassIntervalMs);
  char name[] = "window_layer_test";
  char* argv[] = {name, nullptr};
  AfxRunUnseen(1, argv, [&]() {
    EXPECT_EQ(afxqt::QtPassIntervalMs(), afxqt::kUnseenQtPassIntervalMs);
    QObject receiver;
    int passes = 0;
    bool waiting = false;
    MSG msg;
    // Pumps with a Qt event always waiting, until done says so or ms ran out.
    const auto pump = [&](qint64 ms, const std::function<bool()>& done) {
      QElapsedTimer timer;
      timer.start();
      while (timer.elapsed() < ms && !done()) {
        if (!waiting) {
          waiting = true;
          QMetaObject::invokeMethod(
              &receiver,
              [&]() {
                waiting = false;
                ++passes;
              },
              Qt::QueuedConnection);
        }
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      }
    };
    pump(2 * afxqt::kUnseenQtPassIntervalMs, [&]() { return passes > 0; });
    EXPECT_GT(passes, 0) << "a pass comes within the interval";
    if (passes == 0) return 0;
    passes = 0;
    pump(3 * afxqt::kQtPassIntervalMs, []() { return false; });
    EXPECT_EQ(passes, 0) << "no further pass within three of a seen window's intervals";
    return 0;
  });
  EXPECT_EQ(afxqt::QtPassIntervalMs(), afxqt::kQtPassIntervalMs);
  QCoreApplication::processEvents();  // what is still queued
}

// ---- Focus while the inputs are locked ----------------------------------------------

// Where Qt delivers the window's keys: the widget holding its focus.
QWidget* KeyTarget() {
  QWidget* top = TestWindow();
  // With no focus widget Qt gives keys to the window itself, so that is the fallback.
  return top->focusWidget() ? top->focusWidget() : top;
}

// The inputs a procedure locks, in the order it locks them: the focused
// button first, so that Qt would pass its focus along the others.
const int kLockedInputs[] = {kButton, kSingle, kList};

void EnableInputs(CDialog& dlg, BOOL enable) {
  // Locking and unlocking go in the same order. kMulti is not in the list and stays enabled, so it
  // is where stray keys would land if Qt's focus moved on.
  for (int id : kLockedInputs) dlg.GetDlgItem(id)->EnableWindow(enable);
}

TEST_F(WindowLayerTest, FocusedButtonKeepsTheFocusWhileDisabledSoEnterPressesItAfterwards) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    dlg.GotoDlgCtrl(dlg.GetDlgItem(kButton));
    EnableInputs(dlg, FALSE);
    // Qt takes its focus away from a widget that is disabled; the layer still names the button, as
    // Windows does.
    EXPECT_EQ(FocusId(), kButton);
    // Goes to wherever Qt's focus is now, and still must neither press the button nor end the
    // dialog.
    Key(KeyTarget(), Qt::Key_Return);
    EXPECT_EQ(Count(dlg.events, "clicked"), 0u) << "a disabled button is not pressed";
    EXPECT_TRUE(dlg.IsWindowVisible()) << "nor is Enter an IDOK meanwhile";

    EnableInputs(dlg, TRUE);
    EXPECT_EQ(FocusId(), kButton);
    // FocusId alone would not show this, as it never changed; keys follow Qt's focus, so that has
    // to come back too.
    EXPECT_EQ(KeyTarget(), Control(kButton)) << "Qt's focus is back on the button";
    Key(KeyTarget(), Qt::Key_Return);
    EXPECT_EQ(Count(dlg.events, "clicked"), 1u);
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
}

// Keys typed during a procedure, whether the dialog manager or the pump
// delivers them, reach no control while the focused one is disabled.
TEST_F(WindowLayerTest, KeysTypedWhileTheFocusedControlIsDisabledReachNoControl) {
  TestDlg dlg;
  RunModal(dlg, [&]() {
    dlg.GotoDlgCtrl(dlg.GetDlgItem(kButton));
    EnableInputs(dlg, FALSE);
    // This key is sent directly and meets the dialog manager; the two below are posted and meet
    // the pump. Both paths have to refuse them.
    Key(KeyTarget(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::postEvent(KeyTarget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Y,
                                                           Qt::NoModifier, QStringLiteral("y")));
    QCoreApplication::postEvent(KeyTarget(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    PumpAll();
    // kMulti was left enabled, so an empty text here shows that the keys were dropped and not
    // passed to the next control able to take them.
    EXPECT_EQ(Control<QPlainTextEdit>(kMulti)->toPlainText(), QString());
    EXPECT_EQ(Control<QLineEdit>(kSingle)->text(), QString());
    EXPECT_EQ(Count(dlg.events, "clicked"), 0u);
    EXPECT_EQ(FocusId(), kButton);
    EnableInputs(dlg, TRUE);
  });
}

}  // namespace
