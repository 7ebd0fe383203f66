/*
 * Converts between raw bytes, text and hexadecimal digits, and reads big-endian numbers. The
 * functions keep no state.
 */
#include "sim/bytes.h"

namespace sim {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string ToHex(const std::uint8_t* data, std::size_t n, bool compact) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Three characters per byte is an upper bound: two digits and a blank.
  out.reserve(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && !compact) out += ' ';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0F];
  }
  return out;
}

std::string ToHex(const Bytes& bytes, bool compact) {
  return ToHex(bytes.data(), bytes.size(), compact);
}

bool ParseHex(std::string_view text, Bytes* out) {
  Bytes parsed;
  int high = -1;
  for (char c : text) {
    // Blanks count only between whole bytes. "0d 23" and "0d23" give the same two bytes, while "0
    // d" fails because HexValue rejects the blank. Empty text succeeds with no bytes.
    if (c == ' ' && high < 0) continue;
    const int v = HexValue(c);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      parsed.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  if (high >= 0) return false;
  *out = std::move(parsed);
  return true;
}

std::uint32_t ReadBigEndian32(const std::uint8_t* data) {
  // Each byte is widened before its shift, as a promoted int could overflow at 24 bits.
  return static_cast<std::uint32_t>(data[0]) << 24 | static_cast<std::uint32_t>(data[1]) << 16 |
         static_cast<std::uint32_t>(data[2]) << 8 | data[3];
}

}  // namespace sim
