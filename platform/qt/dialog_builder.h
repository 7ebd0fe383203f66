// Builds a dialog's widgets from its template. Dialog units become pixels
// from the dialog font's metrics, as the platform does it: the horizontal
// base unit is the average width of the Latin letters, the vertical one the
// font's height; x px = du * base x / 4, y px = du * base y / 8.
#pragma once

#include <QFont>

#include "platform/qt/dialog_widget.h"

class QComboBox;

namespace afxqt {

struct DialogUnits {
  int baseX;
  int baseY;
  int X(int du) const;
  int Y(int du) const;
};

// The template's font ("宋体" where installed, else a CJK font that is).
QFont DialogFont(const AFX_DLGTEMPLATE& tmpl);
DialogUnits UnitsOf(const QFont& font);

// A hidden, fixed-size window with every control of the template as a real
// widget (objectName = decimal id), registered with the layer.
DialogWidget* BuildDialog(const AFX_DLGTEMPLATE& tmpl, QWidget* owner);

// Installs or removes the capitals filter on an editable combo's edit field.
void ApplyComboCase(QComboBox* combo, bool upper);

}  // namespace afxqt
