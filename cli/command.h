// The command line's front end: what `zorvan` does when its options ask
// for more than the window or the board (command_line.h): the help, the
// version, the list of ports, the data folder, the check of this PC
// (doctor.h), the history, one exchange (run.h), several stations
// (stations.h) or every cradle's (cradle_follow.h), or bad usage.
#pragma once

#include "cli/command_line.h"

// Does what line asks; returns the process's exit status
// (exchange/exit_status.h). Nothing it does writes the settings.
int RunCommand(int argc, char** argv, const CommandLine& line);
