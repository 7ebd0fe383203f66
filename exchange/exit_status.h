// The exit statuses of a run of the program without its window: one
// exchange, several stations, or a command that prints and exits. A
// station's end event carries its status, so a parent reads it from there.
#pragma once

struct ExchangeResult;

// Exit statuses of a command-line run.
constexpr int kExitSuccess = 0;     // the transfer ended in its success line
constexpr int kExitFailure = 1;     // any other outcome of the exchange
constexpr int kExitUsage = 2;       // bad command line
constexpr int kExitPort = 3;        // the port could not be opened or set up, or went away
constexpr int kExitNoAnswer = 4;    // the handheld did not answer the probe
constexpr int kExitUnreadable = 5;  // --file image or its map unreadable, --line-log unwritable,
                                    // or the image is no longer the one chosen
// A signal (SIGINT, SIGTERM, SIGHUP) ends the run with 128 + its number.

// The exit status of a run whose exchange came to result: 0 succeeded, 1
// failed (5 when the image had changed since it was chosen), 3 the port
// could not be used or its device went away, 4 no answer, 128 + the
// signal's number when interrupted.
int ExitStatusFor(const ExchangeResult& result);
