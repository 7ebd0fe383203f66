/*
 * Converts icon resources to Qt images on first request and hands out the address of the cached
 * record as the HICON. The other calls look that address up in the cache before using it, so an
 * unknown handle is compared but not dereferenced.
 */
#include "platform/qt/icons.h"

#include <QImage>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace afxqt {
namespace {

struct IconData {
  std::vector<QImage> images;
};

std::map<const AFX_ICONRES*, std::unique_ptr<IconData>>& Icons() {
  static std::map<const AFX_ICONRES*, std::unique_ptr<IconData>> icons;
  return icons;
}

const IconData* DataOf(HICON hIcon) {
  for (const auto& entry : Icons()) {
    if (reinterpret_cast<HICON>(entry.second.get()) == hIcon) return entry.second.get();
  }
  return nullptr;
}

// Pixels are 0xAARRGGBB words; an image whose alpha is zero throughout was
// meant to be opaque (colour depth without a mask), so it is shown opaque.
QImage ToImage(const AFX_ICONIMAGE& img) {
  QImage image(img.width, img.height, QImage::Format_ARGB32);
  bool anyAlpha = false;
  // The whole image is scanned before any pixel is written, because one non-zero alpha means that
  // every pixel keeps its own. Otherwise 0x00102030 is stored as 0xFF102030.
  for (int i = 0; i < img.width * img.height; ++i) anyAlpha |= (img.pixels[i] >> 24) != 0;
  for (int y = 0; y < img.height; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < img.width; ++x) {
      const std::uint32_t px = img.pixels[y * img.width + x];
      line[x] = anyAlpha ? px : (px | 0xFF000000u);
    }
  }
  return image;
}

}  // namespace

HICON IconHandleFor(const AFX_ICONRES* res) {
  if (res == nullptr || res->imageCount <= 0) return nullptr;
  // The first request creates an empty slot under the resource's address; later ones find it
  // filled and return the same handle. If no image is usable, the handle still counts as an icon,
  // but IconPixmap returns a null pixmap for it.
  std::unique_ptr<IconData>& slot = Icons()[res];
  if (!slot) {
    slot = std::make_unique<IconData>();
    for (int i = 0; i < res->imageCount; ++i) {
      const AFX_ICONIMAGE& img = res->images[i];
      if (img.width > 0 && img.height > 0 && img.pixels) slot->images.push_back(ToImage(img));
    }
  }
  return reinterpret_cast<HICON>(slot.get());
}

bool IsIcon(HICON hIcon) { return DataOf(hIcon) != nullptr; }

QIcon ToQIcon(HICON hIcon) {
  QIcon icon;
  if (const IconData* data = DataOf(hIcon)) {
    for (const QImage& image : data->images) icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QPixmap IconPixmap(HICON hIcon, int size) {
  const IconData* data = DataOf(hIcon);
  if (data == nullptr || data->images.empty()) return QPixmap();
  const QImage* best = &data->images.front();
  for (const QImage& image : data->images) {
    // Only widths are compared, and a tie keeps the earlier image: for size 32, widths 16 and 48
    // both differ by 16, so the first listed wins.
    if (std::abs(image.width() - size) < std::abs(best->width() - size)) best = &image;
  }
  QImage scaled = best->width() == size && best->height() == size
                      ? *best
                      : best->scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return QPixmap::fromImage(scaled);
}

}  // namespace afxqt
