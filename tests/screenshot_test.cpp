// Pictures of the main window and the About box as the offscreen platform
// draws them. Each control must show up where its template puts it: the
// pixels inside every visible control's rectangle are not all one colour.
// With ZORVAN_SCREENSHOT_DIR set, the pictures are saved there (the
// README's picture comes from scripts/screenshots.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <set>

#include "tests/support/dialog_driver.h"
#include "tests/support/test_env.h"

namespace {

std::string ShotDir() {
  const char* dir = std::getenv("ZORVAN_SCREENSHOT_DIR");
  return dir != nullptr && *dir != '\0' ? dir : testenv::MakeTempDir("shots");
}

QWidget* TopLevelTitled(const QString& title) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->windowTitle() == title) return top;
  }
  return nullptr;
}

// Distinct colours inside a rectangle of the image.
size_t Colours(const QImage& image, const QRect& rect) {
  std::set<QRgb> colours;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

void ExpectEveryVisibleControlDrawn(QWidget* top, const QImage& image) {
  int controls = 0;
  for (QWidget* child : top->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible()) continue;
    // A static without text or frame has nothing to draw (the line under
    // the transcript while no exchange runs).
    if (const auto* label = qobject_cast<QLabel*>(child);
        label != nullptr && label->text().isEmpty() && label->pixmap().isNull() &&
        label->frameShape() == QFrame::NoFrame) {
      continue;
    }
    ++controls;
    EXPECT_GT(Colours(image, child->geometry()), 1u) << child->objectName().toStdString();
  }
  EXPECT_GT(controls, 0);
}

TEST(Screenshots, MainWindowAndAboutBox) {
  const std::string dir = ShotDir();
  CTransferDlg dlg;
  dlgtest::RunModal(dlg, [&](CTransferDlg& d) {
    d.m_strLog = "/home/operator/fw/main.bin\r\n代码下载成功!\r\n";
    d.m_strFile = "/home/operator/fw/main.bin";
    d.RefreshLog();
    QWidget* main = TopLevelTitled(QString::fromUtf8(u8"手持机与计算机的通讯程序 "));
    ASSERT_NE(main, nullptr);
    const QImage mainImage = main->grab().toImage();
    ASSERT_TRUE(mainImage.save(QString::fromStdString(dir + "/main-window.png")));
    ExpectEveryVisibleControlDrawn(main, mainImage);

    bool aboutSeen = false;
    AfxPostCallback([&]() {
      QWidget* about = TopLevelTitled(QString::fromUtf8(u8"关于通讯程序 "));
      ASSERT_NE(about, nullptr);
      aboutSeen = true;
      const QImage aboutImage = about->grab().toImage();
      EXPECT_TRUE(aboutImage.save(QString::fromStdString(dir + "/about-box.png")));
      ExpectEveryVisibleControlDrawn(about, aboutImage);
      about->close();
    });
    d.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_TRUE(aboutSeen);
  });
}

}  // namespace
