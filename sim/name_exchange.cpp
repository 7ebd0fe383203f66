#include "sim/name_exchange.h"

#include <cstdio>

#include "link/crc16.h"

namespace sim {

namespace {

constexpr int kNameLengthDigits = 2;
// Room for a decimal text and its terminating zero.
constexpr std::size_t kDecimalBufferBytes = 24;

}  // namespace

Bytes NameLengthAnswer(const Bytes& name) { return DecimalText(name.size(), kNameLengthDigits); }

Bytes NameAnswer(const Bytes& name) { return WithCheck(name); }

Bytes DecimalText(unsigned long value, int digits) {
  char text[kDecimalBufferBytes];
  std::snprintf(text, sizeof text, "%0*lu", digits, value);
  return ToBytes(text);
}

Bytes WithCheck(const Bytes& bytes) {
  Bytes out = bytes;
  out.resize(bytes.size() + 2);
  Crc16Compute(bytes.data(), static_cast<std::int32_t>(bytes.size()), out.data() + bytes.size());
  return out;
}

bool CheckVerifies(const std::uint8_t* unit, std::size_t size_with_check) {
  // Verification convention of the block check: append over the unit with
  // its check; the two bytes stored behind it are zero exactly when intact.
  Bytes area(unit, unit + size_with_check);
  area.resize(size_with_check + 2);
  Crc16Append(area.data(), static_cast<std::int32_t>(size_with_check));
  return area[size_with_check] == 0 && area[size_with_check + 1] == 0;
}

}  // namespace sim
