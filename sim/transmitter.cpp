/*
 * Holds outgoing bytes, each with the time it may leave, and writes those that are due. Queue
 * computes the times from the requested start, the optional line rate and the optional adapter.
 * Pump writes from the front and logs what the descriptor accepted, while MicrosUntilDue tells how
 * long the front byte still has to wait.
 */
#include "sim/transmitter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

constexpr std::int64_t kNanosPerMicro = 1000;
// Most bytes written by one write call.
constexpr std::size_t kWriteChunkBytes = 4096;

}  // namespace

Transmitter::Transmitter(bool line_rate, std::int64_t adapter_latency_ms) : line_rate_(line_rate) {
  if (adapter_latency_ms != kNoAdapter) adapter_.emplace(adapter_latency_ms);
}

void Transmitter::Queue(const Bytes& bytes, std::int64_t now_us, std::int64_t not_before_us) {
  std::int64_t start_ns = std::max(now_us, not_before_us) * kNanosPerMicro;
  for (std::uint8_t b : bytes) {
    std::int64_t due_ns = start_ns;
    if (line_rate_) {
      // A byte starts when the line is free and is due once fully sent: three bytes on an idle
      // line come due one, two and three byte times after the start.
      due_ns = std::max(start_ns, line_free_ns_) + kByteNanos;
      line_free_ns_ = due_ns;
    }
    if (adapter_) {
      const AdapterPacket::Placement p = adapter_->Take(due_ns);
      due_ns = p.release_ns;
      // The packet filled up and leaves sooner: so do the bytes queued in it
      // before this one. Their timer had not run out yet, so none of them
      // has been written.
      if (p.full) {
        // This byte is not queued yet, hence the minus one. With a packet of 4 and 10 bytes
        // queued, entries 7 to 9 are moved forward.
        const std::size_t earlier = std::min(p.packet_bytes - 1, queue_.size());
        for (std::size_t i = queue_.size() - earlier; i < queue_.size(); ++i) {
          queue_[i].second = p.release_ns;
        }
      }
    }
    queue_.emplace_back(b, due_ns);
  }
}

Transmitter::PumpResult Transmitter::Pump(int fd, std::int64_t now_us, ByteLog& log) {
  blocked_ = false;
  const std::int64_t now_ns = now_us * kNanosPerMicro;
  std::uint8_t chunk[kWriteChunkBytes];
  while (!queue_.empty()) {
    std::size_t n = 0;
    // Stops at the first byte not yet due, so bytes keep their order even if a later one has an
    // earlier time.
    while (n < queue_.size() && n < kWriteChunkBytes && queue_[n].second <= now_ns) {
      chunk[n] = queue_[n].first;
      ++n;
    }
    if (n == 0) return PumpResult::kOk;
    const ssize_t written = ::write(fd, chunk, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        blocked_ = true;
        return PumpResult::kOk;
      }
      return PumpResult::kLineGone;
    }
    log.Sent(now_us, chunk, static_cast<std::size_t>(written));
    // After a short write the rest stays in front and the loop tries again.
    queue_.erase(queue_.begin(), queue_.begin() + written);
  }
  return PumpResult::kOk;
}

std::int64_t Transmitter::MicrosUntilDue(std::int64_t now_us) const {
  if (queue_.empty()) return -1;
  const std::int64_t wait_ns = queue_.front().second - now_us * kNanosPerMicro;
  // Rounded up so that a wait does not end early: 1500 ns becomes 2 microseconds.
  return wait_ns <= 0 ? 0 : (wait_ns + kNanosPerMicro - 1) / kNanosPerMicro;
}

void Transmitter::Clear() {
  queue_.clear();
  blocked_ = false;
  // Otherwise new bytes would wait behind the line time of discarded ones.
  line_free_ns_ = 0;
  if (adapter_) adapter_->Clear();
}

}  // namespace sim
