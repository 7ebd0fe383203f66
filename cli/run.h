// One exchange without a window (zorvan --start with one --port at most):
// the same dialog under Qt's offscreen platform, Start pressed once (or,
// serving, again after each exchange: serve.h), stored settings read but
// never written, shown by the console (console.h). A signal ends it at the
// next safe point, with the transcript so far and where it stood
// (exchange_run.h).
#pragma once

#include <optional>

#include "cli/command_line.h"
#include "cli/preflight.h"

// Runs it with the image the command line chose (checked already; nullopt
// without --file); returns the exit status (exchange/exit_status.h).
int RunExchange(int argc, char** argv, const CommandLine& line,
                const std::optional<ChosenImage>& image);
