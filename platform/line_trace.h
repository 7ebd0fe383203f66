// A record of how the program uses the serial line, for tests of its pacing:
// every WriteFile, ReadFile and PurgeComm on a port and every Sleep, in the
// order of the calls, each with the CLOCK_MONOTONIC time it happened.
//
//   LineTrace trace;                 // records while it lives (one at a time)
//   ... run an exchange ...
//   for (const LineEvent& e : trace.events()) ...
//
// A write is stamped when its call begins handing its bytes to the driver
// (serial.h, LastWriteMark), a read, purge or pause when its call begins: the
// gap from a write to a later call is the time the handheld had between
// them, without what the kernel does after taking the bytes. A run of reads
// that return nothing, asking the same count, with no other call between
// them, is one entry whose calls field counts them and whose time is the
// first one's: a poll of a million reads stays small.
// Calls refused for a bad handle or argument, and reads that fail, are not
// recorded.
// With no trace alive, the serial and sleep calls pay one test of a null
// pointer.
//
// A trace made with a file streams instead (the headless --line-log): each
// entry is written once it can no longer grow, one line each, in the form of
// the simulated handheld's log seen from the PC's side:
//
//   <us> > <hex bytes>   a write, stamped as above
//   <us> < <hex bytes>   a read that returned bytes
//   <us> # <text>        a pause, a purge, a run of reads that found nothing,
//                        or the device going away
//
// <us> is decimal microseconds since the trace began, cut to whole ones: a
// gap read from two stamps is never shorter than the true one cut to whole
// microseconds, so a 2 ms pause that was kept never reads below 2000. Hex
// bytes are two lower-case digits each, separated by blanks. Such a trace
// keeps only the entry it may still fold into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sleep.h"
#include "wintypes.h"

struct LineEvent {
  enum Kind { kWrite, kRead, kPurge, kPause, kLost };
  Kind kind;
  std::int64_t ns;  // CLOCK_MONOTONIC, nanoseconds
  // Write: bytes asked to write; read: bytes asked for; purge: its flags;
  // pause: milliseconds asked for; lost: the errno that told it.
  DWORD size;
  std::string bytes;        // write: the bytes written; read: the bytes returned
  std::uint64_t calls = 1;  // read: calls in this run of empty reads
};

class LineTrace {
 public:
  LineTrace();
  // Streams to sink, which stays the caller's to close after the trace.
  explicit LineTrace(std::FILE* sink);
  ~LineTrace();
  LineTrace(const LineTrace&) = delete;
  LineTrace& operator=(const LineTrace&) = delete;

  const std::vector<LineEvent>& events() const { return m_events; }

  // Called by the serial and sleep layers: a call made at ns, with count
  // bytes at bytes for writes and reads (none otherwise).
  void Add(LineEvent::Kind kind, std::int64_t ns, DWORD size, const void* bytes, DWORD count);

  // A streaming trace writes what it holds and flushes its file; an
  // interrupted run calls it before it ends.
  void Flush();

 private:
  void Write(const LineEvent& e) const;
  // Writes the entries held so far to the sink and forgets them.
  void WriteHeld();

  std::vector<LineEvent> m_events;
  std::FILE* m_sink = nullptr;
  std::int64_t m_originNs = 0;
};

// The trace being recorded, or null.
extern LineTrace* g_lineTrace;

// Adds a call made now (on the pause clock, sleep.h, which write marks use
// too) to the trace being recorded, if any.
inline void TraceLine(LineEvent::Kind kind, DWORD size, const void* bytes = nullptr,
                      DWORD count = 0) {
  if (g_lineTrace) g_lineTrace->Add(kind, PauseMarkNow(), size, bytes, count);
}
