#include "line_trace.h"

#include <time.h>

#include <utility>

LineTrace* g_lineTrace = nullptr;

std::int64_t LineTraceNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

LineTrace::LineTrace() { g_lineTrace = this; }

LineTrace::~LineTrace() {
  if (g_lineTrace == this) g_lineTrace = nullptr;
}

void LineTrace::Add(LineEvent::Kind kind, std::int64_t ns, DWORD size, const void* bytes,
                    DWORD count) {
  if (kind == LineEvent::kRead && count == 0 && !m_events.empty()) {
    LineEvent& last = m_events.back();
    if (last.kind == LineEvent::kRead && last.size == size && last.bytes.empty()) {
      ++last.calls;
      return;
    }
  }
  LineEvent event{kind, ns, size, {}};
  if (count > 0) event.bytes.assign(static_cast<const char*>(bytes), count);
  m_events.push_back(std::move(event));
}
