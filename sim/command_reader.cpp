/*
 * Matches a growing run of bytes against a caller's table of commands. Push adds a byte and asks
 * FitOf about each candidate until one fits whole; if none does, one partial fit is enough to wait
 * for more. Collected bytes stay until the caller clears them, so a missing Clear would spoil the
 * next command.
 */
#include "sim/command_reader.h"

#include <cctype>

namespace sim {

namespace {

// Eight digits fill 32 bits exactly, so HexLineValue loses none.
constexpr std::size_t kMaxHexDigits = 8;
constexpr std::uint8_t kCr = 0x0D;

enum class Fit { kNo, kPartial, kWhole };

Fit FitOf(const Bytes& b, const Command& c) {
  const std::size_t head = c.head.size();
  const std::size_t common = b.size() < head ? b.size() : head;
  for (std::size_t i = 0; i < common; ++i) {
    if (b[i] != static_cast<std::uint8_t>(c.head[i])) return Fit::kNo;
  }
  if (b.size() < head) return Fit::kPartial;
  const std::size_t extra = b.size() - head;
  switch (c.tail) {
    case Tail::kNone:
      return extra == 0 ? Fit::kWhole : Fit::kNo;
    case Tail::kFixed:
      return extra < c.tail_bytes ? Fit::kPartial : extra == c.tail_bytes ? Fit::kWhole : Fit::kNo;
    case Tail::kHexLine:
      for (std::size_t i = head; i < b.size(); ++i) {
        const std::size_t digits = i - head;
        // The CR must be the last byte and follow a digit: "e50000\r" fits whole, "e\r" does not
        // fit.
        if (b[i] == kCr && i + 1 == b.size()) return digits > 0 ? Fit::kWhole : Fit::kNo;
        if (!std::isxdigit(b[i]) || digits >= kMaxHexDigits) return Fit::kNo;
      }
      return Fit::kPartial;
  }
  return Fit::kNo;
}

}  // namespace

CommandReader::Status CommandReader::Push(std::uint8_t b, const Command* cmds, std::size_t n) {
  bytes_.push_back(b);
  bool partial = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Fit fit = FitOf(bytes_, cmds[i]);
    // A whole fit wins at once, even if a later entry could still grow from the same bytes.
    if (fit == Fit::kWhole) {
      matched_id_ = cmds[i].id;
      return Status::kMatch;
    }
    partial = partial || fit == Fit::kPartial;
  }
  return partial ? Status::kNeedMore : Status::kMismatch;
}

std::uint32_t HexLineValue(const Bytes& command, std::size_t head_size) {
  std::uint32_t value = 0;
  for (std::size_t i = head_size; i < command.size() && command[i] != kCr; ++i) {
    const std::uint8_t c = command[i];
    // Relies on FitOf having let only hexadecimal digits through; "50000" becomes 0x50000.
    const std::uint32_t digit = std::isdigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10);
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace sim
