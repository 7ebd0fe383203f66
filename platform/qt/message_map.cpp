// Message routing: WindowProc walks the message map chain from the object's
// own class to CWnd's, calls the first matching entry through its member
// pointer cast back to its signature, and leaves unmatched messages to
// OnCommand (WM_COMMAND) and then to the default handling.
#include <QWindow>
#include <cstring>

#include "platform/qt/controls.h"
#include "platform/qt/dialog_widget.h"
#include "platform/qt/paint_dc.h"
#include "platform/qt/window_registry.h"

using namespace afxqt;

namespace {

// The low four bits of a system command carry no meaning of their own.
constexpr UINT kSysCommandMask = 0xFFF0u;
// The system command that opens the system menu from the keyboard.
constexpr UINT kScKeyMenu = 0xF100u;
// Only the low word of a command id travels in WM_COMMAND.
constexpr UINT kCommandIdMask = 0xFFFFu;

AfxSendTraceHook g_sendTrace;

typedef void (CWnd::*PmsgVwl)(UINT, LPARAM);
typedef HCURSOR (CWnd::*PmsgHv)();

// An entry's member pointer back in the signature its macro stored it from.
template <typename To>
To Handler(AFX_PMSG pfn) {
  static_assert(sizeof(To) == sizeof(AFX_PMSG), "member pointers of one class share a size");
  To to;
  std::memcpy(&to, &pfn, sizeof to);
  return to;
}

LRESULT DefaultSysCommand(CWnd* wnd, DialogWidget* dlg, UINT nID) {
  switch (nID & kSysCommandMask) {
    case SC_CLOSE:
      return wnd->SendMessage(WM_CLOSE);
    case SC_MINIMIZE:
      dlg->showMinimized();
      return 0;
    case SC_MAXIMIZE:
      dlg->showMaximized();
      return 0;
    case SC_RESTORE:
      dlg->showNormal();
      return 0;
    case SC_MOVE:
      if (QWindow* window = dlg->windowHandle()) window->startSystemMove();
      return 0;
    case SC_SIZE:
      if (QWindow* window = dlg->windowHandle()) {
        window->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
      }
      return 0;
    case kScKeyMenu:
      OpenSystemMenu(dlg, dlg->mapToGlobal(QPoint(0, 0)));
      return 0;
    default:
      return 0;
  }
}

}  // namespace

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP* CDialog::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CDialog::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const Current saved = m_current;
  m_current = Current{message, wParam, lParam};
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) {
    if (message != WM_COMMAND || !OnCommand(wParam, lParam)) {
      result = DefWindowProc(message, wParam, lParam);
    }
  }
  m_current = saved;
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != message) continue;
      if (message == WM_COMMAND &&
          ((e->nID & kCommandIdMask) != LOWORD(wParam) || e->nCode != HIWORD(wParam))) {
        continue;
      }
      LRESULT result = 0;
      switch (e->nSig) {
        case AfxSig_vv:
          (this->*e->pfn)();
          break;
        case AfxSig_vwl:
          (this->*Handler<PmsgVwl>(e->pfn))(static_cast<UINT>(wParam), lParam);
          break;
        case AfxSig_hv:
          result = reinterpret_cast<LRESULT>((this->*Handler<PmsgHv>(e->pfn))());
          break;
        default:
          continue;
      }
      if (pResult) *pResult = result;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  QWidget* w = WidgetOf(m_hWnd);
  const WindowInfo* info = InfoOf(m_hWnd);
  if (w == nullptr || info == nullptr) return 0;
  if (info->kind != WindowKind::Dialog) return ControlDefault(w, *info, message, wParam, lParam);
  auto* dlg = static_cast<DialogWidget*>(w);
  switch (message) {
    case WM_SYSCOMMAND:
      return DefaultSysCommand(this, dlg, static_cast<UINT>(wParam));
    case WM_CLOSE:
      // A dialog's Close is its Cancel.
      return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->ControlById(IDCANCEL)));
    case WM_ICONERASEBKGND:
      EraseBackground(reinterpret_cast<HDC>(wParam), dlg);
      return TRUE;
    case WM_SETTEXT:
    case WM_GETTEXT:
      return ControlDefault(w, *info, message, wParam, lParam);
    default:
      return 0;  // painting, destruction and the drag icon need nothing more
  }
}

LRESULT CWnd::Default() {
  return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (WidgetOf(m_hWnd) == nullptr) return 0;
  if (g_sendTrace) g_sendTrace(m_hWnd, message, wParam, lParam);
  return WindowProc(message, wParam, lParam);
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandle(hWnd);
  return wnd ? wnd->SendMessage(Msg, wParam, lParam) : 0;
}

void CWnd::OnSysCommand(UINT nID, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, nID, lParam); }
void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
void CWnd::OnDestroy() { DefWindowProc(WM_DESTROY, 0, 0); }
HCURSOR CWnd::OnQueryDragIcon() {
  return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0));
}

void AfxSetSendTraceHook(AfxSendTraceHook hook) { g_sendTrace = std::move(hook); }
