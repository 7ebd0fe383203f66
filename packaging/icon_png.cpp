// Build-time tool: writes the program's icon (the images of IDR_MAINFRAME,
// drawn in res/icon.cpp) as PNG files, one per size, for the desktop's icon
// theme: <folder>/<w>x<h>/apps/<name>.png.
//
//   zorvan-icon-png FOLDER NAME
//
// Exit status 0 when every image was written, 1 otherwise, 2 on bad usage.
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>

#include "platform/resources.h"
#include "res/resource.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("Usage: zorvan-icon-png FOLDER NAME\n", stderr);
    return 2;
  }
  AfxSetResources(&ZorvanResources());
  const AFX_ICONRES* icon = AfxFindIcon(IDR_MAINFRAME);
  if (!icon || icon->imageCount == 0) {
    std::fputs("zorvan-icon-png: the program has no icon\n", stderr);
    return 1;
  }
  for (int i = 0; i < icon->imageCount; ++i) {
    const AFX_ICONIMAGE& image = icon->images[i];
    QImage png(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) png.setPixel(x, y, image.pixels[y * image.width + x]);
    }
    const QString dir = QString("%1/%2x%3/apps")
                            .arg(QString::fromLocal8Bit(argv[1]))
                            .arg(image.width)
                            .arg(image.height);
    const QString path = dir + "/" + QString::fromLocal8Bit(argv[2]) + ".png";
    if (!QDir().mkpath(dir) || !png.save(path, "PNG")) {
      std::fprintf(stderr, "zorvan-icon-png: cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
