#include "platform/qt/pause_paint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/qt/controls.h"
#include "platform/qt/message_queue.h"
#include "platform/sleep.h"

namespace afxqt {
namespace {

// The window is painted at least this often during pauses, in ns: as often
// as the pump passes over Qt's events.
constexpr std::int64_t kPaintIntervalNs = kQtPassIntervalMs * 1'000'000;
// What a repaint is taken to cost before one has been measured, in ns.
constexpr std::int64_t kFirstCostGuessNs = 5'000'000;
// A repaint starts only when the pause has kCostFactor times its cost left
// plus this margin, in ns, so that the pause still ends on time.
constexpr std::int64_t kCostFactor = 3;
constexpr std::int64_t kPaintMarginNs = 1'000'000;

// How many of the latest repaints' costs the estimate looks at.
constexpr int kCostSamples = 4;

QElapsedTimer g_sinceLastPaint;
// The latest repaints' costs, in ns; the smallest is the estimate, so that a
// few repaints slowed by a busy machine do not stop the painting in the
// shorter pauses.
std::int64_t g_costNs[kCostSamples] = {kFirstCostGuessNs, kFirstCostGuessNs, kFirstCostGuessNs,
                                       kFirstCostGuessNs};
int g_nextCost = 0;
bool g_painting = false;

std::int64_t CostEstimateNs() {
  return *std::min_element(std::begin(g_costNs), std::end(g_costNs));
}

// Time since the window was last painted here or by a pass of the pump.
std::int64_t NsSinceServed() {
  if (!g_sinceLastPaint.isValid()) return NsSinceQtPass();
  return std::min<std::int64_t>(g_sinceLastPaint.nsecsElapsed(), NsSinceQtPass());
}

void RepaintWindows() {
  FlushPendingTexts();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    const QWindow* window = top->windowHandle();
    if (!top->isVisible() || top->isMinimized() || window == nullptr || !window->isExposed()) {
      continue;
    }
    if (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) continue;
    top->repaint();
  }
}

// The idle hook: repaints when the window is due and the pause has room.
std::int64_t PaintDuringPause(std::int64_t budgetNs) {
  if (g_painting || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return 0;
  const std::int64_t since = NsSinceServed();
  if (since < kPaintIntervalNs) return kPaintIntervalNs - since;
  if (budgetNs < kCostFactor * CostEstimateNs() + kPaintMarginNs) return 0;

  QElapsedTimer cost;
  cost.start();
  g_painting = true;
  RepaintWindows();
  g_painting = false;
  g_costNs[g_nextCost] = cost.nsecsElapsed();
  g_nextCost = (g_nextCost + 1) % kCostSamples;
  g_sinceLastPaint.start();
  return kPaintIntervalNs;
}

}  // namespace

void InstallPausePainter() { SetSleepIdleHook(&PaintDuringPause); }

}  // namespace afxqt
