// The handheld's flash as the code download sees it: 17 sectors of 64 KiB
// from address 0x50000, enough for the largest image packet. Erasing sets a
// sector to 0xFF; a block may be written only where every byte is 0xFF.
#pragma once

#include <cstdint>
#include <string>

#include "sim/bytes.h"

namespace sim {

class FlashModel {
 public:
  static constexpr std::uint32_t kBase = 0x50000;
  static constexpr std::uint32_t kSectorBytes = 0x10000;
  static constexpr std::uint32_t kSectorCount = 17;
  static constexpr std::uint32_t kSize = kSectorBytes * kSectorCount;
  static constexpr std::uint8_t kErased = 0xFF;

  FlashModel();

  // Loads the initial contents from a file of at most kSize bytes; the rest
  // stays erased. False and a reason when the file cannot be read or is too
  // long.
  bool Load(const std::string& path, std::string* error);
  // Writes the whole model to path (via a temporary file and a rename).
  bool Save(const std::string& path, std::string* error) const;

  // True when address is the start of a sector.
  static bool IsSectorStart(std::uint32_t address);
  // True when [address, address + n) lies inside the flash.
  static bool Contains(std::uint32_t address, std::uint32_t n);

  // Erases the sector that starts at address (IsSectorStart must hold).
  void EraseSector(std::uint32_t address);
  // True when every byte of [address, address + n) is erased.
  bool IsErased(std::uint32_t address, std::uint32_t n) const;
  // Copies n bytes to address (Contains must hold).
  void Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t n);

  // The byte at address (Contains(address, 1) must hold), and all bytes.
  std::uint8_t At(std::uint32_t address) const { return bytes_[address - kBase]; }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace sim
