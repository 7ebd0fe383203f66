/*
 * Holds the flash as one byte array and turns a device address into an offset by subtracting
 * kBase. Erasing, writing and the erased test check no range themselves, so callers must first ask
 * IsSectorStart or Contains.
 */
#include "sim/flash_model.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "sim/file_util.h"

namespace sim {

FlashModel::FlashModel() : bytes_(kSize, kErased) {}

bool FlashModel::Load(const std::string& path, std::string* error) {
  Bytes content;
  if (!ReadWholeFile(path, kSize, &content, error)) return false;
  // A shorter file overlays only the beginning; the bytes behind it keep their value.
  std::copy(content.begin(), content.end(), bytes_.begin());
  return true;
}

bool FlashModel::Save(const std::string& path, std::string* error) const {
  return WriteFileAtomically(path, bytes_, error);
}

bool FlashModel::IsSectorStart(std::uint32_t address) {
  return Contains(address, kSectorBytes) && (address - kBase) % kSectorBytes == 0;
}

bool FlashModel::Contains(std::uint32_t address, std::uint32_t n) {
  // Compares n with the room left, since address + n could wrap. At 0x15FFF0 the room is 0x10, so
  // n = 0x11 fails.
  return address >= kBase && address - kBase <= kSize && n <= kSize - (address - kBase);
}

void FlashModel::EraseSector(std::uint32_t address) {
  std::fill_n(bytes_.begin() + (address - kBase), kSectorBytes, kErased);
}

bool FlashModel::IsErased(std::uint32_t address, std::uint32_t n) const {
  const auto first = bytes_.begin() + (address - kBase);
  return std::all_of(first, first + n, [](std::uint8_t b) { return b == kErased; });
}

void FlashModel::Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t n) {
  std::memcpy(bytes_.data() + (address - kBase), data, n);
}

}  // namespace sim
