// Recognises the PC's commands in the byte stream. The handheld knows in
// each state which commands may come next; the reader collects bytes until
// they form one of them, may still become one, or cannot. It never holds
// more than one command's worth of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/bytes.h"

namespace sim {

// How a command goes on after its fixed head.
enum class Tail {
  kNone,     // the head is the whole command
  kHexLine,  // 1 to 8 hexadecimal digits and a CR ("e50000\r")
  kFixed,    // exactly tail_bytes bytes of any value ("l" + digits + check)
};

struct Command {
  int id;
  std::string_view head;
  Tail tail = Tail::kNone;
  std::size_t tail_bytes = 0;
};

class CommandReader {
 public:
  enum class Status { kNeedMore, kMatch, kMismatch };

  // Adds b to the collected bytes and matches them against the n commands
  // at cmds. On kMatch, matched_id() and bytes() tell which command came;
  // on kMatch and kMismatch the caller takes bytes() and calls Clear().
  Status Push(std::uint8_t b, const Command* cmds, std::size_t n);
  template <std::size_t N>
  Status Push(std::uint8_t b, const Command (&cmds)[N]) {
    return Push(b, cmds, N);
  }

  int matched_id() const { return matched_id_; }
  const Bytes& bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 private:
  Bytes bytes_;
  int matched_id_ = -1;
};

// Parses the hexadecimal digits of a kHexLine command (head of head_size
// bytes, then digits, then CR).
std::uint32_t HexLineValue(const Bytes& command, std::size_t head_size);

}  // namespace sim
