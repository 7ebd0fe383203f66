// The command line: `zorvan` alone opens the window; `zorvan --start` runs one
// exchange without a window (the same dialog under Qt's offscreen platform,
// Start pressed once, stored settings read but never written); `--help`
// explains both.
#pragma once

// Handles the command line when it asks for more than the window. Returns
// false when the program should open its window as usual; otherwise true,
// with the process exit status in *exitCode: 0 only for a transfer that ended
// in its success line, 1 for any other outcome, 2 for bad usage.
bool HandleCommandLine(int argc, char** argv, int* exitCode);
