// Signals (SIGINT, SIGTERM, SIGHUP) during an exchange, headless or in the
// window: the exchange ends at its next safe point with nothing more sent,
// the port closed, no temporary file left and the history recorded.
#pragma once

#include <string>

#include "platform/cstring.h"

class CTransferDlg;

// Ends the exchange in progress, if any, for the signal signo (or
// kInterruptStop, the window's Stop, interrupt.h): closes the
// port with what it still queues dropped, removes the temporary files,
// sets the result to interrupted (with ReloadHintText under it) and
// appends the history record. Returns
// where the exchange stood (UTF-8), e.g. "interrupted by SIGINT during the
// code download, with 40960 of 81920 bytes sent".
std::string EndInterruptedExchange(CTransferDlg* dlg, int signo);

// "SIGINT", "SIGTERM", "SIGHUP", or "a signal" for another.
const char* InterruptSignalName(int signo);

// The window's handling: a signal ends a running exchange as above, then
// closes the window as Exit does (the settings are stored) and ends the
// program with 128 + the signal's number. A signal while the window waits
// for the operator closes it the same way. Stop (and Escape or the close
// box during an exchange) ends the running exchange the same way at its
// next safe point, and the window stays: the Start handler then adds the
// stop line (EndStoppedExchange) to the transcript.
void InstallWindowInterrupts(CTransferDlg& dlg);

struct ProgressState;
// The transcript's line for an exchange the operator stopped, saying where
// it stood (GBK, with its line end).
CString StoppedLine(const ProgressState& state);
// For the Start handler, once a stopped exchange's procedure has returned:
// the stop line and the line under it (ReloadHint), from the count as the
// exchange ended (the ending steps may still count bytes that the line had
// delivered before the stop), with the result's text told from the same
// count.
CString EndStoppedExchange();

// The line under the stop line (deviceLost false) or under the line of a
// device that went away (true): what the ended exchange left on the
// handheld, that it must be loaded again, and how. mode is the probe's
// mode character (any other for an exchange that had not begun). GBK, with
// its line end.
CString ReloadHint(char mode, bool deviceLost);
// The same as a result keeps it: UTF-8, without its line end.
std::string ReloadHintText(char mode, bool deviceLost);
