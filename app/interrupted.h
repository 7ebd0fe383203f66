// Signals (SIGINT, SIGTERM, SIGHUP) during an exchange, headless or in the
// window: the exchange ends at its next safe point with nothing more sent,
// the port closed, no temporary file left and the history recorded.
#pragma once

#include <string>

class CTransferDlg;

// Ends the exchange in progress, if any, for the signal signo: closes the
// port with what it still queues dropped, removes the temporary files,
// sets the result to interrupted and appends the history record. Returns
// where the exchange stood (UTF-8), e.g. "interrupted by SIGINT during the
// code download, with 40960 of 81920 bytes sent".
std::string EndInterruptedExchange(CTransferDlg* dlg, int signo);

// "SIGINT", "SIGTERM", "SIGHUP", or "a signal" for another.
const char* InterruptSignalName(int signo);

// The window's handling: a signal ends a running exchange as above, then
// closes the window as Exit does (the settings are stored) and ends the
// program with 128 + the signal's number. A signal while the window waits
// for the operator closes it the same way.
void InstallWindowInterrupts(CTransferDlg& dlg);
