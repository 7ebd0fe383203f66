// The simulator's log of the line (--log FILE). One line per event:
//
//   <us> < <hex bytes>   bytes received from the PC by one read
//   <us> > <hex bytes>   bytes written to the PC by one write
//   <us> # <text>        an event (exchange begins, outcome, notes)
//
// <us> is decimal microseconds of the monotonic clock since the simulator
// started; hex bytes are two lower-case digits each, separated by blanks.
// The PC writes each 16-byte piece with one call and the simulator reads as
// soon as bytes arrive, so the gaps between '<' lines show the PC's pacing.
// Lines are flushed as they are written, so a test may read the log while
// the simulator runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bytes.h"

namespace sim {

class ByteLog {
 public:
  ByteLog() = default;
  ~ByteLog();
  ByteLog(const ByteLog&) = delete;
  ByteLog& operator=(const ByteLog&) = delete;

  // Starts writing to path (truncated). Without a successful Open the log
  // methods do nothing.
  bool Open(const std::string& path);

  void Received(std::int64_t us, const std::uint8_t* data, std::size_t n);
  void Sent(std::int64_t us, const std::uint8_t* data, std::size_t n);
  void Event(std::int64_t us, const std::string& text);

 private:
  void Line(std::int64_t us, char kind, const std::string& rest);
  std::FILE* file_ = nullptr;
};

// One parsed log line.
struct LogEntry {
  std::int64_t us = 0;
  char kind = '#';   // '<' received, '>' sent, '#' event
  Bytes bytes;       // for '<' and '>'
  std::string text;  // for '#'
};

// Parses one line; false when it is not a log line.
bool ParseLogLine(std::string_view line, LogEntry* entry);

// Parses a whole log, skipping lines that do not parse (e.g. a last line
// that is still being written).
std::vector<LogEntry> ParseLog(std::string_view text);

}  // namespace sim
