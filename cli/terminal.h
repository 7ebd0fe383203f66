// Standard error as a terminal, as the progress lines redrawn in place need
// it (one run's line, console.h; the stations' block of lines,
// stations_view.h): whether a stream is a terminal, the rule that keeps a
// line from wrapping, and the control sequences that move the cursor and
// erase (ECMA-48, which every terminal emulator in use reads).
#pragma once

#include <cstddef>
#include <string>

// True when fd is a terminal.
bool IsTerminal(int fd);

// text cut to one column less than the width of the terminal on fd (wide
// characters taking two, none cut in half): a line as wide as the terminal
// would wrap, and the next redraw would start on its
// wrapped part. As it is when fd is no terminal or tells no width.
std::string FitLine(std::string text, int fd);

extern const char kLineStart[];   // to the start of the cursor's line
extern const char kEraseToEnd[];  // erase from the cursor to the end of its line
extern const char kClearLine[];   // to the start of the cursor's line and erase it
extern const char kEraseDown[];   // to the start of the cursor's line, erase it and all below
// Moves the cursor up that many lines; "" for none.
std::string CursorUp(size_t lines);
