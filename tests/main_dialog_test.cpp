// The main dialog in-process under the offscreen platform: its controls, the
// start-up sequence, the console operations, the ways out, the system menu
// and the About box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>
#include <cstring>
#include <filesystem>

#include "platform/registry.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/test_env.h"

namespace {

using dlgtest::RunModal;

// Returns the Qt widget behind a control id, or null when the dialog has no such control. The
// search relies on each widget's object name being its id in decimal, and goes through all
// top-level windows. A match hidden within its window is passed over, so another window's hidden
// widget with the same name is not picked up; IDC_COMMSTRING is excepted because it is meant to be
// hidden.
QWidget* Control(CTransferDlg& dlg, int nID) {
  CWnd* pWnd = dlg.GetDlgItem(nID);
  if (pWnd == nullptr) return nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (QWidget* w = top->findChild<QWidget*>(QString::number(nID))) {
      if (w->isVisibleTo(top) || nID == IDC_COMMSTRING) return w;
    }
  }
  return nullptr;
}

// For u8 literals compared with what the widgets show. Texts read through CString are compared
// with plain literals instead, without this conversion.
QString Utf8(const char* s) { return QString::fromUtf8(s); }

// Deletes the whole registry file, so the next dialog starts without stored settings. The
// error_code overload keeps a failed removal from throwing.
void ResetSettings() {
  std::error_code ec;
  std::filesystem::remove(RegistryFilePath(), ec);
}

// Must run before the dialog starts, as the settings are read at start-up. The function has to
// return void because ASSERT_EQ leaves it with a plain return. The string's size includes its
// terminator: "/fw/main.old.bin" has 16 characters and is stored as 17 bytes.
void StoreSettings(DWORD port, const char* file) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\kelmit", &hKey), ERROR_SUCCESS);
  RegSetValueExA(hKey, "PORT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
  RegSetValueExA(hKey, "FILENAME", 0, REG_SZ, reinterpret_cast<const BYTE*>(file),
                 static_cast<DWORD>(std::strlen(file) + 1));
  RegCloseKey(hKey);
}

// Reads back the path that the dialog saved. A value that cannot be read gives "<absent>", which
// keeps a missing entry distinct from an empty path that was really stored.
CString StoredFileName() {
  HKEY hKey = nullptr;
  RegCreateKeyA(HKEY_USERS, ".DEFAULT\\Software\\kelmit", &hKey);
  char area[256] = {};
  DWORD cb = sizeof area;
  const LONG rc =
      RegQueryValueExA(hKey, "FILENAME", nullptr, nullptr, reinterpret_cast<BYTE*>(area), &cb);
  RegCloseKey(hKey);
  return rc == ERROR_SUCCESS ? CString(area) : CString("<absent>");
}

// The dialog saves its settings when it ends, so every test would otherwise hand its path and port
// to the next one. Clearing on both sides also shields the first test from leftovers and leaves
// none after the last.
class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }
};

