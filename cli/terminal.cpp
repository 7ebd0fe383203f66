/*
 * Tells whether a descriptor is a terminal, fits a line to its width and supplies the sequences
 * for redrawing in place.
 */
#include "cli/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "exchange/text_columns.h"

const char kLineStart[] = "\r";
const char kEraseToEnd[] = "\033[K";
const char kClearLine[] = "\r\033[K";
const char kEraseDown[] = "\r\033[J";

bool IsTerminal(int fd) { return ::isatty(fd) != 0; }

std::string FitLine(std::string text, int fd) {
  winsize ws = {};
  // A width of 0 is an unknown size, and a width of 1 would leave no column for text.
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) {
    return CutToColumns(text, ws.ws_col - 1u);
  }
  return text;
}

std::string CursorUp(size_t lines) {
  // Zero needs the empty string, since terminals take a parameter of 0 as 1.
  return lines > 0 ? "\033[" + std::to_string(lines) + "A" : std::string();
}
