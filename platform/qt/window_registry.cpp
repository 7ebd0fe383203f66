#include "platform/qt/window_registry.h"

#include <QWidget>
#include <unordered_map>
#include <utility>
#include <vector>

namespace afxqt {
namespace {

std::unordered_map<QWidget*, WindowInfo>& Table() {
  static std::unordered_map<QWidget*, WindowInfo> table;
  return table;
}

// The last two windows looked up, the most recent first: a procedure sets
// a dialog's counter at every piece (the dialog, then the control, each a
// few times), and a hash lookup at every wake-up costs cache misses. An
// entry leaves when its window does; the table's elements never move.
struct Recent {
  QWidget* w = nullptr;
  WindowInfo* info = nullptr;
};
Recent g_recent[2];

WindowInfo* Find(QWidget* w) {
  if (w != nullptr && g_recent[0].w == w) return g_recent[0].info;
  if (w != nullptr && g_recent[1].w == w) {
    std::swap(g_recent[0], g_recent[1]);
    return g_recent[0].info;
  }
  auto it = Table().find(w);
  if (it == Table().end()) return nullptr;
  g_recent[1] = g_recent[0];
  g_recent[0] = Recent{w, &it->second};
  return &it->second;
}

// Temporaries of windows that went away. A caller may still hold one from
// GetDlgItem; it stays a valid (detached) object until the next window goes.
std::vector<std::unique_ptr<CWnd>>& Retired() {
  static std::vector<std::unique_ptr<CWnd>> retired;
  return retired;
}

void Forget(QWidget* w) {
  for (Recent& r : g_recent) {
    if (r.w == w) r = Recent();
  }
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
  return Find(w) ? w : nullptr;
}

WindowInfo* InfoOf(HWND hWnd) { return Find(reinterpret_cast<QWidget*>(hWnd)); }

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
