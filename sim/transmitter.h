// What the handheld sends, on its way to the line. Bytes wait in a queue
// until they are due and are written to the pty master in order. Without
// line-rate emulation a byte is due as soon as it is queued (or at its
// not-before time); with it, each byte takes the time it needs on a 115200
// bit/s 8N1 line (10 bits) and is written when its last bit would have left,
// since a pty moves bytes at memory speed. With an adapter (see
// usb_adapter.h) a byte that has left the handheld waits further in the
// adapter's packet and is written when that packet leaves.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "sim/byte_log.h"
#include "sim/bytes.h"
#include "sim/usb_adapter.h"

namespace sim {

class Transmitter {
 public:
  static constexpr std::int64_t kBitsPerSecond = 115200;
  static constexpr std::int64_t kBitsPerByte = 10;  // start, 8 data, stop
  static constexpr std::int64_t kNanosPerSecond = 1000000000;
  static constexpr std::int64_t kByteNanos = kBitsPerByte * kNanosPerSecond / kBitsPerSecond;

  // adapter_latency_ms: the adapter's latency timer, or kNoAdapter.
  explicit Transmitter(bool line_rate, std::int64_t adapter_latency_ms = kNoAdapter);

  // Queues bytes; none of them is due before not_before_us.
  void Queue(const Bytes& bytes, std::int64_t now_us, std::int64_t not_before_us);

  enum class PumpResult { kOk, kLineGone };
  // Writes every byte that is due at now_us to fd and logs what was written.
  // A full pty buffer leaves the rest queued.
  PumpResult Pump(int fd, std::int64_t now_us, ByteLog& log);

  // Microseconds until the next byte is due (0 when one is due now), or -1
  // when nothing waits.
  std::int64_t MicrosUntilDue(std::int64_t now_us) const;

  bool empty() const { return queue_.empty(); }
  // True when the last write stopped at a full buffer (wait for POLLOUT).
  bool blocked() const { return blocked_; }
  // Forgets what waits (the line went away).
  void Clear();

 private:
  bool line_rate_;
  std::optional<AdapterPacket> adapter_;
  bool blocked_ = false;
  // Each byte with the time, in nanoseconds, at which it is due.
  std::deque<std::pair<std::uint8_t, std::int64_t>> queue_;
  // When the emulated line has sent its last queued byte.
  std::int64_t line_free_ns_ = 0;
};

}  // namespace sim
