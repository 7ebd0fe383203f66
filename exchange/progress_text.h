// The progress of an exchange in words: the console's progress line and
// summary, the window's progress text, and where an interrupted exchange
// stood. Made from the state alone (progress.h).
#pragma once

#include <string>

#include "exchange/progress.h"

// The progress line as shown in the run's language: phase, a bar when bar
// is true, percent, count of total, rate and time left. Figures that are not
// known yet show as "--".
std::string FormatProgressLine(const ProgressState& state, bool bar);

// The window's progress text (GBK, as the program writes its texts; the
// window shows it in its language): the phase, its percent, the count and
// the time left; "" when no exchange runs.
std::string FormatProgressStatus(const ProgressState& state);

// One line after a counted transfer, as shown in the run's language: bytes
// (and blocks), time, average rate; empty when nothing was counted.
std::string FormatProgressSummary(const ProgressState& state);

// Where the exchange stood, for a run that was interrupted: "during the
// code download, with 40960 of 81920 bytes sent" and the like.
std::string DescribeProgress(const ProgressState& state);

// The same in the program's language (GBK), for the line that tells an
// operator's stop: "代码下载, 已发送 40960/81920 字节" and the like.
std::string StoppedPlace(const ProgressState& state);
