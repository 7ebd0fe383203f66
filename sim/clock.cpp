/*
 * Reports elapsed time as the difference from a monotonic reading taken at static initialisation,
 * so wall clock changes do not affect it.
 */
#include "sim/clock.h"

#include <time.h>

namespace sim {

namespace {

std::int64_t MonotonicMicros() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

const std::int64_t g_start = MonotonicMicros();

}  // namespace

std::int64_t NowMicros() { return MonotonicMicros() - g_start; }

}  // namespace sim
