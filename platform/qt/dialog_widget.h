// The top-level widget of a dialog built from a template: keeps the controls
// in template (tab) order, the control that has the dialog's focus, the
// modal loop, the icons and the system menu, and turns Qt's paint, close and
// context-menu events into the platform's messages.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/qt/system_menu.h"

class QEventLoop;
class QMenu;
class QPainter;

namespace afxqt {

class DialogWidget : public QWidget {
 public:
  DialogWidget(const AFX_DLGTEMPLATE& tmpl, QWidget* owner);

  const AFX_DLGTEMPLATE& Template() const { return m_tmpl; }

  // The control that w is or belongs to (an inner part such as a combo's
  // edit field maps to the combo), or nullptr.
  QWidget* ControlOf(QWidget* w) const;
  // The first control with this id in template order, or nullptr.
  QWidget* ControlById(int id) const;
  // The system menu, made with the platform's entries on first use.
  CMenu* SystemMenu(bool revert);

  std::vector<QWidget*> controls;  // template order
  QPointer<QWidget> focus;         // the control holding the dialog's focus
  QEventLoop* loop = nullptr;      // while DoModal runs its modal loop
  bool inDoModal = false;
  bool ended = false;           // EndDialog or DestroyWindow has run
  QPainter* painter = nullptr;  // while WM_PAINT is being handled
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  QPointer<QMenu> openMenu;  // the system menu while it is shown

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  const AFX_DLGTEMPLATE& m_tmpl;
  MenuData m_sysMenuData;
  CMenu m_sysMenu;
  bool m_sysMenuMade = false;
};

// The dialog window that w is part of, or nullptr.
DialogWidget* DialogOf(QWidget* w);

// Sends WM_COMMAND with a control's notification to its dialog.
void NotifyParent(QWidget* control, int code);

}  // namespace afxqt
