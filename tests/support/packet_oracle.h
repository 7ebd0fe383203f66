// The code download worked out independently of the program, for tests and
// benchmarks to hold its line and the handheld's flash against: the image
// packet, its blocks and the bytes the PC sends for an image. Only the block
// check is shared with the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

constexpr std::size_t kCodeBlockBytes = 16384;  // bytes of a code block
constexpr std::size_t kSectorBytes = 65536;     // bytes of a flash sector
constexpr std::uint32_t kFlashBase = 0x50000;   // where the first block goes

// The four bytes of v, most significant first.
std::string BigEndian32(std::uint32_t v);

// The two block-check bytes of bytes.
std::string Check(const std::string& bytes);

// The framed image: length, entry, header check, zeros, image, image check,
// zeros.
std::string ImagePacket(const std::string& image, std::uint32_t entry);

// Flash sectors erased and blocks written for an image of n bytes.
std::size_t SectorCount(std::size_t n);
std::size_t BlockCount(std::size_t n);

// The packet padded with 0xFF to whole blocks: what the flash must hold.
std::string PaddedPacket(const std::string& image, std::uint32_t entry);

// What the PC puts on the line for an image, one segment per step: the
// probe, each erase command, the prompt request, per block its
// announcement, its data with check and its write command, and the
// finishing bytes.
std::vector<std::string> WireSegments(const std::string& image, std::uint32_t entry);

}  // namespace oracle
