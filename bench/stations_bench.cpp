// Several stations from one command, each a code download of a 64 KiB image
// at line rate from its own simulated handheld: 1, 4, 16 and 32 at once on
// this machine. One iteration runs them all once.
//
// Counters: stations, succeeded (end events that say so), no_answer and
// other_failures (the rest, each listed on standard error), sims_ok
// (handhelds whose exchange went as they expected), floor_s (the protocol's
// pauses of one download), ratio_min, ratio_median and ratio_max (each
// station's own seconds, from its end event, over the floor), wall_s (the
// whole command), cpu_s_per_station and cpu_pct_per_station (user + system
// time of the command and all its stations, divided among the stations, and
// that over the wall time), peak_rss_mib (the largest resident memory of
// any one process of the command). grace_ms: the answer grace passed on.
//
// The simulated handhelds run on the same machine and take their share of
// the cores: a PC driving real handhelds carries less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr std::int64_t kImageBytes = 64 * 1024;

// state.range(0): stations; state.range(1): the answer grace, ms.
void BM_StationsCodeDownload(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  const std::string grace = std::to_string(state.range(1));
  const double floorS = CodeDownloadFloorMs(kImageBytes) / 1000;
  for (auto _ : state) {
    const std::string work = MakeWorkDir();
    WriteAll(work + "/fw.bin", Pattern(kImageBytes, 9));
    WriteAll(work + "/fw.nm", "00050000 T _reset\n0003f0c8 T _start\n");
    const StationsRun run =
        RunStationsProgram(work, stations, {"--mode", "$"},
                           {"--events", "--quiet", "--file", work + "/fw.bin", "--grace", grace});
    if (!run.ran) {
      fs::remove_all(work);
      state.SkipWithError(run.why.c_str());
      return;
    }
    std::vector<double> ratios;
    int succeeded = 0;
    int noAnswer = 0;
    int otherFailures = 0;
    size_t start = 0;
    for (size_t end; (end = run.events.find('\n', start)) != std::string::npos; start = end + 1) {
      const auto event =
          nlohmann::json::parse(run.events.substr(start, end - start), nullptr, false);
      if (!event.is_object() || event.value("event", "") != "end") continue;
      const std::string outcome = event.value("outcome", "");
      if (outcome == "succeeded") {
        ++succeeded;
        ratios.push_back(event.value("seconds", 0.0) / floorS);
      } else {
        ++(outcome == "no-answer" ? noAnswer : otherFailures);
        // Which station failed how, for the report.
        std::fprintf(stderr, "  %s: %s (%s)\n", event.value("port", "").c_str(), outcome.c_str(),
                     event.value("text", "").c_str());
      }
    }
    fs::remove_all(work);
    std::sort(ratios.begin(), ratios.end());
    state.SetIterationTime(run.wallS);
    state.counters["stations"] = stations;
    state.counters["grace_ms"] = static_cast<double>(state.range(1));
    state.counters["succeeded"] = succeeded;
    state.counters["sims_ok"] = run.simsAsExpected;
    state.counters["no_answer"] = noAnswer;
    state.counters["other_failures"] = otherFailures;
    state.counters["floor_s"] = floorS;
    state.counters["ratio_min"] = ratios.empty() ? 0 : ratios.front();
    state.counters["ratio_median"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["ratio_max"] = ratios.empty() ? 0 : ratios.back();
    state.counters["wall_s"] = run.wallS;
    state.counters["cpu_s_per_station"] = run.cpuS / stations;
    state.counters["cpu_pct_per_station"] = 100 * run.cpuS / stations / run.wallS;
    state.counters["peak_rss_mib"] = run.peakRssMib;
  }
}
// The default answer grace (25 ms) at each size, then 32 stations with the
// generous grace the tests use.
BENCHMARK(BM_StationsCodeDownload)
    ->Args({1, 25})
    ->Args({4, 25})
    ->Args({16, 25})
    ->Args({32, 25})
    ->Args({32, 250})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
