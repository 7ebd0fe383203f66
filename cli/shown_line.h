// The command's own lines as the run shows them: each goes through the
// catalogue of the run's language (platform/language.h) where it is
// printed, whole, so that a reason composed into it (a port's, a record's,
// where an exchange stood) is shown by its own entries too.
#pragma once

#include <cstdio>
#include <string>

// text (UTF-8, one line or more) as shown, and a line end, on out; flushed.
void PrintShown(std::FILE* out, const std::string& text);

// "zorvan: " and text (a reason of another room, UTF-8) as shown, and a
// line end, on out; flushed.
void PrintNamed(std::FILE* out, const std::string& text);

// The same as PrintShown for a line made by a printf format and its
// arguments.
void PrintShownf(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
