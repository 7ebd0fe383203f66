// How wide a text (UTF-8) stands on a terminal, for the tables and the
// progress lines that line texts up in columns: a wide character (Chinese,
// a full-width form) takes two columns, every other character one.
#pragma once

#include <string>

size_t TextColumns(const std::string& utf8);

// text cut to at most columns wide, never inside a character.
std::string CutToColumns(const std::string& utf8, size_t columns);

// text followed by blanks up to columns wide; as it is when it is that wide
// or wider.
std::string PaddedToColumns(const std::string& utf8, size_t columns);
