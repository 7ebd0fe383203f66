#include "platform/qt/message_queue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <deque>
#include <functional>
#include <limits>
#include <map>

#include "platform/interrupt.h"
#include "platform/qt/application.h"
#include "platform/qt/window_registry.h"

namespace afxqt {
namespace {

// Message number of a posted callback; wParam carries its ticket.
constexpr UINT kCallbackMessage = 0xBF01u;

constexpr qint64 kNsPerMs = 1'000'000;

struct Posted {
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::function<void()> callback;
};

std::deque<Posted> g_queue;
// Callbacks removed by PeekMessageA and not yet dispatched, by ticket.
std::map<WPARAM, std::function<void()>> g_taken;
WPARAM g_nextTicket = 1;
bool g_pass = false;
bool g_armed = false;
QElapsedTimer g_sinceLastPass;  // PeekMessageA's last pass over Qt's events

QEvent::Type WakeType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void Deliver(Posted& p) {
  if (p.callback) {
    p.callback();
  } else if (WidgetOf(p.hWnd) != nullptr) {
    CWnd::FromHandle(p.hWnd)->SendMessage(p.message, p.wParam, p.lParam);
  }
}

void Arm();

// Receives one wake-up per queued message and handles the message in turn.
class Waker : public QObject {
 public:
  using QObject::QObject;
  bool event(QEvent* e) override {
    if (e->type() != WakeType()) return QObject::event(e);
    g_armed = false;
    if (g_pass || g_queue.empty()) return true;  // PeekMessageA takes them
    Posted p = std::move(g_queue.front());
    g_queue.pop_front();
    Arm();  // before handling, so that a modal loop inside it sees the rest
    Deliver(p);
    return true;
  }
};

QPointer<Waker> g_waker;

void Arm() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || g_queue.empty()) return;
  if (!g_waker) {
    g_waker = new Waker(app);
    g_armed = false;  // a wake-up for an earlier application is gone with it
  }
  if (g_armed) return;
  g_armed = true;
  QCoreApplication::postEvent(g_waker, new QEvent(WakeType()));
}

// Counts the events Qt delivers during one pass.
class DeliveryCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (receiver != g_waker.data() || e->type() != WakeType()) ++count;
    return false;
  }
};

bool Matches(const Posted& p, HWND hWnd, UINT minMsg, UINT maxMsg) {
  if (hWnd != nullptr && p.hWnd != hWnd) return false;
  if (minMsg == 0 && maxMsg == 0) return true;
  return p.message >= minMsg && p.message <= maxMsg;
}

BOOL TakeQueued(LPMSG lpMsg, HWND hWnd, UINT minMsg, UINT maxMsg, UINT remove) {
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    if (!Matches(*it, hWnd, minMsg, maxMsg)) continue;
    *lpMsg = MSG{it->hWnd, it->message, it->wParam, it->lParam, 0, {0, 0}};
    if (remove & PM_REMOVE) {
      if (it->callback) {
        const WPARAM ticket = g_nextTicket++;
        g_taken[ticket] = std::move(it->callback);
        lpMsg->wParam = ticket;
      }
      g_queue.erase(it);
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void PostLayerMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_queue.push_back(Posted{hWnd, message, wParam, lParam, nullptr});
  Arm();
}

bool InPumpPass() { return g_pass; }

std::int64_t QtPassIntervalMs() {
  return WindowsUnseen() ? kUnseenQtPassIntervalMs : kQtPassIntervalMs;
}

std::int64_t NsSinceQtPass() {
  return g_sinceLastPass.isValid() ? g_sinceLastPass.nsecsElapsed()
                                   : std::numeric_limits<std::int64_t>::max();
}

ModalLoopScope::ModalLoopScope() : m_savedPass(g_pass) {
  g_pass = false;
  Arm();
}

ModalLoopScope::~ModalLoopScope() { g_pass = m_savedPass; }

}  // namespace afxqt

using namespace afxqt;

void AfxPostCallback(std::function<void()> fn) {
  if (!fn) return;
  g_queue.push_back(Posted{nullptr, kCallbackMessage, 0, 0, std::move(fn)});
  Arm();
}

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (lpMsg == nullptr) return FALSE;
  InterruptCheck();
  if (TakeQueued(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg)) return TRUE;
  QCoreApplication* app = QCoreApplication::instance();
  const bool anyMessage = hWnd == nullptr && wMsgFilterMin == 0 && wMsgFilterMax == 0;
  if (app == nullptr || !anyMessage) return FALSE;

  // Gathering Qt's events at most once per interval means a repaint of the
  // counter is paid once per interval rather than once per byte; input still
  // gets through within the interval.
  if (NsSinceQtPass() < QtPassIntervalMs() * kNsPerMs) return FALSE;
  g_sinceLastPass.start();

  DeliveryCounter counter;
  app->installEventFilter(&counter);
  const bool savedPass = g_pass;
  g_pass = true;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  g_pass = savedPass;
  app->removeEventFilter(&counter);

  const BOOL taken = TakeQueued(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
  Arm();
  if (taken) return TRUE;
  if (counter.count == 0) return FALSE;
  *lpMsg = MSG{nullptr, WM_NULL, 0, 0, 0, {0, 0}};
  return TRUE;
}

BOOL TranslateMessage(const MSG*) {
  // Qt produces the characters of key presses itself.
  return FALSE;
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
  if (lpMsg == nullptr || lpMsg->message == WM_NULL) return 0;
  if (lpMsg->message == kCallbackMessage && lpMsg->hwnd == nullptr) {
    auto it = g_taken.find(lpMsg->wParam);
    if (it == g_taken.end()) return 0;
    std::function<void()> fn = std::move(it->second);
    g_taken.erase(it);
    fn();
    return 0;
  }
  if (WidgetOf(lpMsg->hwnd) == nullptr) return 0;
  return CWnd::FromHandle(lpMsg->hwnd)->SendMessage(lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
