/*
 * Decides from the options what the handheld answers to a probe and whether the PC should reject
 * that answer. Silence is settled first and leaves the bytes empty; otherwise a wrong first byte
 * takes precedence over lateness as the stated reason.
 */
#include "sim/probe.h"

namespace sim {

namespace {

constexpr std::uint8_t kProbe = 0x0D;
// The PC reads the answer this long after it wrote the probe.
constexpr std::int64_t kPcProbeWaitMs = 20;
constexpr std::int64_t kMicrosPerMilli = 1000;

}  // namespace

bool IsProbe(const std::uint8_t* data, std::size_t n) { return n == 1 && data[0] == kProbe; }

ProbeAnswer AnswerProbe(const Options& options) {
  ProbeAnswer answer;
  answer.delay_us = options.probe_delay_ms * kMicrosPerMilli;
  if (options.silent) {
    answer.fails = true;
    answer.what = "silent";
    return answer;
  }
  answer.bytes = options.has_probe_answer ? options.probe_answer
                                          : Bytes{static_cast<std::uint8_t>(options.mode)};
  if (answer.bytes.front() != static_cast<std::uint8_t>(options.mode)) {
    answer.fails = true;
    answer.what = "foreign answer " + ToHex(answer.bytes);
  } else if (options.probe_delay_ms >= kPcProbeWaitMs) {
    // At exactly 20 ms the answer already counts as late; 19 ms still passes.
    answer.fails = true;
    answer.what = "late by " + std::to_string(options.probe_delay_ms) + " ms";
  }
  return answer;
}

}  // namespace sim
