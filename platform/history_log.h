// The old history of exchanges: a plain text file with one line per
// exchange, $XDG_STATE_HOME/zorvan/history.log
// (~/.local/state/zorvan/history.log when the variable is unset or not
// absolute), moved to history.log.1 at 1 MiB by the program's earlier
// versions. Nothing writes it any more: the run database (records/) takes
// its lines in once, when it is made, and leaves the files as they are.
#pragma once

#include <string>

// The history file's path.
std::string HistoryLogPath();

// The whole history, the rotated older part first; empty when nothing has
// been recorded. False with *error ("path: reason") when a file exists but
// cannot be read.
bool HistoryRead(std::string* text, std::string* error);
