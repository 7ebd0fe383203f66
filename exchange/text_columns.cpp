#include "exchange/text_columns.h"

namespace {

// The code points that a terminal draws two columns wide: Hangul Jamo, the
// CJK blocks with their symbols and punctuation, Hangul syllables, the CJK
// compatibility ideographs, the full-width forms and the CJK extensions
// beyond the basic plane.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The character at utf8[i]: its length in bytes (a stray byte counts one)
// and the columns it takes.
void NextCharacter(const std::string& utf8, size_t i, size_t* length, size_t* columns) {
  const unsigned char lead = static_cast<unsigned char>(utf8[i]);
  *length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = *length == 1 ? lead : lead & (0x7F >> *length);
  for (size_t k = 1; k < *length && i + k < utf8.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
  }
  *columns = IsWide(c) ? 2 : 1;
}

}  // namespace

size_t TextColumns(const std::string& utf8) {
  size_t columns = 0;
  for (size_t i = 0, length = 0, wide = 0; i < utf8.size(); i += length) {
    NextCharacter(utf8, i, &length, &wide);
    columns += wide;
  }
  return columns;
}

std::string CutToColumns(const std::string& utf8, size_t columns) {
  size_t used = 0;
  for (size_t i = 0, length = 0, wide = 0; i < utf8.size(); i += length) {
    NextCharacter(utf8, i, &length, &wide);
    if (used + wide > columns) return utf8.substr(0, i);
    used += wide;
  }
  return utf8;
}

std::string PaddedToColumns(const std::string& utf8, size_t columns) {
  const size_t wide = TextColumns(utf8);
  return wide >= columns ? utf8 : utf8 + std::string(columns - wide, ' ');
}
