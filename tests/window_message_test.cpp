// The second lines that say what was tried and what to do: under the
// no-answer report and the data file line in the transcript, in the boxes of
// the code download, and on standard error headless; a map that a headless
// --file run cannot read is refused before the port is opened; and in the
// window an image path that names nothing stops no data transfer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <filesystem>
#include <string>

#include "exchange/progress.h"
#include "link/port_report.h"
#include "platform/codepage.h"
#include "platform/port_names.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/headless_run.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using dlgtest::Gbk;
using testenv::RunZorvan;
using testenv::SimProcess;

constexpr int kSimExitBoundMs = 60000;
const char kNoAnswer[] = "手持机无应答!\r\n";

std::string Utf8(const CString& gbk) { return GbkToUtf8(gbk.str()); }

TEST(NoAnswerHint, SaysWhichDeviceWasTriedAndWhatToDo) {
  const std::string dosdevices = testenv::ZorvanConfigDir() + "/dosdevices";
  fs::create_directories(dosdevices);
  fs::remove(dosdevices + "/com3");
  fs::remove(dosdevices + "/com4");
  fs::create_symlink("/dev/null", dosdevices + "/com4");
  struct Case {
    const char* port;
    std::vector<std::string> parts;  // UTF-8, in this order
  };
  const Case cases[] = {
      // No link: COM3 is the built-in port, which may well open with nothing
      // behind it; the command maps it.
      {"COM3",
       {u8"COM3 未映射, 即 /dev/ttyS2", "mkdir -p " + dosdevices + " && ln -sfn ",
        " " + dosdevices + "/com3"}},
      {"COM4",
       {u8"COM4 (" + dosdevices + u8"/com4 -> /dev/null) 上无应答: ",
        u8"请将手持机置于传送界面, 然后按启动"}},
      {"/dev/null", {u8"/dev/null 上无应答: ", u8"传送界面"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const std::string hint = Utf8(NoAnswerHint(c.port));
    size_t at = 0;
    for (const std::string& part : c.parts) {
      const size_t found = hint.find(part, at);
      ASSERT_NE(found, std::string::npos) << part << " in " << hint;
      at = found + part.size();
    }
    EXPECT_EQ(hint.substr(hint.size() - 2), "\r\n");
    EXPECT_EQ(hint.find("\r\n"), hint.size() - 2) << "one line";
  }
  fs::remove(dosdevices + "/com4");
}

TEST(WindowMessages, NoAnswerGetsItsSecondLineInTheTranscript) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  const dlgtest::Exchange ex = dlgtest::PressStart([](CTransferDlg&) {});
  const std::string hint = NoAnswerHint("COM1").str();
  EXPECT_EQ(ex.log, kNoAnswer + hint);
  EXPECT_NE(hint.find(Gbk(u8"请将手持机置于传送界面")), std::string::npos) << GbkToUtf8(hint);
  EXPECT_EQ(CurrentResult().hint, GbkToUtf8(hint.substr(0, hint.size() - 2)));
}

class WindowFileMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    m_app = testenv::MakeTempDir("app");
    m_hand = testenv::MakeTempDir("hand");
    m_fw = testenv::MakeTempDir("fw");
  }

  // Presses Start with the file box holding image and the map path derived
  // from it, the data folder m_app.
  dlgtest::Exchange Press(const std::string& image) {
    return dlgtest::PressStart([&](CTransferDlg& d) {
      d.m_dwAnswerGraceMs = 200;  // a busy machine's answers still count
      g_strAppDir = CString(Utf8ToGbk(m_app));
      d.m_strFile = CString(Utf8ToGbk(image));
      d.SetDlgItemText(IDC_FILE, d.m_strFile);
      dlgtest::KillFocus(d, IDC_FILE);
    });
  }

  std::string m_app, m_hand, m_fw;
  SimProcess m_sim;
};

TEST_F(WindowFileMessages, MissingDataFileNamesTheFolderItWasLookedFor) {
  ASSERT_TRUE(m_sim.Start({"--once", "--mode", "#", "--folder", m_hand, "--name", "order.dat"}))
      << m_sim.stderr_text();
  const dlgtest::Exchange ex = Press("");
  const std::string path = Gbk(m_app + "/order.dat");
  EXPECT_EQ(ex.log, Gbk(u8"打开文件") + path + Gbk(u8"失败!\r\n数据文件夹 ") + Gbk(m_app) +
                        Gbk(u8" 中没有文件 order.dat: 请把文件放进该文件夹, "
                            u8"或在手持机上选择其他文件。\r\n"));
  EXPECT_TRUE(ex.boxes.empty());
}

