// How late Sleep returns: the overshoot past the requested pause, for the
// pauses the protocol uses (1 and 2 ms), next to a plain usleep(2000). The
// counters are in microseconds; min_overshoot_us below zero would mean a
// pause shorter than asked. cpu_us is the processor time of one pause
// (user + system, the spin to the deadline included), and margin_us the
// spin margin Sleep had learned by the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/sleep.h"

namespace {

constexpr double kNsPerUs = 1000.0;
constexpr std::int64_t kNsPerMs = 1000000;
constexpr useconds_t kNaiveUs = 2000;

std::int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// This thread's user + system time, in ns.
std::int64_t CpuNs() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return (static_cast<std::int64_t>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 +
          ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) *
         1000;
}

template <typename Pause>
void MeasureOvershoot(benchmark::State& state, std::int64_t requestedNs, Pause pause) {
  const std::int64_t cpuStart = CpuNs();
  std::int64_t sum = 0;
  std::int64_t worst = std::numeric_limits<std::int64_t>::min();
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  std::int64_t count = 0;
  for (auto _ : state) {
    const std::int64_t start = NowNs();
    pause();
    const std::int64_t over = NowNs() - start - requestedNs;
    sum += over;
    worst = std::max(worst, over);
    best = std::min(best, over);
    ++count;
  }
  if (count == 0) return;
  state.counters["cpu_us"] = static_cast<double>(CpuNs() - cpuStart) / count / kNsPerUs;
  state.counters["margin_us"] = static_cast<double>(SleepSpinMarginNs()) / kNsPerUs;
  state.counters["mean_overshoot_us"] = static_cast<double>(sum) / count / kNsPerUs;
  state.counters["max_overshoot_us"] = static_cast<double>(worst) / kNsPerUs;
  state.counters["min_overshoot_us"] = static_cast<double>(best) / kNsPerUs;
}

void BM_Sleep(benchmark::State& state) {
  const DWORD ms = static_cast<DWORD>(state.range(0));
  MeasureOvershoot(state, ms * kNsPerMs, [ms] { Sleep(ms); });
}
BENCHMARK(BM_Sleep)->Arg(1)->Arg(2)->Iterations(2000)->UseRealTime();

void BM_NaiveUsleep2000(benchmark::State& state) {
  MeasureOvershoot(state, kNaiveUs * 1000, [] { usleep(kNaiveUs); });
}
BENCHMARK(BM_NaiveUsleep2000)->Iterations(2000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
