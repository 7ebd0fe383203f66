// Device contexts: an HDC names a painter on a window while that window's
// WM_PAINT is handled. Outside of it a CPaintDC still gets a handle, but
// drawing through it does nothing (Qt paints only inside paint events).
#pragma once

#include "platform/afxwin.h"

class QPainter;
class QWidget;

namespace afxqt {

// The painter behind a live HDC, or nullptr.
QPainter* PainterOf(HDC hDC);

// Fills the window's client area with its background colour.
void EraseBackground(HDC hDC, QWidget* w);

}  // namespace afxqt