TEST_F(MainDialogTest, ShowsEveryControlOfTheTemplate) {
  CTransferDlg dlg;
  // The lambda runs while the dialog is up. A failing ASSERT inside it leaves only the lambda, not
  // the test body.
  RunModal(dlg, [&](CTransferDlg& d) {
    struct Expected {
      int id;
      const char* text;  // UTF-8; nullptr where the control shows no fixed text
      bool visible;
    };
    const Expected controls[] = {
        {IDC_PORT, nullptr, true},  {IDC_LOG, nullptr, true},
        {IDC_FILE, nullptr, true},  {IDC_BROWSE, u8"浏览...", true},
        {IDC_REMAIN, "", true},     {IDC_START, u8"启动", true},
        {IDC_EXIT, u8"退出", true}, {IDC_COMMSTRING, nullptr, false},
    };
    for (const Expected& c : controls) {
      SCOPED_TRACE(c.id);
      QWidget* w = Control(d, c.id);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->isVisible(), c.visible);
      // Holds for the hidden box too: it is invisible but not disabled.
      EXPECT_TRUE(w->isEnabled());
      if (c.text == nullptr) continue;
      // A cast to the wrong kind gives null, so each control gets the text check of its own kind.
      // The empty text expected for IDC_REMAIN is checked through the label branch.
      if (auto* button = qobject_cast<QAbstractButton*>(w)) EXPECT_EQ(button->text(), Utf8(c.text));
      if (auto* label = qobject_cast<QLabel*>(w)) EXPECT_EQ(label->text(), Utf8(c.text));
    }

    // The two captions without ids.
    QWidget* top = Control(d, IDC_PORT)->window();
    // Without ids these captions cannot be found through Control, so all label texts of the window
    // are collected and searched.
    QStringList labels;
    for (QLabel* label : top->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains(Utf8(u8"串口")));
    EXPECT_TRUE(labels.contains(Utf8(u8"数据传送剩余字节数")));
    EXPECT_EQ(top->windowTitle(), Utf8(u8"手持机与计算机的通讯程序 "));

    // Port list: COM1..COM9 in order; the hidden box's items sorted.
    auto* port = qobject_cast<QComboBox*>(Control(d, IDC_PORT));
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->count(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(port->itemText(i), QString("COM%1").arg(i + 1));
    auto* comm = qobject_cast<QComboBox*>(Control(d, IDC_COMMSTRING));
    ASSERT_NE(comm, nullptr);
    ASSERT_EQ(comm->count(), 2);
    // The order is that of text, not of numbers: "115200" comes before "38400" because '1' sorts
    // before '3'.
    EXPECT_EQ(comm->itemText(0), QString("115200,N,8,1"));
    EXPECT_EQ(comm->itemText(1), QString("38400,N,8,1"));

    // Template positions: the transcript left of the port list, Start above Exit.
    EXPECT_LT(Control(d, IDC_LOG)->geometry().right(), Control(d, IDC_PORT)->geometry().left());
    EXPECT_LT(Control(d, IDC_START)->geometry().bottom(), Control(d, IDC_EXIT)->geometry().top());
    EXPECT_EQ(Control(d, IDC_FILE)->geometry().top(), Control(d, IDC_EXIT)->geometry().top());
  });
}

TEST_F(MainDialogTest, TabOrderFollowsTheTemplate) {
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    const int order[] = {IDC_PORT, IDC_LOG, IDC_FILE, IDC_BROWSE, IDC_START, IDC_EXIT};
    // Six ids make five neighbouring pairs; the step from Exit back to the port list is not
    // checked.
    for (size_t i = 0; i + 1 < sizeof order / sizeof order[0]; ++i) {
      QWidget* from = Control(d, order[i]);
      // Qt's focus chain is a ring holding every widget of the window, focusable or not. If
      // nothing else took focus, the walk would come back to its start and the name check would
      // fail.
      QWidget* next = from->nextInFocusChain();
      // Skip widgets that take no tab focus (captions, the counter, inner parts).
      while (next != nullptr && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->objectName(), QString::number(order[i + 1])) << "after " << order[i];
    }
  });
}

TEST_F(MainDialogTest, StartUpRestoresSettingsAndDerivesTheMapPathOnce) {
  // The stored port is a zero-based list index, so 2 selects COM3. The image path has two dots to
  // show that only the last extension is replaced: "main.old.bin" gives "main.old.nm".
  StoreSettings(2, "/fw/main.old.bin");
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    // The focus passed through the file box to the port list, so the
    // editing rule derived the map path from the stored image path.
    CWnd* focus = CWnd::GetFocus();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetDlgCtrlID(), IDC_PORT);
    EXPECT_EQ(d.m_strFile, "/fw/main.old.bin");
    EXPECT_EQ(d.m_strMapFile, "/fw/main.old.nm");
    EXPECT_EQ(d.m_ctlPort.GetCurSel(), 2);
    EXPECT_EQ(d.m_nRefreshCount, 0);
    CString remain;
    d.GetDlgItemText(IDC_REMAIN, remain);
    EXPECT_TRUE(remain.IsEmpty());
    // The program's directory: no trailing separator, the test binary's own.
    EXPECT_FALSE(g_strAppDir.IsEmpty());
    EXPECT_NE(g_strAppDir[g_strAppDir.GetLength() - 1], '/');
    EXPECT_TRUE(
        std::filesystem::exists(std::string(g_strAppDir.GetString()) + "/main_dialog_test"));
  });
}

