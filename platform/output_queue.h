// Output that a port has accepted and its line has not taken yet, in the
// order it was written: a local port's bytes the driver had no room for, a
// network port's bytes the socket had no room for. Both keep the same cap.
#pragma once

#include <cstddef>
#include <string>

class OutputQueue {
 public:
  // Most output a port keeps, in bytes; a write that would pass it is
  // refused, not dropped unseen. The program writes a few bytes to a block
  // at a time, paced by its own pauses, so a line that moves never lets
  // more than that wait here; 1 MiB is about 90 s of a 115200 bit/s line
  // (11 520 bytes/s): only a far end that has stopped taking bytes reaches
  // it, and it must not make the queue grow without end.
  static constexpr std::size_t kMaxBytes = 1u << 20;

  bool empty() const { return size() == 0; }
  std::size_t size() const { return m_bytes.size() - m_head; }
  // The oldest byte not taken yet.
  const char* data() const { return m_bytes.data() + m_head; }
  // True when n more bytes stay within kMaxBytes.
  bool Fits(std::size_t n) const { return size() + n <= kMaxBytes; }

  void Append(const char* bytes, std::size_t n) { m_bytes.append(bytes, n); }
  // Drops the n oldest bytes (the line has taken them).
  void Consume(std::size_t n) {
    m_head += n;
    if (m_head >= m_bytes.size()) {
      Clear();
    } else if (m_head >= kCompactBytes) {
      m_bytes.erase(0, m_head);
      m_head = 0;
    }
  }
  void Clear() {
    m_bytes.clear();
    m_head = 0;
  }

 private:
  // Taken output is dropped from the front once it is this large, in bytes,
  // so that appending never copies the whole history.
  static constexpr std::size_t kCompactBytes = 1u << 16;

  std::string m_bytes;  // m_bytes[m_head..] waits, in order
  std::size_t m_head = 0;
};
