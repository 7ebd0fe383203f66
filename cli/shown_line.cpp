#include "cli/shown_line.h"

#include <cstdarg>

#include "platform/cstring.h"
#include "platform/language.h"

void PrintShown(std::FILE* out, const std::string& text) {
  const std::string shown = ShownText(text);
  std::fwrite(shown.data(), 1, shown.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

void PrintNamed(std::FILE* out, const std::string& text) {
  std::fprintf(out, "zorvan: %s\n", ShownText(text).c_str());
  std::fflush(out);
}

void PrintShownf(std::FILE* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  PrintShown(out, text.GetString());
}