TEST_F(MainDialogTest, RefreshLogScrollsByWholePagesPerFiveRefreshes) {
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    // The text must be longer than two pages. With less, the scroll bar would stop at its maximum
    // and the values expected below could not be reached.
    for (int i = 0; i < 2000; ++i) d.m_strLog += "line\r\n";
    auto* log = qobject_cast<QPlainTextEdit*>(Control(d, IDC_LOG));
    ASSERT_NE(log, nullptr);
    QScrollBar* bar = log->verticalScrollBar();
    for (int call = 1; call <= 14; ++call) {
      d.RefreshLog();
      EXPECT_EQ(d.m_nRefreshCount, call);
      // Integer division makes the steps: calls 1 to 4 stay at the top, 5 to 9 stand one page
      // down, and 10 to 14 two pages.
      EXPECT_EQ(bar->value(), (call / 5) * bar->pageStep()) << "after call " << call;
    }
  });
}

TEST_F(MainDialogTest, RefreshLogReplacesTypedTextAndPushesEveryMember) {
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    auto* log = qobject_cast<QPlainTextEdit*>(Control(d, IDC_LOG));
    // The refresh copies from the members to the controls, so text present only in a control is
    // lost. The file box is overwritten in the same way.
    log->setPlainText("typed by the operator");
    d.m_strLog = "first\r\nsecond\r\n";
    d.m_strFile = "/fw/other.bin";
    d.RefreshLog();
    EXPECT_EQ(log->toPlainText(), QString("first\nsecond\n"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(d, IDC_FILE))->text(), QString("/fw/other.bin"));
  });
}

TEST_F(MainDialogTest, EnableControlsTouchesExactlyTheSixInputs) {
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    const int inputs[] = {IDC_BROWSE, IDC_START, IDC_EXIT, IDC_FILE, IDC_PORT, IDC_COMMSTRING};
    d.EnableControls(false);
    for (int id : inputs) EXPECT_FALSE(Control(d, id)->isEnabled()) << id;
    EXPECT_TRUE(Control(d, IDC_LOG)->isEnabled());
    EXPECT_TRUE(Control(d, IDC_REMAIN)->isEnabled());
    d.EnableControls(true);
    for (int id : inputs) EXPECT_TRUE(Control(d, id)->isEnabled()) << id;
  });
}

TEST_F(MainDialogTest, ExitSavesTheSettingsAndEndsTheDialog) {
  CTransferDlg dlg;
  const INT_PTR result = RunModal(dlg, [&](CTransferDlg& d) {
    // Changes only the control, not m_strFile, so finding this path in the registry shows that
    // leaving reads the box before saving.
    d.SetDlgItemText(IDC_FILE, "/fw/exit.bin");
    dlgtest::Click(d, IDC_EXIT);
  });
  EXPECT_NE(result, IDOK);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(StoredFileName(), "/fw/exit.bin");
}

// Enter in an edit or the port list ends the dialog through OnOK; the
// window is destroyed and the settings are saved on the way.
TEST_F(MainDialogTest, EnterInFileBoxOrPortListEndsTheDialog) {
  for (int id : {IDC_FILE, IDC_PORT}) {
    SCOPED_TRACE(id);
    // Both rounds store the same path, so without this reset the second could pass on what the
    // first had saved.
    ResetSettings();
    CTransferDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](CTransferDlg& d) {
      d.SetDlgItemText(IDC_FILE, "/fw/enter.bin");
      QWidget* w = Control(d, id);
      w->setFocus();
      // sendEvent delivers at once and does not take ownership, so the events can live on the
      // stack.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(w, &release);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(StoredFileName(), "/fw/enter.bin");
  }
}

