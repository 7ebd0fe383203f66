/*
 * Works out when bytes cross a simulated USB adapter from timestamps the callers pass in; no clock
 * is read here. Towards the PC, Take stores no bytes and only returns a release time for each.
 * Towards the handheld, Push stamps each piece and PopDue hands pieces back oldest first.
 */
#include "sim/usb_adapter.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::int64_t kNanosPerMilli = 1000000;

}  // namespace

std::int64_t NextFrameNanos(std::int64_t ns) { return (ns / kUsbFrameNanos + 1) * kUsbFrameNanos; }

std::int64_t NextFrameMicros(std::int64_t us) {
  return (us / kUsbFrameMicros + 1) * kUsbFrameMicros;
}

AdapterPacket::AdapterPacket(std::int64_t latency_ms) : latency_ns_(latency_ms * kNanosPerMilli) {}

AdapterPacket::Placement AdapterPacket::Take(std::int64_t arrival_ns) {
  arrival_ns = std::max(arrival_ns, last_arrival_ns_);
  last_arrival_ns_ = arrival_ns;
  // The packet being gathered has left already: this byte starts the next.
  if (count_ > 0 && arrival_ns >= release_ns_) count_ = 0;
  // With a 16 ms latency, a byte at 2.3 ms gives 18.3 ms and leaves at 19 ms.
  if (count_ == 0) release_ns_ = NextFrameNanos(arrival_ns + latency_ns_);
  ++count_;
  Placement p = {release_ns_, count_, false};
  if (count_ == kPacketBytes) {
    // Placements already returned for this packet keep the later time; packet_bytes tells the
    // caller how many bytes to bring forward.
    p.release_ns = std::min(release_ns_, NextFrameNanos(arrival_ns));
    p.full = true;
    count_ = 0;
  }
  return p;
}

void AdapterPacket::Clear() {
  count_ = 0;
  release_ns_ = 0;
  last_arrival_ns_ = 0;
}

void InboundHold::Push(const std::uint8_t* data, std::size_t n, std::int64_t read_us) {
  held_.push_back({Bytes(data, data + n), NextFrameMicros(read_us)});
}

bool InboundHold::PopDue(std::int64_t now_us, Bytes* piece) {
  if (held_.empty() || held_.front().due_us > now_us) return false;
  *piece = std::move(held_.front().bytes);
  held_.pop_front();
  return true;
}

std::int64_t InboundHold::MicrosUntilDue(std::int64_t now_us) const {
  if (held_.empty()) return -1;
  return std::max<std::int64_t>(0, held_.front().due_us - now_us);
}

}  // namespace sim
