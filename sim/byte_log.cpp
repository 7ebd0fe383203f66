/*
 * Writes the traffic and events of a run to a text file, one stamped line each, and turns such
 * text back into entries. The three public writers do nothing without an open file and otherwise
 * share Line for the format. ParseLog cuts text at newlines and hands each piece to ParseLogLine,
 * which accepts that same format.
 */
#include "sim/byte_log.h"

#include <cinttypes>
#include <cstdlib>

namespace sim {

ByteLog::~ByteLog() {
  if (file_) std::fclose(file_);
}

bool ByteLog::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void ByteLog::Received(std::int64_t us, const std::uint8_t* data, std::size_t n) {
  if (file_) Line(us, '<', ToHex(data, n));
}

void ByteLog::Sent(std::int64_t us, const std::uint8_t* data, std::size_t n) {
  if (file_) Line(us, '>', ToHex(data, n));
}

void ByteLog::Event(std::int64_t us, const std::string& text) {
  if (file_) Line(us, '#', text);
}

// Callers have checked that file_ is open. The text in rest must be a single line, since ParseLog
// splits at every newline.
void ByteLog::Line(std::int64_t us, char kind, const std::string& rest) {
  std::fprintf(file_, "%" PRId64 " %c %s\n", us, kind, rest.c_str());
  std::fflush(file_);
}

bool ParseLogLine(std::string_view line, LogEntry* entry) {
  const std::size_t blank = line.find(' ');
  // The stamp needs at least one digit and the blank must be followed by a kind character.
  if (blank == 0 || blank == std::string_view::npos || line.size() < blank + 2) return false;
  const std::string_view stamp = line.substr(0, blank);
  if (stamp.find_first_not_of("0123456789") != std::string_view::npos) return false;
  LogEntry parsed;
  parsed.us = std::strtoll(std::string(stamp).c_str(), nullptr, 10);
  parsed.kind = line[blank + 1];
  // In "12 < 0d 23" the blank is at 2, the kind at 3 and the rest starts at 5. A line such as "5
  // #" has an empty rest and still parses.
  const std::string_view rest =
      line.size() > blank + 3 ? line.substr(blank + 3) : std::string_view();
  if (line.size() > blank + 2 && line[blank + 2] != ' ') return false;
  switch (parsed.kind) {
    case '<':
    case '>':
      if (!ParseHex(rest, &parsed.bytes)) return false;
      break;
    case '#':
      parsed.text = std::string(rest);
      break;
    default:
      return false;
  }
  *entry = std::move(parsed);
  return true;
}

std::vector<LogEntry> ParseLog(std::string_view text) {
  std::vector<LogEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A last line without its newline may be half written.
    if (end == std::string_view::npos) break;
    LogEntry entry;
    if (ParseLogLine(text.substr(0, end), &entry)) entries.push_back(std::move(entry));
    text.remove_prefix(end + 1);
  }
  return entries;
}

}  // namespace sim
