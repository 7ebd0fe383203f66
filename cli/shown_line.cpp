#include "cli/shown_line.h"

#include <cstdarg>
#include <vector>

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
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  PrintShown(out, text.data());
}