TEST_F(WindowFileMessages, EmptyFileBoxAsksForAnImage) {
  ASSERT_TRUE(m_sim.Start({"--once", "--mode", "$"})) << m_sim.stderr_text();
  const dlgtest::Exchange ex = Press("");
  ASSERT_EQ(ex.boxes.size(), 1u);
  EXPECT_EQ(ex.boxes[0].text.str(),
            Gbk(u8"无法打开文件\n文件框为空: 请先用\"浏览...\"选择固件映像文件(*.bin)。"));
  EXPECT_TRUE(ex.inputsEnabled);
}

TEST_F(WindowFileMessages, MissingMapNamesThePathAndHowToMakeIt) {
  testenv::WriteFile(m_fw + "/main.bin", testenv::Pattern(100, 1));
  ASSERT_TRUE(m_sim.Start({"--once", "--mode", "$"})) << m_sim.stderr_text();
  const dlgtest::Exchange ex = Press(m_fw + "/main.bin");
  ASSERT_EQ(ex.boxes.size(), 1u);
  EXPECT_EQ(ex.boxes[0].text.str(), Gbk(u8"无法打开文件\n" + m_fw +
                                        u8"/main.nm\n缺少符号表文件(入口地址从中读取), 可用 nm "
                                        u8"生成:\nnm main.elf > main.nm"));
}

// The image matters only when the handheld asks for code: a path that names
// nothing (an image moved away since the last run) stops no data transfer.
TEST_F(WindowFileMessages, StaleImagePathStopsNoDataTransfer) {
  const std::string stale = m_fw + "/gone/main.bin";
  {
    testenv::WriteFile(m_app + "/out.dat", testenv::Pattern(3000, 2));
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--once", "--mode", "#", "--folder", m_hand, "--name", "out.dat",
                           "--max-length", "99999"}))
        << sim.stderr_text();
    const dlgtest::Exchange ex = Press(stale);
    EXPECT_EQ(ex.log, Gbk(u8"out.dat\r\n数据文件下载成功\r\n")) << GbkToUtf8(ex.log);
    EXPECT_TRUE(ex.boxes.empty());
    EXPECT_TRUE(sim.WaitExit(kSimExitBoundMs));
    EXPECT_EQ(testenv::ReadFile(m_hand + "/out.dat"), testenv::Pattern(3000, 2));
  }
  {
    testenv::WriteFile(m_hand + "/up.dat", testenv::Pattern(2000, 3));
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--once", "--mode", "%", "--folder", m_hand, "--name", "up.dat",
                           "--upload-mode", "overwrite"}))
        << sim.stderr_text();
    const dlgtest::Exchange ex = Press(stale);
    EXPECT_EQ(ex.log.substr(ex.log.size() - Gbk(u8"数据文件上传成功\r\n").size()),
              Gbk(u8"数据文件上传成功\r\n"))
        << GbkToUtf8(ex.log);
    EXPECT_TRUE(ex.boxes.empty());
    EXPECT_EQ(testenv::ReadFile(m_app + "/up.dat"), testenv::Pattern(2000, 3));
  }
}

