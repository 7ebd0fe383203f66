// The image packet, the entry address search and the cutting of the packet
// into code blocks, checked against an independent bit-by-bit block check.
#include "transfer/code_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Bitwise CRC-16 (polynomial 0x1021, initial value 0, no reflection), kept
// apart from the table-driven one under test.
std::uint16_t ReferenceCheck(const unsigned char* data, std::size_t n) {
  // Starting from zero makes the check of no bytes 0, which is what the empty image test relies on
  // for its image check field.
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // Bit 15 is looked at before the shift pushes it out, and the cast back to 16 bits drops
      // what the shift carried above. With crc 0x8000 the shifted value is 0x0000 and the result
      // 0x1021; with 0x4000 it is plainly 0x8000.
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

// Each byte is widened to unsigned before its shift: a first byte such as 0xDE, promoted to int
// and shifted by 24, would run into the sign bit.
std::uint32_t BigEndian32(const unsigned char* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) |
         std::uint32_t{at[3]};
}

std::uint16_t BigEndian16(const unsigned char* at) {
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

// The seed is fixed, so a given length gives the same bytes on each run and a shorter image is a
// prefix of a longer one. Bytes come from bits 16 to 23 because the low bits of such a generator
// repeat after short periods. n must not be negative; 0 gives an empty image.
Bytes PatternImage(std::int32_t n) {
  Bytes image(static_cast<std::size_t>(n));
  std::uint32_t x = 0x12345678u;
  for (auto& b : image) {
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 16);
  }
  return image;
}

// Builds the packet the way the download procedure does: length field, the
// image in place, image check, then the header once the entry is known.
// The area is pre-filled with junk so that every byte the layout fixes is
// seen to be written.
Bytes BuildPacket(const Bytes& image, std::uint32_t entry) {
  const auto n = static_cast<std::int32_t>(image.size());
  Bytes area(static_cast<std::size_t>(codeimage::PacketAreaBytes(n)), 0xA5);
  codeimage::StoreLengthField(area.data(), n);
  std::copy(image.begin(), image.end(), area.begin() + codeimage::kImageOffset);
  codeimage::SealImage(area.data(), n);
  codeimage::SealHeader(area.data(), entry);
  // The area may be larger than the packet, so the spare tail, still junk, is cut off here. 100
  // image bytes give a packet of 116.
  area.resize(static_cast<std::size_t>(codeimage::PacketBytes(n)));
  return area;
}

// With no image the length field still counts the two check bytes and the two zeros after them,
// hence 4. The 16 bytes are length 4, entry 4, header check 2, zeros 2, image check 2, zeros 2.
TEST(ImagePacket, EmptyImageGivesSixteenBytes) {
  const Bytes packet = BuildPacket({}, 0x3F0C8);
  ASSERT_EQ(packet.size(), 16u);
  EXPECT_EQ(BigEndian32(&packet[0]), 4u);
  EXPECT_EQ(BigEndian32(&packet[4]), 0x3F0C8u);
  EXPECT_EQ(BigEndian16(&packet[8]), ReferenceCheck(packet.data(), 8));
  const Bytes tail(packet.begin() + 10, packet.end());
  EXPECT_EQ(tail, Bytes(6, 0x00)) << "two zeros, image check of nothing, two zeros";
}

TEST(ImagePacket, LayoutAroundAnImage) {
  const Bytes image = PatternImage(1000);
  // Four different entry bytes with the top bit set show up a swapped byte order or a lost high
  // byte, which a small address could hide.
  const Bytes packet = BuildPacket(image, 0xDEADBEEF);
  const std::size_t n = image.size();
  ASSERT_EQ(packet.size(), n + 16);
  EXPECT_EQ(BigEndian32(&packet[0]), n + 4) << "length counts image, check and two zeros";
  const Bytes entry(packet.begin() + 4, packet.begin() + 8);
  EXPECT_EQ(entry, (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  // The header check spans length and entry, bytes 0 to 7, so it can only be computed once both
  // are in place.
  EXPECT_EQ(BigEndian16(&packet[8]), ReferenceCheck(packet.data(), 8));
  EXPECT_EQ(packet[10], 0x00);
  EXPECT_EQ(packet[11], 0x00);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), packet.begin() + 12));
  EXPECT_EQ(BigEndian16(&packet[12 + n]), ReferenceCheck(image.data(), n));
  EXPECT_EQ(packet[14 + n], 0x00);
  EXPECT_EQ(packet[15 + n], 0x00);
}

