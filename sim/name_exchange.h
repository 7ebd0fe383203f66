// The handheld's half of the file name exchange that both data procedures
// begin with: "nl\r" is answered with the name length as two decimal
// characters, "n\r" with the name bytes and their block check.
#pragma once

#include "sim/bytes.h"

namespace sim {

Bytes NameLengthAnswer(const Bytes& name);
Bytes NameAnswer(const Bytes& name);

// A decimal number as exactly `digits` characters with leading zeros.
Bytes DecimalText(unsigned long value, int digits);

// bytes followed by their block check.
Bytes WithCheck(const Bytes& bytes);

// True when unit (payload followed by its two check bytes) is intact.
bool CheckVerifies(const std::uint8_t* unit, std::size_t size_with_check);

}  // namespace sim
