// One exchange without a window (zorvan --start with one --port at most):
// the same dialog under Qt's offscreen platform, Start pressed once (or,
// serving, again after each exchange: serve.h), stored settings read but
// never written, shown by the console (console.h). A signal ends it at the
// next safe point, with the transcript so far and where it stood.
#pragma once

#include "cli/command_line.h"

class CTransferDlg;
class Console;
class EventStream;

// Runs it; returns the exit status (exchange/exit_status.h).
int RunExchange(int argc, char** argv, const CommandLine& line);

// Shows the end of an exchange: the rest of its transcript, the progress
// summary, a device that went away and the end event. Returns the exit
// status the exchange stands for.
int FinishExchange(CTransferDlg& dlg, Console& console, EventStream* events);