// After an exchange the inputs come back with the focus where it was: the
// operator's next Enter presses Start again instead of ending the program.
TEST_F(MainDialogTest, EnterAfterAnExchangePressesStartAgain) {
  dlgtest::BoxRecorder boxes;
  CTransferDlg dlg;
  const INT_PTR result = RunModal(dlg, [&](CTransferDlg& d) {
    d.m_ctlPort.SetCurSel(-1);  // Start then fails at once with a box
    d.GotoDlgCtrl(d.GetDlgItem(IDC_START));
    // Qt takes the focus away from a widget that is disabled. This pair repeats what an exchange
    // does to the inputs, without needing a device.
    d.EnableControls(false);
    d.EnableControls(true);
    // The focus is checked twice, as the program sees it and as Qt sees it, since the key goes to
    // Qt's focus widget.
    ASSERT_EQ(CWnd::GetFocus(), d.GetDlgItem(IDC_START));
    QWidget* target = Control(d, IDC_LOG)->window()->focusWidget();
    ASSERT_EQ(target, Control(d, IDC_START)) << "where Qt delivers the Enter";
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    EXPECT_TRUE(d.IsWindowVisible());
    ASSERT_EQ(boxes.boxes().size(), 1u) << "Start ran";
    EXPECT_EQ(boxes.boxes()[0].caption, "错误");
  });
  // The lambda never closes the dialog itself. IDCANCEL shows that the Enter did not end it
  // through OnOK, which would have given IDOK.
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(MainDialogTest, SystemMenuEndsWithSeparatorAndAboutItem) {
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    CMenu* menu = d.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // Positions count from zero, so the last item is n - 1 and the separator before it n - 2;
    // fewer than two items would make the latter negative.
    const UINT n = menu->GetMenuItemCount();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(menu->GetMenuItemID(static_cast<int>(n - 2)), 0u);  // separator
    EXPECT_EQ(menu->GetMenuItemID(static_cast<int>(n - 1)), static_cast<UINT>(IDM_ABOUTBOX));
    CString text;
    menu->GetMenuString(n - 1, text);
    EXPECT_EQ(text, "关于 zorvan(&A)...");
  });
}

// Sends a system command and reports the caption of the modal box that it
// opened, closing the box again ("" when none opened).
QString AboutCaptionFor(CTransferDlg& d, UINT nID) {
  QString caption;
  // Has to be posted before the command is sent: SendMessage does not return while the modal box
  // is open, so only a callback run by the box's own event loop can close it.
  AfxPostCallback([&]() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->windowTitle() == QString::fromUtf8(u8"关于通讯程序 ")) {
        caption = top->windowTitle();
        top->close();
      }
    }
  });
  d.SendMessage(WM_SYSCOMMAND, nID, 0);
  // When no box opened, the callback may still be waiting. It refers to the local caption, so it
  // must run before this function returns.
  QApplication::processEvents();
  return caption;
}

TEST_F(MainDialogTest, AboutBoxOpensForEveryIdThatDiffersOnlyInTheLowFourBits) {
  CTransferDlg dlg;
  RunModal(dlg, [&](CTransferDlg& d) {
    // Clearing the low four bits turns 0x0011, 0x0017 and 0x001F into 0x0010. The two ids tried
    // afterwards, 0x0020 and 0x0000, keep different values and must open nothing.
    for (UINT id : {0x0010u, 0x0011u, 0x0017u, 0x001Fu}) {
      EXPECT_EQ(AboutCaptionFor(d, id), QString::fromUtf8(u8"关于通讯程序 ")) << id;
    }
    EXPECT_TRUE(AboutCaptionFor(d, 0x0020u).isEmpty());
    EXPECT_TRUE(AboutCaptionFor(d, 0x0000u).isEmpty());
  });
}

}  // namespace
