// The command line: `zorvan` alone opens the window; `zorvan --start` runs one
// exchange without a window (the same dialog under Qt's offscreen platform,
// Start pressed once, stored settings read but never written), printing the
// transcript as it grows and progress on standard error; `--history` prints
// the history of exchanges; `--help` explains all of it.
#pragma once

// Exit statuses of a command-line run.
constexpr int kExitSuccess = 0;     // the transfer ended in its success line
constexpr int kExitFailure = 1;     // any other outcome of the exchange
constexpr int kExitUsage = 2;       // bad command line
constexpr int kExitPort = 3;        // the port could not be opened or set up, or went away
constexpr int kExitNoAnswer = 4;    // the handheld did not answer the probe
constexpr int kExitUnreadable = 5;  // --file image or its map unreadable, --line-log unwritable
// A signal (SIGINT, SIGTERM, SIGHUP) ends the run with 128 + its number.

struct ExchangeResult;

// The exit status of a run whose exchange came to result: 0 succeeded, 1
// failed, 3 the port could not be used or its device went away, 4 no
// answer, 128 + the signal's number when interrupted.
int ExitStatusFor(const ExchangeResult& result);

// Handles the command line when it asks for more than the window. Returns
// false when the program should open its window as usual; otherwise true,
// with the process exit status in *exitCode.
bool HandleCommandLine(int argc, char** argv, int* exitCode);
