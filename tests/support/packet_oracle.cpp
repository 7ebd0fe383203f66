/*
 * Works out the expected download bytes for an image from the inside out: the framed packet first,
 * then the packet filled to whole blocks, then those blocks set between the commands in sending
 * order. Nothing is kept between calls, and the sector and block counts follow from the image size
 * alone.
 */
#include "tests/support/packet_oracle.h"

#include <cstdio>

#include "link/crc16.h"

namespace oracle {

namespace {

// Bytes the packet adds before the image's blocks are counted, and before
// its sectors are (the erase covers the packet and a little more).
constexpr std::size_t kBlockOverheadBytes = 16;
constexpr std::size_t kSectorOverheadBytes = 20;
const char kFinish[] = "\x03l\rq\r";

std::string Hex(const char* format, std::size_t address) {
  // A letter, eight hex digits, a carriage return and the terminator take 11 of these 16 bytes.
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(address));
  return text;
}

}  // namespace

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string Check(const std::string& bytes) {
  unsigned char check[2];
  Crc16Compute(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<std::int32_t>(bytes.size()), check);
  // The length is given because a check byte may be zero, which would end a C string early.
  return std::string(reinterpret_cast<const char*>(check), 2);
}

std::string ImagePacket(const std::string& image, std::uint32_t entry) {
  const std::string head =
      BigEndian32(static_cast<std::uint32_t>(image.size() + 4)) + BigEndian32(entry);
  return head + Check(head) + std::string(2, '\0') + image + Check(image) + std::string(2, '\0');
}

std::size_t SectorCount(std::size_t n) {
  // Rounds up: 65516 image bytes still fit one sector, 65517 need two.
  return (n + kSectorOverheadBytes + kSectorBytes - 1) / kSectorBytes;
}

std::size_t BlockCount(std::size_t n) {
  return (n + kBlockOverheadBytes + kCodeBlockBytes - 1) / kCodeBlockBytes;
}

std::string PaddedPacket(const std::string& image, std::uint32_t entry) {
  std::string packet = ImagePacket(image, entry);
  // The packet is exactly 16 bytes longer than the image, the same overhead BlockCount adds, so
  // this never cuts it: 16368 image bytes fill one block with no padding, 16369 take two.
  packet.resize(BlockCount(image.size()) * kCodeBlockBytes, '\xFF');
  return packet;
}

std::vector<std::string> WireSegments(const std::string& image, std::uint32_t entry) {
  std::vector<std::string> segments = {"\r"};
  for (std::size_t k = 0; k < SectorCount(image.size()); ++k) {
    segments.push_back(Hex("e%x\r", kFlashBase + k * kSectorBytes));
  }
  segments.push_back("p\r");
  const std::string padded = PaddedPacket(image, entry);
  for (std::size_t k = 0; k < BlockCount(image.size()); ++k) {
    const std::string block = padded.substr(k * kCodeBlockBytes, kCodeBlockBytes);
    segments.push_back("b\r");
    segments.push_back(block + Check(block));
    segments.push_back(Hex("w%x\r", kFlashBase + k * kCodeBlockBytes));
  }
  segments.push_back(kFinish);
  return segments;
}

}  // namespace oracle
