// Conversion between the ANSI code page (GBK, code page 936) and UTF-8, over
// iconv. Used only at the edges: widgets, file system paths and terminal
// output. A character that the target cannot hold becomes '?', as the
// platform's conversion does; invalid input bytes become '?' as well.
#pragma once

#include <string>

std::string GbkToUtf8(const std::string& gbk);
std::string Utf8ToGbk(const std::string& utf8);