// Headless, an image given with --file must come with its map: without it
// the run ends with status 5 before any port is opened, and says how to make
// one; the handheld is never woken.
TEST(HeadlessMessages, FileWithoutItsMapIsRefusedBeforeThePortOpens) {
  const std::string fw = testenv::MakeTempDir("fw");
  testenv::WriteFile(fw + "/main.bin", testenv::Pattern(100, 1));
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--mode", "$"})) << sim.stderr_text();
  const auto r =
      RunZorvan({"--start", "--port", "COM1", "--file", fw + "/main.bin", "--lang", "en"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("cannot read the symbol map '" + fw + "/main.nm'"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("nm main.elf > main.nm"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_TRUE(sim.Received().empty());
}

// An image or map that is no regular file says what it is, not "No such
// device or address" (in English, as the reasons are written).
TEST(HeadlessMessages, AnImageOrMapThatIsNoFileSaysWhatItIs) {
  const std::string fw = testenv::MakeTempDir("fw");
  testenv::WriteFile(fw + "/main.bin", testenv::Pattern(100, 1));
  const auto image =
      RunZorvan({"--start", "--port", "COM1", "--file", "/dev/null", "--lang", "en"});
  EXPECT_EQ(image.status, 5);
  EXPECT_NE(image.err.find("cannot read the image '/dev/null': a character device, not a "
                           "regular file"),
            std::string::npos)
      << image.err;
  const testenv::FifoGuard fifo(fw + "/main.nm");
  ASSERT_TRUE(fifo.made());
  const auto map =
      RunZorvan({"--start", "--port", "COM1", "--file", fw + "/main.bin", "--lang", "en"});
  EXPECT_EQ(map.status, 5);
  EXPECT_NE(map.err.find("cannot read the symbol map '" + fw +
                         "/main.nm': a FIFO (named pipe), not a regular file"),
            std::string::npos)
      << map.err;
}

// The no-answer line's second line goes to standard error as well.
TEST(HeadlessMessages, NoAnswerHintAlsoOnStandardError) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({"--silent"})) << sim.stderr_text();
  const auto r = RunZorvan({"--start", "--port", "COM1"});
  EXPECT_EQ(r.status, 4);
  const std::string hint = GbkToUtf8(NoAnswerHint("COM1").str());
  EXPECT_EQ(r.out, u8"手持机无应答!\n" + hint.substr(0, hint.size() - 2) + "\n");
  EXPECT_NE(r.err.find("zorvan: " + hint.substr(0, hint.size() - 2)), std::string::npos) << r.err;
}

// Browse opens where the image in the file box lies; without one whose
// folder exists, in the current folder as before.
TEST(FileSelection, BrowseOpensInTheImageFolder) {
  const std::string fw = testenv::MakeTempDir("fw");
  struct Case {
    std::string box;
    std::string opened;
  };
  const Case cases[] = {
      {fw + "/main.bin", fw + "/"},
      {fw + "/gone.bin", fw + "/"},  // the folder is what counts
      {fw + "/missing/main.bin", "."},
      {"main.bin", "."},
      {"", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    std::string opened = "(not shown)";
    AfxSetFileDialogHook([&](const CFileDialog& fd, CString&) {
      opened = GbkToUtf8(fd.m_ofn.lpstrInitialDir);
      return IDCANCEL;
    });
    CTransferDlg dlg;
    dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
      d.GetDlgItem(IDC_FILE)->SetWindowText(CString(Utf8ToGbk(c.box)));
      dlgtest::KillFocus(d, IDC_FILE);
      dlgtest::Click(d, IDC_BROWSE);
    });
    AfxSetFileDialogHook(nullptr);
    EXPECT_EQ(opened, c.opened);
  }
}

// A transcript line longer than the transcript is wide is shown whole, on
// more than one row: nothing of it lies beyond the right edge.
TEST(Transcript, LongLinesAreShownWhole) {
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    d.m_strLog =
        CString(Gbk(u8"打开文件/home/operator/work/handheld/data/2024/orders/"
                    u8"warehouse-east/order-000123.dat失败!\r\n"));
    d.RefreshLog();
    QPlainTextEdit* log = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* found = top->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))) log = found;
    }
    ASSERT_NE(log, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
    const QTextLayout* layout = log->document()->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_GT(layout->lineCount(), 1);
    EXPECT_TRUE(log->horizontalScrollBar()->isVisible()) << "the horizontal scroll bar stays";
  });
}

// A box's text is laid out so that no path or command word is broken
// across lines, however narrow the screen: copied, it works as it is.
TEST(MessageBoxText, NeverBreaksAPathOrCommandInsideAWord) {
  const std::string command =
      "mkdir -p /home/operator/.config/zorvan/dosdevices && ln -sfn "
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 "
      "/home/operator/.config/zorvan/dosdevices/com1";
  const std::string text =
      u8"打开串口失败!\n串口不存在,或其他程序正在使用该串口!\nCOM1 "
      u8"(/dev/ttyS0): 设备不存在。把 USB 串口适配器映射为COM1: " +
      command;
  QString shown;
  bool wraps = true;
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    AfxPostCallback([&]() {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box == nullptr || !box->isVisible()) continue;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        shown = label->text();
        // What the label draws: its lines as given, unless it wraps them
        // again within a width narrower than the longest.
        wraps = label->wordWrap() && label->width() < label->sizeHint().width();
        box->done(QMessageBox::Ok);
      }
    });
    d.MessageBox(CString(Gbk(text)), CString(Gbk(u8"错误")), MB_OK | MB_ICONERROR);
  });
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_FALSE(wraps);
  const QStringList lines = shown.split(QLatin1Char('\n'));
  EXPECT_GT(lines.size(), 3) << "the long line was laid out on several";
  for (const QString& word : QString::fromStdString(command).split(QLatin1Char(' '))) {
    bool whole = false;
    for (const QString& line : lines) whole = whole || line.split(QLatin1Char(' ')).contains(word);
    EXPECT_TRUE(whole) << word.toStdString() << " in\n" << shown.toStdString();
  }
}

}  // namespace