TEST(ImagePacket, EntryFromLowerCaseMapIsStoredBigEndian) {
  const std::string map = "0003f0c8 T _start\n";
  std::uint32_t entry = 0;
  ASSERT_TRUE(codeimage::FindEntryAddress(reinterpret_cast<const unsigned char*>(map.data()),
                                          static_cast<std::int32_t>(map.size()), &entry));
  const Bytes packet = BuildPacket(PatternImage(5), entry);
  EXPECT_EQ(Bytes(packet.begin() + 4, packet.begin() + 8), (Bytes{0x00, 0x03, 0xF0, 0xC8}));
}

// entry is compared only when found is true; the 0 in the other cases is a filler.
struct MapCase {
  const char* name;
  std::string map;
  bool found;
  std::uint32_t entry;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class EntrySearch : public testing::TestWithParam<MapCase> {};

TEST_P(EntrySearch, FindsTheFirstQualifyingLine) {
  const MapCase& c = GetParam();
  // A start value that no case expects makes a search that returns true without storing an address
  // fail.
  std::uint32_t entry = 0xCCCCCCCC;
  const bool found =
      codeimage::FindEntryAddress(reinterpret_cast<const unsigned char*>(c.map.data()),
                                  static_cast<std::int32_t>(c.map.size()), &entry);
  EXPECT_EQ(found, c.found);
  if (c.found) {
    EXPECT_EQ(entry, c.entry);
  }
}

// The first line has the wrong symbol and the second a lower-case t, so the third must supply the
// address.
const std::string kNmListing =
    "00050000 T _reset\n"
    "00050010 t local_start\n"
    "00051234 T _start\n"
    "00060000 D data\n";

// A line qualifies when eight hex digits stand directly before " T _start", 8 + 9 = 17 bytes at
// least. The marker is matched as a prefix, so "_startup" counts too, and a marker with bad digits
// before it does not end the search.
INSTANTIATE_TEST_SUITE_P(
    Maps, EntrySearch,
    testing::Values(
        MapCase{"typical_listing", kNmListing, true, 0x51234},
        MapCase{"lower_case_digits", "0003f0c8 T _start\n", true, 0x3F0C8},
        MapCase{"upper_case_high_bit_address", "ABCDEF01 T _start\n", true, 0xABCDEF01},
        MapCase{"fewer_than_eight_digits", "   3f0c8 T _start\n", false, 0},
        MapCase{"short_line_then_good_line", "   3f0c8 T _start\n00000100 T _start\n", true, 0x100},
        MapCase{"startup_earlier_wins", "00001000 T _startup\n00002000 T _start\n", true, 0x1000},
        MapCase{"sixteen_digits_take_last_eight", "000000010003f0c8 T _start\n", true, 0x0003F0C8},
        MapCase{"exactly_17_bytes_no_line_end", "0003F0C8 T _start", true, 0x3F0C8},
        MapCase{"16_bytes_too_short", "003F0C8 T _start", false, 0},
        MapCase{"marker_cut_at_end", "0003F0C8 T _star", false, 0},
        MapCase{"empty_map", "", false, 0},
        MapCase{"local_symbol_lower_t", "0003f0c8 t _start\n", false, 0},
        MapCase{"blank_inside_address", "0003 f0c8 T _start\n", false, 0},
        // 0xE1 is 'a' with the high bit set; 0xB3 0xC8 a GBK character.
        MapCase{"high_bit_letter_not_digit", "0003f0c\xE1 T _start\n", false, 0},
        MapCase{"gbk_character_not_digit", "0003f0\xB3\xC8 T _start\n", false, 0},
        MapCase{"marker_before_position_eight", " T _start\n0000abcd T _start\n", true, 0xABCD}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST(EntrySearch, ReadsNothingBeyondTheMap) {
  // The 17-byte map sits at the very end of a heap area, so any read past
  // it is caught by the address sanitizer.
  const std::string text = "0003F0C8 T _start";
  // The copy matters: the string keeps a readable terminating zero after its 17 characters, which
  // would hide a read one byte too far.
  std::vector<unsigned char> area(text.begin(), text.end());
  std::uint32_t entry = 0;
  EXPECT_TRUE(codeimage::FindEntryAddress(area.data(), 17, &entry));
  // One byte further on, only seven digits precede the marker. The range still ends where the heap
  // area ends, so an overrun is caught here as well.
  EXPECT_FALSE(codeimage::FindEntryAddress(area.data() + 1, 16, &entry));
}

// 16400 is a block of 16384 bytes plus 16 bytes of room, of which the block check takes two. A
// longer map sets the size itself, to the byte.
TEST(BlockBuffer, NeverSmallerThanOneBlockWithRoom) {
  EXPECT_EQ(codeimage::BlockBufferBytes(0), 16400);
  EXPECT_EQ(codeimage::BlockBufferBytes(16400), 16400);
  EXPECT_EQ(codeimage::BlockBufferBytes(16401), 16401);
}

// Sectors are 0x10000 apart and blocks 0x4000, four to a sector, so block 64 starts where sector
// 16 does: 0x50000 + 0x100000.
TEST(FlashAddresses, SectorsAndBlocksFromTheBase) {
  EXPECT_EQ(codeimage::SectorAddress(0), 0x50000u);
  EXPECT_EQ(codeimage::SectorAddress(16), 0x150000u);
  EXPECT_EQ(codeimage::BlockAddress(1), 0x54000u);
  EXPECT_EQ(codeimage::BlockAddress(3), 0x5C000u);
  EXPECT_EQ(codeimage::BlockAddress(64), 0x150000u);
}

// The packet is n + 16 bytes, cut into blocks of 16384. For n = 16369 that is 16385 bytes: one
// full block and a second holding 1 byte.
struct SizeCase {
  std::int32_t n;
  std::int32_t sectors;
  std::int32_t blocks;
  std::int32_t lastBlockPacketBytes;  // packet bytes in the last block; the rest is 0xFF
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << "image of " << c.n << " bytes"; }

class CodeBlocks : public testing::TestWithParam<SizeCase> {};

TEST_P(CodeBlocks, CountsAndFill) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(codeimage::SectorCount(c.n), c.sectors);
  ASSERT_EQ(codeimage::BlockCount(c.n), c.blocks);

  const Bytes packet = BuildPacket(PatternImage(c.n), 0x51234);
  // The buffer first held the symbol map; stale bytes must not leak into a block.
  Bytes buffer(codeimage::kMinBlockBufferBytes, 0x5A);
  Bytes flash;
  for (std::int32_t k = 0; k < c.blocks; ++k) {
    codeimage::FillCodeBlock(packet.data(), c.n, k, buffer.data());
    EXPECT_EQ(BigEndian16(&buffer[16384]), ReferenceCheck(buffer.data(), 16384))
        << "block " << k << " check covers all 16384 bytes";
    // Only the block itself goes to the flash picture; the two check bytes behind it are left out,
    // or the blocks would not join up to the packet.
    flash.insert(flash.end(), buffer.begin(), buffer.begin() + 16384);
  }

  const std::size_t packetInLast = static_cast<std::size_t>(c.lastBlockPacketBytes);
  Bytes expected = packet;
  expected.resize(static_cast<std::size_t>(c.blocks) * 16384, 0xFF);
  ASSERT_EQ(flash.size(), expected.size());
  EXPECT_TRUE(flash == expected) << "blocks reassemble to the packet padded with 0xFF";
  // Checks the table's own figure against the packet size: for n = 1048576, 1048592 - 64 * 16384 =
  // 16.
  EXPECT_EQ(packet.size() - static_cast<std::size_t>(c.blocks - 1) * 16384, packetInLast);
}

// 65520 makes a packet of exactly 65536 bytes, four full blocks that fill one sector, and yet two
// sectors are expected.
INSTANTIATE_TEST_SUITE_P(Sizes, CodeBlocks,
                         testing::Values(SizeCase{0, 1, 1, 16}, SizeCase{16368, 1, 1, 16384},
                                         SizeCase{16369, 1, 2, 1}, SizeCase{65520, 2, 4, 16384},
                                         SizeCase{1048576, 17, 65, 16}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return "image_" + std::to_string(info.param.n);
                         });

}  // namespace
