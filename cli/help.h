// The help text of `zorvan --help`: the usage, the list of --start's
// options (made from the option table, command_line.h) and how the runs,
// the stations, the history, the ports and the language behave.
#pragma once

#include <string>

// The whole help (UTF-8) in the run's language, ending in a line end.
std::string HelpText();

// Bad usage: the complaint and a line that points to --help on standard
// error, in the run's language; returns the usage exit status.
int Usage(const std::string& complaint);
