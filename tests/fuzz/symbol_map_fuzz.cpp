// A symbol map file as the code download reads it: the whole file in a
// buffer of exactly its length (so that a read past it is caught), searched
// for the entry address; the packet built around a small image with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "transfer/code_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > static_cast<std::size_t>(codeimage::kMaxImageBytes)) return 0;
  std::unique_ptr<unsigned char[]> map(new unsigned char[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(map.get(), bytes, size);
  const auto length = static_cast<std::int32_t>(size);
  if (codeimage::BlockBufferBytes(length) < length) __builtin_trap();
  std::uint32_t entry = 0;
  if (!codeimage::FindEntryAddress(map.get(), length, &entry)) return 0;
  // The packet of a 3-byte image with that entry, and its one code block.
  constexpr std::int32_t n = 3;
  std::unique_ptr<unsigned char[]> packet(new unsigned char[codeimage::PacketAreaBytes(n)]());
  codeimage::StoreLengthField(packet.get(), n);
  codeimage::SealImage(packet.get(), n);
  codeimage::SealHeader(packet.get(), entry);
  std::unique_ptr<unsigned char[]> block(
      new unsigned char[codeimage::kBlockBytes + codeimage::kBlockCheckBytes]);
  codeimage::FillCodeBlock(packet.get(), n, 0, block.get());
  return 0;
}
