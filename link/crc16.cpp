#include "crc16.h"

namespace {

// Entry i is i * 0x1021 (no carries arise below 16), high byte first.
const unsigned char kNibbleTable[32] = {
    0x00, 0x00, 0x10, 0x21, 0x20, 0x42, 0x30, 0x63, 0x40, 0x84, 0x50, 0xA5, 0x60, 0xC6, 0x70, 0xE7,
    0x81, 0x08, 0x91, 0x29, 0xA1, 0x4A, 0xB1, 0x6B, 0xC1, 0x8C, 0xD1, 0xAD, 0xE1, 0xCE, 0xF1, 0xEF,
};

// The register of the augmented form, fed one nibble at a time.
struct Register {
  unsigned char hi = 0;
  unsigned char lo = 0;

  void FeedNibble(unsigned nibble) {
    const unsigned top = hi >> 4;
    hi = static_cast<unsigned char>((hi << 4) | (lo >> 4));
    lo = static_cast<unsigned char>((lo << 4) | (nibble & 0x0F));
    hi ^= kNibbleTable[2 * top];
    lo ^= kNibbleTable[2 * top + 1];
  }

  void FeedByte(unsigned char b) {
    FeedNibble(b >> 4);
    FeedNibble(b & 0x0F);
  }
};

}  // namespace

void Crc16Append(unsigned char* data, std::int32_t n) {
  data[n] = 0;
  data[n + 1] = 0;
  Register reg;
  // The message followed by the two zero bytes just written.
  for (std::int32_t i = 0; i < n + 2; ++i) reg.FeedByte(data[i]);
  data[n] = reg.hi;
  data[n + 1] = reg.lo;
}

void Crc16Compute(const unsigned char* data, std::int32_t n, unsigned char* out) {
  Register reg;
  for (std::int32_t i = 0; i < n; ++i) reg.FeedByte(data[i]);
  reg.FeedByte(0);
  reg.FeedByte(0);
  out[0] = reg.hi;
  out[1] = reg.lo;
}
