// Byte strings as they travel on the line, and their hexadecimal spelling
// (used by the command line, the log and the tests).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text, unchanged.
Bytes ToBytes(std::string_view text);

// Two lower-case hexadecimal digits per byte, separated by single blanks
// ("0d 23"), or without blanks when compact is true ("0d23").
std::string ToHex(const std::uint8_t* data, std::size_t n, bool compact = false);
std::string ToHex(const Bytes& bytes, bool compact = false);

// Parses pairs of hexadecimal digits, blanks between bytes allowed. Returns
// false (and leaves out untouched) on an odd digit count or a foreign
// character.
bool ParseHex(std::string_view text, Bytes* out);

// The big-endian 32-bit number at data[0..3].
std::uint32_t ReadBigEndian32(const std::uint8_t* data);

}  // namespace sim
