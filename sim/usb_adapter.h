// The USB serial adapter that the handheld can play (--adapter-latency L).
// On a real PC the serial line ends in such an adapter, and the adapter
// moves bytes only on 1 ms USB frames:
//
// - towards the PC it holds what the handheld sends in a packet of at most
//   62 bytes; the packet leaves on the first frame boundary after its
//   latency timer has run out (L ms after its first byte came) or after it
//   has filled, whichever is sooner. A byte that comes while a packet waits
//   for its frame joins it; one that comes later starts the next packet.
// - towards the handheld, what the PC writes comes out on the first frame
//   boundary after the write.
//
// Frame boundaries are whole milliseconds of the simulator's clock; "after"
// is strictly after, so even L = 0 delays every byte to the next frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "sim/bytes.h"

namespace sim {

// An adapter latency that stands for no adapter at all: bytes pass as soon
// as they are due, as on a bare pty.
constexpr std::int64_t kNoAdapter = -1;

constexpr std::int64_t kUsbFrameNanos = 1000000;
constexpr std::int64_t kUsbFrameMicros = 1000;

// The first frame boundary strictly after ns.
std::int64_t NextFrameNanos(std::int64_t ns);
// The same on the microsecond clock.
std::int64_t NextFrameMicros(std::int64_t us);

// The adapter's packet towards the PC.
class AdapterPacket {
 public:
  // Payload of one packet, bytes (64 less two status bytes).
  static constexpr std::size_t kPacketBytes = 62;

  explicit AdapterPacket(std::int64_t latency_ms);

  struct Placement {
    std::int64_t release_ns;   // when the packet holding the byte leaves
    std::size_t packet_bytes;  // bytes in that packet, this one included
    bool full;                 // this byte filled the packet: its release moved earlier
  };
  // A byte reaches the adapter at arrival_ns (never before the previous one;
  // an earlier time counts as the previous one's).
  Placement Take(std::int64_t arrival_ns);
  // Forgets the packet being gathered (the line went away).
  void Clear();

 private:
  std::int64_t latency_ns_;
  std::size_t count_ = 0;        // bytes in the packet being gathered
  std::int64_t release_ns_ = 0;  // when its latency timer lets it go
  std::int64_t last_arrival_ns_ = 0;
};

// What the PC wrote, held until the frame that carries it to the handheld.
// Each read of the pty stays one piece, so that the handheld sees the same
// pieces as without the adapter, only later.
class InboundHold {
 public:
  void Push(const std::uint8_t* data, std::size_t n, std::int64_t read_us);
  // Takes the oldest piece when it is due at now_us.
  bool PopDue(std::int64_t now_us, Bytes* piece);
  // Microseconds until the oldest piece is due (0 when due now), or -1 when
  // nothing is held.
  std::int64_t MicrosUntilDue(std::int64_t now_us) const;
  bool empty() const { return held_.empty(); }
  void Clear() { held_.clear(); }

 private:
  struct Piece {
    Bytes bytes;
    std::int64_t due_us;
  };
  std::deque<Piece> held_;
};

}  // namespace sim
