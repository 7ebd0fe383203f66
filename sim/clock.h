// The simulator's one clock: monotonic microseconds since the program
// started. Every log line and every pacing decision uses it.
#pragma once

#include <cstdint>

namespace sim {

std::int64_t NowMicros();

}  // namespace sim
