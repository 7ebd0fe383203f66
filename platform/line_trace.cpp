/*
 * Collects serial and sleep calls as events, either keeping them in memory or, given a sink,
 * printing them as text. Constructing a trace publishes it through g_lineTrace, where callers find
 * it. With a sink, Add holds back the newest event, since a later empty read may still fold into
 * it; the next other call, Flush or the destructor prints it.
 */
#include "line_trace.h"

#include <cstring>
#include <utility>

namespace {

constexpr std::int64_t kNsPerUs = 1000;

}  // namespace

LineTrace* g_lineTrace = nullptr;

LineTrace::LineTrace() { g_lineTrace = this; }

LineTrace::LineTrace(std::FILE* sink) : m_sink(sink), m_originNs(PauseMarkNow()) {
  g_lineTrace = this;
}

LineTrace::~LineTrace() {
  // A trace made later may have taken the pointer over; that one must stay published.
  if (g_lineTrace == this) g_lineTrace = nullptr;
  Flush();
}

void LineTrace::Flush() {
  if (m_sink == nullptr) return;
  WriteHeld();
  std::fflush(m_sink);
}

void LineTrace::WriteHeld() {
  for (const LineEvent& e : m_events) Write(e);
  m_events.clear();
}

void LineTrace::Write(const LineEvent& e) const {
  // Division cuts to whole microseconds: 2500999 ns after the origin prints as 2500.
  const long long us = (e.ns - m_originNs) / kNsPerUs;
  switch (e.kind) {
    case LineEvent::kWrite:
    case LineEvent::kRead:
      if (!e.bytes.empty()) {
        std::fprintf(m_sink, "%lld %c", us, e.kind == LineEvent::kWrite ? '>' : '<');
        for (const char c : e.bytes) std::fprintf(m_sink, " %02x", static_cast<unsigned char>(c));
        std::fputc('\n', m_sink);
      } else if (e.kind == LineEvent::kRead) {
        std::fprintf(m_sink, "%lld # %llu read%s of %lu: nothing\n", us,
                     static_cast<unsigned long long>(e.calls), e.calls == 1 ? "" : "s",
                     static_cast<unsigned long>(e.size));
      }
      break;
    case LineEvent::kPurge:
      std::fprintf(m_sink, "%lld # purge%s%s%s%s\n", us, e.size & PURGE_TXABORT ? " tx-abort" : "",
                   e.size & PURGE_RXABORT ? " rx-abort" : "", e.size & PURGE_TXCLEAR ? " tx-clear" : "",
                   e.size & PURGE_RXCLEAR ? " rx-clear" : "");
      break;
    case LineEvent::kPause:
      std::fprintf(m_sink, "%lld # pause %lu ms\n", us, static_cast<unsigned long>(e.size));
      break;
    case LineEvent::kLost:
      std::fprintf(m_sink, "%lld # the device went away (%s)\n", us,
                   std::strerror(static_cast<int>(e.size)));
      break;
  }
}

void LineTrace::Add(LineEvent::Kind kind, std::int64_t ns, DWORD size, const void* bytes,
                    DWORD count) {
  // Three empty reads of 64 bytes in a row become one event with calls at 3 and the first one's
  // time.
  if (kind == LineEvent::kRead && count == 0 && !m_events.empty()) {
    LineEvent& last = m_events.back();
    if (last.kind == LineEvent::kRead && last.size == size && last.bytes.empty()) {
      ++last.calls;
      return;
    }
  }
  // Writing before the push leaves a streaming trace with at most one held event.
  if (m_sink != nullptr) WriteHeld();
  LineEvent event{kind, ns, size, {}};
  if (count > 0) event.bytes.assign(static_cast<const char*>(bytes), count);
  m_events.push_back(std::move(event));
}
