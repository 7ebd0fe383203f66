// The block check: known check values, both routines agreeing, and the
// verification convention on random data with single-byte corruptions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "link/crc16.h"

namespace {

unsigned Value(const std::vector<unsigned char>& message) {
  unsigned char out[2];
  Crc16Compute(message.data(), static_cast<std::int32_t>(message.size()), out);
  return (out[0] << 8) | out[1];
}

// Takes the message by value because Crc16Append writes the check into the two bytes behind it.
// The 0xAA filler makes an unwritten byte show, even where the expected check is zero.
unsigned AppendedValue(std::vector<unsigned char> message) {
  const size_t n = message.size();
  message.resize(n + 2, 0xAA);
  Crc16Append(message.data(), static_cast<std::int32_t>(n));
  return (message[n] << 8) | message[n + 1];
}

std::vector<unsigned char> Ascending256() {
  std::vector<unsigned char> v(256);
  for (int i = 0; i < 256; ++i) v[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
  return v;
}

struct CheckCase {
  const char* name;
  std::vector<unsigned char> message;
  unsigned expected;
};

TEST(BlockCheck, KnownValuesFromBothRoutines) {
  // These values fit the CRC with polynomial 0x1021, start value 0 and no final inversion, hence
  // zero for the empty and the all-zero message.
  const CheckCase cases[] = {
      {"digits 1 to 9", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x31C3},
      {"single 0x01", {0x01}, 0x1021},
      {"0x01 0x02", {0x01, 0x02}, 0x1373},
      {"five zero bytes", {0, 0, 0, 0, 0}, 0x0000},
      {"ascending 0..255", Ascending256(), 0x7E55},
      {"empty", {}, 0x0000},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Value(c.message), c.expected);
    EXPECT_EQ(AppendedValue(c.message), c.expected);
  }
}

TEST(BlockCheck, AppendStoresHighByteFirstAndLeavesTheMessage) {
  unsigned char area[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x55, 0x55};
  Crc16Append(area, 9);
  EXPECT_EQ(area[9], 0x31);
  EXPECT_EQ(area[10], 0xC3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area), 9), "123456789");
}

TEST(BlockCheck, ComputeReadsNothingBeyondTheMessage) {
  // Bytes after the message must not influence the result.
  std::vector<unsigned char> area = {0x01, 0x02, 0xEE, 0xFF};
  unsigned char out[2];
  Crc16Compute(area.data(), 2, out);
  EXPECT_EQ((out[0] << 8) | out[1], 0x1373u);
}

TEST(BlockCheck, VerificationPassesIntactUnitsAndCatchesEverySingleByteChange) {
  std::mt19937 rng(1234);
  for (int m : {0, 1, 2, 15, 16, 100, 1024}) {
    SCOPED_TRACE(m);
    // Two spare bytes take the payload's check, two more the check over payload and check
    // together.
    std::vector<unsigned char> unit(static_cast<size_t>(m) + 4);
    for (int i = 0; i < m; ++i) unit[static_cast<size_t>(i)] = static_cast<unsigned char>(rng());
    Crc16Append(unit.data(), m);  // payload + its check

    std::vector<unsigned char> check = unit;
    // A check taken over a payload and its own check comes out as zero, which is how an intact
    // unit is recognised.
    Crc16Append(check.data(), m + 2);
    EXPECT_EQ(check[static_cast<size_t>(m) + 2], 0);
    EXPECT_EQ(check[static_cast<size_t>(m) + 3], 0);
    EXPECT_TRUE(std::equal(unit.begin(), unit.begin() + m + 2, check.begin()));

    // Positions m and m + 1 are the check itself, so with m = 0 only check bytes are corrupted.
    for (int pos = 0; pos < m + 2; ++pos) {
      std::vector<unsigned char> bad = unit;
      // The mask lies in 1 to 255, never 0, so the byte really changes.
      bad[static_cast<size_t>(pos)] ^= static_cast<unsigned char>(1 + rng() % 255);
      Crc16Append(bad.data(), m + 2);
      EXPECT_FALSE(bad[static_cast<size_t>(m) + 2] == 0 && bad[static_cast<size_t>(m) + 3] == 0)
          << "corruption at " << pos << " not detected";
    }
  }
}

TEST(BlockCheck, CheckBytesAloneAreIntactOnlyWhenZero) {
  // Steps of 51 and 17 both land on 0 and 255, giving 6 times 16 pairs.
  for (int hi = 0; hi < 256; hi += 51) {
    for (int lo = 0; lo < 256; lo += 17) {
      unsigned char unit[4] = {static_cast<unsigned char>(hi), static_cast<unsigned char>(lo), 9, 9};
      Crc16Append(unit, 2);
      // An empty payload has the check zero, so two zero bytes pass as an intact unit; the 9s are
      // overwritten by the result.
      EXPECT_EQ(unit[2] == 0 && unit[3] == 0, hi == 0 && lo == 0) << hi << "," << lo;
    }
  }
}

}  // namespace
