// The code image as it goes to the handheld's flash: the image packet that
// frames a raw image with its length, entry address and block checks; the
// entry address search in the image's symbol map; and the 16 KiB code blocks
// the packet is cut into. Pure functions over caller-owned areas, so that
// the download procedure and its tests share one definition of the layout.
//
// Image packet, all numbers big-endian, n the image length:
//   0  length field n + 4 | 4 entry address | 8 header check | 10 two zeros
//   12 image (n bytes)    | 12 + n image check | 14 + n two zeros
// It is n + 16 bytes long and lives in an area of n + 20 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codeimage {

constexpr std::int32_t kMaxImageBytes = 1048576;    // largest image accepted
constexpr std::int32_t kImageOffset = 12;           // image bytes start here in the packet
constexpr std::int32_t kPacketFrameBytes = 16;      // packet length minus image length
constexpr std::int32_t kPacketAreaExtraBytes = 20;  // packet area minus image length
constexpr std::int32_t kBlockBytes = 16384;         // content of one code block
constexpr std::int32_t kBlockCheckBytes = 2;
constexpr std::int32_t kMinBlockBufferBytes = 16400;  // code block buffer never smaller
constexpr std::int32_t kSectorBytes = 65536;          // one erasable flash sector
constexpr std::uint32_t kFlashBase = 0x50000;         // address of sector 0 and block 0
constexpr unsigned char kBlockFill = 0xFF;            // erased flash; pads the last block

// Bytes of the packet's area for an image of n bytes (n + 20).
std::int32_t PacketAreaBytes(std::int32_t n);
// Bytes of the packet itself (n + 16).
std::int32_t PacketBytes(std::int32_t n);

// Writes the length field (n + 4) into bytes 0..3.
void StoreLengthField(unsigned char* packet, std::int32_t n);
// Writes the image check of the n bytes at offset 12 behind them, then the
// two zero bytes that end the packet. The image must already be in place.
void SealImage(unsigned char* packet, std::int32_t n);
// Writes the entry address into bytes 4..7, the header check of bytes 0..7
// into 8..9 and zeros into 10..11. The length field must already be in place.
void SealHeader(unsigned char* packet, std::uint32_t entry);

// The symbol whose line gives the entry address.
constexpr char kEntrySymbol[] = "_start";

// Searches a symbol map of L bytes for the first " T _start" at a position
// p >= 8 with p + 8 < L that is preceded by exactly 8 hexadecimal digits
// (either case; bytes of 0x80 and above are never digits). On a match stores
// the 8 digits' value in *entry and returns true; returns false when no
// position qualifies.
bool FindEntryAddress(const unsigned char* map, std::int32_t L, std::uint32_t* entry);

// Bytes of the code block buffer for a symbol map of L bytes: max(16400, L).
std::int32_t BlockBufferBytes(std::int32_t L);

// Flash sectors to erase for an image of n bytes: (n + 20) / 65536 rounded up.
std::int32_t SectorCount(std::int32_t n);
// Code blocks for an image of n bytes: (n + 16) / 16384 rounded up.
std::int32_t BlockCount(std::int32_t n);
// Flash addresses of sector k and of code block k.
std::uint32_t SectorAddress(std::int32_t k);
std::uint32_t BlockAddress(std::int32_t k);

// Fills block (at least 16386 bytes) with code block k of the packet of an
// image of n bytes, followed by its block check over all 16384 bytes. The
// last block is padded with 0xFF behind the packet's remaining bytes.
void FillCodeBlock(const unsigned char* packet, std::int32_t n, std::int32_t k,
                   unsigned char* block);

// The two heap areas of a download. AllocateArea returns nullptr when memory
// is exhausted (no exception); ReleaseArea accepts nullptr.
unsigned char* AllocateArea(std::size_t bytes);
void ReleaseArea(unsigned char* area);

// Test hook: while a rule is set, AllocateArea returns nullptr for every size
// the rule refuses, so that the out-of-memory paths can be exercised.
using AreaRefusal = bool (*)(std::size_t bytes);
void SetAreaRefusalForTest(AreaRefusal rule);

}  // namespace codeimage
