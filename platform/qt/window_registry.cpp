/*
 * Maps widget addresses to their window data, so a handle is checked by lookup before anything
 * behind it is touched. Entries leave through Forget, either from UnregisterTree or from the
 * widget's destroyed signal, whichever comes first.
 */
#include "platform/qt/window_registry.h"

#include <QWidget>
#include <unordered_map>
#include <vector>

namespace afxqt {
namespace {

std::unordered_map<QWidget*, WindowInfo>& Table() {
  static std::unordered_map<QWidget*, WindowInfo> table;
  return table;
}

// Temporaries of windows that went away. A caller may still hold one from
// GetDlgItem; it stays a valid (detached) object until the next window goes.
std::vector<std::unique_ptr<CWnd>>& Retired() {
  static std::vector<std::unique_ptr<CWnd>> retired;
  return retired;
}

// Uses w only as a key, since by the destroyed signal its QWidget part is already gone. A second
// call for the same widget finds no entry and returns.
void Forget(QWidget* w) {
  auto it = Table().find(w);
  if (it == Table().end()) return;
  if (it->second.permanent) AfxWindowAccess::SetHandle(it->second.permanent, nullptr);
  if (it->second.temporary) {
    AfxWindowAccess::SetHandle(it->second.temporary.get(), nullptr);
    Retired().push_back(std::move(it->second.temporary));
  }
  Table().erase(it);
}

}  // namespace

QWidget* WidgetOf(HWND hWnd) {
  auto* w = reinterpret_cast<QWidget*>(hWnd);
  return Table().count(w) ? w : nullptr;
}

// The pointer survives later insertions, as map elements do not move, but not the entry's removal.
WindowInfo* InfoOf(HWND hWnd) {
  auto it = Table().find(reinterpret_cast<QWidget*>(hWnd));
  return it == Table().end() ? nullptr : &it->second;
}

void RegisterWindow(QWidget* w, WindowKind kind, int id, DWORD style, DWORD exStyle) {
  WindowInfo& info = Table()[w];
  info.kind = kind;
  info.id = id;
  info.style = style;
  info.exStyle = exStyle;
  QObject::connect(w, &QObject::destroyed, [w]() { Forget(w); });
}

void UnregisterTree(QWidget* w) {
  // Cleared first, so temporaries retired below outlive this call.
  Retired().clear();
  const QList<QWidget*> children = w->findChildren<QWidget*>();
  for (QWidget* child : children) Forget(child);
  Forget(w);
}

}  // namespace afxqt
