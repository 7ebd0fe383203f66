// The old history's lines (platform/history_log.h) as records, for the run
// database to take in once when it is made. A line is tab-separated: local
// time with its offset ("2026-05-04 09:12:30 +0200", when the exchange
// ended), port, device, procedure, file, bytes moved, seconds, and the
// outcome's wording; "-" stands for an empty field.
#pragma once

#include <string>
#include <vector>

#include "exchange/run_record.h"

// The records of a history's text, oldest first, each with host and user
// as given (the history is this user's on this PC). Its wording stays the
// record's text; it has no run id and no outcome name (old lines carry
// neither), and its file is the image of a code download, else a data
// file. A line that does not read as a record keeps its whole text, at the
// time of the line before it. Empty lines are none.
std::vector<RunRecord> RecordsOfHistory(const std::string& text, const std::string& host,
                                        const std::string& user);
