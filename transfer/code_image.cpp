/*
 * Lays out the image packet in a caller's buffer, finds the entry address in the symbol map and
 * cuts the finished packet into code blocks. The length field goes in first, because SealHeader's
 * check covers it together with the entry address, and both seals must be done before
 * FillCodeBlock copies packet bytes out. Apart from the test rule that AllocateArea consults,
 * nothing is kept between calls.
 */
#include "transfer/code_image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "link/crc16.h"
#include "platform/cstring.h"

namespace codeimage {

namespace {

// The entry line: kEntrySymbol as a global text symbol.
constexpr char kEntryMarker[] = " T _start";
static_assert(std::string_view(kEntryMarker).substr(3) == kEntrySymbol,
              "the marker names the entry symbol");
// Leaves out the terminating zero, which the map text does not have after the symbol.
constexpr std::int32_t kEntryMarkerBytes = sizeof(kEntryMarker) - 1;  // 9
constexpr std::int32_t kAddressDigits = 8;
constexpr std::uint32_t kSectorStride = 0x10000;
constexpr std::uint32_t kBlockStride = 0x4000;

AreaRefusal g_refusal = nullptr;

void StoreBigEndian32(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return (a + b - 1) / b; }

}  // namespace

std::int32_t PacketAreaBytes(std::int32_t n) { return n + kPacketAreaExtraBytes; }
std::int32_t PacketBytes(std::int32_t n) { return n + kPacketFrameBytes; }

void StoreLengthField(unsigned char* packet, std::int32_t n) {
  StoreBigEndian32(packet, static_cast<std::uint32_t>(n) + 4);
}

void SealImage(unsigned char* packet, std::int32_t n) {
  Crc16Append(packet + kImageOffset, n);
  packet[kImageOffset + n + 2] = 0x00;
  packet[kImageOffset + n + 3] = 0x00;
}

void SealHeader(unsigned char* packet, std::uint32_t entry) {
  StoreBigEndian32(packet + 4, entry);
  Crc16Append(packet, 8);
  packet[10] = 0x00;
  packet[11] = 0x00;
}

// A match with a non-digit among the eight bytes before it is skipped and the search goes on;
// *entry is written only on success. Maps shorter than 17 bytes never enter the loop.
bool FindEntryAddress(const unsigned char* map, std::int32_t L, std::uint32_t* entry) {
  for (std::int32_t p = kAddressDigits; p + kEntryMarkerBytes <= L; ++p) {
    if (std::memcmp(map + p, kEntryMarker, kEntryMarkerBytes) != 0) continue;
    std::uint32_t value = 0;
    bool allDigits = true;
    for (std::int32_t i = p - kAddressDigits; i < p && allDigits; ++i) {
      const int digit = HexDigitValue(map[i]);
      allDigits = digit >= 0;
      // For a non-digit this mixes in a negative value, harmless because allDigits then discards
      // the result.
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    if (allDigits) {
      *entry = value;
      return true;
    }
  }
  return false;
}

std::int32_t BlockBufferBytes(std::int32_t L) { return std::max(kMinBlockBufferBytes, L); }

// Counts the area, not the packet: n = 65517 gives 65537 bytes and two sectors, though its
// 65533-byte packet fills only four blocks.
std::int32_t SectorCount(std::int32_t n) { return CeilDiv(PacketAreaBytes(n), kSectorBytes); }
std::int32_t BlockCount(std::int32_t n) { return CeilDiv(PacketBytes(n), kBlockBytes); }

std::uint32_t SectorAddress(std::int32_t k) {
  return kFlashBase + static_cast<std::uint32_t>(k) * kSectorStride;
}
std::uint32_t BlockAddress(std::int32_t k) {
  return kFlashBase + static_cast<std::uint32_t>(k) * kBlockStride;
}

void FillCodeBlock(const unsigned char* packet, std::int32_t n, std::int32_t k,
                   unsigned char* block) {
  const std::int32_t start = k * kBlockBytes;
  const std::int32_t count = std::min(kBlockBytes, PacketBytes(n) - start);
  // The padding must precede the copy, which then overwrites its front. For n = 140000 the packet
  // has 140016 bytes, so block 8 takes the last 8944 and keeps 7440 fill bytes.
  if (k == BlockCount(n) - 1) std::memset(block, kBlockFill, kBlockBytes);
  std::memcpy(block, packet + start, static_cast<std::size_t>(count));
  Crc16Append(block, kBlockBytes);
}

unsigned char* AllocateArea(std::size_t bytes) {
  if (g_refusal != nullptr && g_refusal(bytes)) return nullptr;
  return new (std::nothrow) unsigned char[bytes];
}

void ReleaseArea(unsigned char* area) { delete[] area; }

void SetAreaRefusalForTest(AreaRefusal rule) { g_refusal = rule; }

}  // namespace codeimage
