// The block check of every protected unit on the line: CRC-16 with
// polynomial 0x1021, initial value 0, no reflection, no final XOR, two bytes
// high byte first. Computed a nibble at a time with a 16-entry table.
//
// Verifying a received unit: m payload bytes and their 2 check bytes lie at
// the start of an area with 2 more writable bytes behind them; after
// Crc16Append(area, m + 2) the unit is intact exactly when area[m + 2] and
// area[m + 3] are both zero.
#pragma once

#include <cstdint>

// Stores the block check of data[0..n-1] in data[n] (high) and data[n+1]
// (low). data must have room for n + 2 bytes; the first n are not changed.
void Crc16Append(unsigned char* data, std::int32_t n);

// Stores the block check of data[0..n-1] in out[0] (high) and out[1] (low).
void Crc16Compute(const unsigned char* data, std::int32_t n, unsigned char* out);
