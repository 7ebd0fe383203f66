// The program's language: how it is chosen, how the English catalogue shows
// the program's Chinese texts, and the main window in English (every text
// translated, none cut off, the program still reading back its own texts).
#include "platform/language.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <string>

#include "tests/support/dialog_driver.h"
#include "tests/support/scoped_language.h"
#include "tests/support/test_env.h"

namespace {

bool HasChinese(const QString& text) {
  static const QRegularExpression han(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{3000}-\\x{303F}\\x{FF00}-\\x{FFEF}]"));
  return text.contains(han);
}

TEST(LanguageChoice, FromTheLocaleVariablesInTheirOrder) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  const Language zh = Language::kChinese;
  const Language en = Language::kEnglish;
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, en},
      {nullptr, nullptr, nullptr, "C", en},
      {nullptr, nullptr, nullptr, "C.UTF-8", en},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", zh},
      {nullptr, nullptr, nullptr, "zh_TW.Big5", zh},
      {nullptr, nullptr, nullptr, "zh", zh},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", en},
      {nullptr, nullptr, nullptr, "zhx_YY", en},
      // The first one set decides, LANGUAGE first, an empty one counts as unset.
      {"zh_CN:en", nullptr, nullptr, "en_US.UTF-8", zh},
      {"en_GB:zh_CN", nullptr, nullptr, "zh_CN.UTF-8", en},
      {"", nullptr, nullptr, "zh_CN.UTF-8", zh},
      {nullptr, "en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", en},
      {nullptr, "", "zh_CN.UTF-8", "en_US.UTF-8", zh},
      {nullptr, nullptr, "fr_FR.UTF-8", "zh_CN.UTF-8", en},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " + (c.lcAll ? c.lcAll : "-") +
                 " " + (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(LanguageFromLocale(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
  }

  Language language = Language::kChinese;
  EXPECT_TRUE(ParseLanguageName("EN", &language));
  EXPECT_EQ(language, Language::kEnglish);
  EXPECT_TRUE(ParseLanguageName("zh", &language));
  EXPECT_EQ(language, Language::kChinese);
  for (const char* bad : {"", "english", "zh_CN", "e"}) EXPECT_FALSE(ParseLanguageName(bad, &language)) << bad;
}

TEST(Catalogue, ShowsWholeTextsLinesAndLinesWithPlaceholders) {
  struct Case {
    const char* written;  // UTF-8, as the program writes it
    const char* shown;    // in English
  };
  const Case cases[] = {
      {u8"手持机无应答!\r\n", "No answer from the handheld!\r\n"},
      // A box of two lines, and a line the catalogue does not know (a path).
      {u8"无法打开文件\n/home/op/固件/main.nm", u8"Cannot open file\n/home/op/固件/main.nm"},
      // Placeholders keep what stands in them, Chinese file names included.
      {u8"打开文件/home/op/数据.dat失败!\r\n", u8"Cannot open file /home/op/数据.dat!\r\n"},
      {u8"COM3 (/dev/ttyUSB0): 设备不存在。把 USB 串口适配器映射为COM3: ln -sfn /dev/ttyUSB0 x",
       "COM3 (/dev/ttyUSB0): the device does not exist. To map a USB serial adapter to COM3: "
       "ln -sfn /dev/ttyUSB0 x"},
      {u8"COM3 (/dev/ttyS2): 设备不存在。", "COM3 (/dev/ttyS2): the device does not exist."},
      // A transcript: every line on its own, empty lines and line ends kept.
      {u8"order.dat\r\n\r\n通讯出错(80)\r\n--------------------\r\n",
       "order.dat\r\n\r\nCommunication error (80)\r\n--------------------\r\n"},
      // The window's progress line: literal parts between the placeholders,
      // one of them ("/") also inside a part, and a line without it.
      {u8"发送  34%  12345/81920 字节  剩余时间 0:12", "Sending  34%  12345/81920 bytes  0:12 left"},
      {u8"发送  34%  1/2/3 字节  剩余时间 0:12", "Sending  34%  1/2/3 bytes  0:12 left"},
      {u8"发送  34%  12345 字节  剩余时间 0:12", u8"发送  34%  12345 字节  剩余时间 0:12"},
      // A counter: a number stays as it is.
      {"81904", "81904"},
      // Not an entry: a text that merely contains one stays as it is.
      {u8"说 手持机无应答!", u8"说 手持机无应答!"},
      {"", ""},
  };
  {
    ScopedLanguage english(Language::kEnglish);
    for (const Case& c : cases) EXPECT_EQ(ShownText(c.written), c.shown) << c.written;
  }
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.written), c.written) << "in Chinese";
}

