// The history of exchanges: a plain text file with one line per exchange,
// $XDG_STATE_HOME/zorvan/history.log (~/.local/state/zorvan/history.log when
// the variable is unset or not absolute).
//
// Promises:
// - HistoryAppend writes the whole line with one write(2) on a descriptor
//   opened with O_APPEND, so lines of two programs never interleave, and
//   nothing is left buffered in the process.
// - The file never grows without bound: once it holds kHistoryRotateBytes
//   or more, the next append first renames it to history.log.1 (replacing
//   an older one), so the history takes at most about twice that.
// - Failures return false with a reason; nothing is thrown and nothing is
//   retried. Writing the history is never a reason to stop a transfer.
#pragma once

#include <cstddef>
#include <string>

// Size at which the history file is rotated, in bytes.
constexpr std::size_t kHistoryRotateBytes = 1u << 20;

// The history file's path.
std::string HistoryLogPath();

// Appends line and a newline, making the folder when it is missing. False
// with *error ("path: reason") when the line could not be written.
bool HistoryAppend(const std::string& line, std::string* error);

// The whole history, the rotated older part first; empty when nothing has
// been recorded. False with *error when a file exists but cannot be read.
bool HistoryRead(std::string* text, std::string* error);
