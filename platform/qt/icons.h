// Icons: an HICON names the images of one icon resource, converted once and
// kept for the life of the process (like the platform's shared icons).
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/afxwin.h"

namespace afxqt {

// The handle of an icon resource (the same handle every time), or nullptr.
HICON IconHandleFor(const AFX_ICONRES* res);
bool IsIcon(HICON hIcon);

// The icon with all its images; an empty icon for an unknown handle.
QIcon ToQIcon(HICON hIcon);
// The image closest to size × size, scaled to it; null for an unknown handle.
QPixmap IconPixmap(HICON hIcon, int size);

}  // namespace afxqt