// Texts the code writes in English are shown in Chinese by the other
// catalogue, and stay as written in English.
TEST(Catalogue, ShowsTheCodesEnglishTextsInChinese) {
  struct Case {
    const char* written;
    const char* chinese;
  };
  const Case cases[] = {
      {"data download", u8"数据下载"},
      // Each line on its own, the line ends kept.
      {"code download\r\ndata upload", u8"代码下载\r\n数据上传"},
      // Not an entry: stays as it is.
      {"data downloads", "data downloads"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
  };
  ASSERT_EQ(ProgramLanguage(), Language::kChinese);
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.written), c.chinese) << c.written;
  ScopedLanguage english(Language::kEnglish);
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.written), c.written) << "in English";
}

QWidget* Control(CTransferDlg& dlg, int nID) {
  if (dlg.GetDlgItem(nID) == nullptr) return nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (QWidget* w = top->findChild<QWidget*>(QString::number(nID))) return w;
  }
  return nullptr;
}

// The width a button needs for its text without cutting it.
int ButtonTextWidth(QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
  return button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width();
}

// Every visible text of a window: English, and not cut off.
void ExpectEnglishAndWhole(QWidget* top) {
  for (QLabel* label : top->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    EXPECT_FALSE(HasChinese(label->text())) << label->text().toStdString();
    // One line, as wide as the text: nothing wrapped out of sight.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << label->text().toStdString();
  }
  for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
    if (!button->isVisible()) continue;
    EXPECT_FALSE(HasChinese(button->text())) << button->text().toStdString();
    EXPECT_LE(ButtonTextWidth(button), button->width()) << button->text().toStdString();
  }
}

TEST(EnglishWindow, EveryTextIsEnglishWholeAndReadBackAsWritten) {
  ScopedLanguage english(Language::kEnglish);
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    QWidget* top = Control(d, IDC_START)->window();
    EXPECT_EQ(top->windowTitle().trimmed(), QStringLiteral("Handheld and PC Transfer"));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(Control(d, IDC_START))->text(), QStringLiteral("Start"));
    ExpectEnglishAndWhole(top);
    // The About box, opened from the system menu.
    bool aboutSeen = false;
    AfxPostCallback([&]() {
      for (QWidget* box : QApplication::topLevelWidgets()) {
        if (box == top || !box->isVisible()) continue;
        aboutSeen = true;
        EXPECT_EQ(box->windowTitle().trimmed(), QStringLiteral("About the Transfer Program"));
        ExpectEnglishAndWhole(box);
        box->close();
      }
    });
    d.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_TRUE(aboutSeen);

    // The transcript shows English; the program reads back what it wrote.
    const CString written = "order.dat\r\n\xca\xd6\xb3\xd6\xbb\xfa\xce\xde\xd3\xa6\xb4\xf0!\r\n";
    d.m_strLog = written;
    d.UpdateData(FALSE);
    auto* log = qobject_cast<QPlainTextEdit*>(Control(d, IDC_LOG));
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->toPlainText(), QStringLiteral("order.dat\nNo answer from the handheld!\n"));
    d.m_strLog.Empty();
    d.UpdateData(TRUE);
    EXPECT_EQ(d.m_strLog, written);
    CString caption;
    d.GetWindowText(caption);
    EXPECT_EQ(caption, "手持机与计算机的通讯程序 ");
  });
}

}  // namespace
