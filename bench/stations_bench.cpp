// Several stations from one command, each a code download of a 64 KiB image
// at line rate from its own simulated handheld: 1, 32, 64 and 128 at once.
// One iteration runs them all once.
//
// The command and its stations run on two processors, the simulated
// handhelds on the others, so that the figures are those of a 2-core PC
// driving real handhelds: ZORVAN_BENCH_PROGRAM_CPUS and
// ZORVAN_BENCH_SIM_CPUS (lists as taskset takes them, "0,1", "2-14") choose
// them; by default the first two processors this bench may use, and the
// rest for the handhelds. With fewer than three nothing is pinned (counter
// pinned 0), and the handhelds take their share of the same processors.
//
// Counters: stations, succeeded (end events that say so), no_answer and
// other_failures (the rest, each listed on standard error), sims_ok
// (handhelds whose exchange went as they expected), floor_s (the protocol's
// pauses of one download), ratio_min, ratio_median and ratio_max (each
// station's own seconds, from its end event, over the floor), wall_s (the
// whole command), cpu_s_per_station and cpu_pct_per_station (user + system
// time of the stations, divided among them, and that over the wall time),
// parent_cpu_s (the command's own, which follows the stations) and
// parent_in_stations (that in stations' worth: at most one per ten
// followed is the aim), peak_rss_mib (the largest resident memory of any
// one process of the command). grace_ms: the answer grace passed on;
// program_cpus: processors the command and its stations run on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/headless_run.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr std::int64_t kImageBytes = 64 * 1024;
// Processors of a 2-core PC.
constexpr size_t kProgramCpus = 2;

std::vector<int> CpusFromEnv(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? std::vector<int>() : ParseCpuList(text);
}

// Where the command and the handhelds run (see the top of this file).
Placement ChoosePlacement() {
  Placement placement;
  placement.programCpus = CpusFromEnv("ZORVAN_BENCH_PROGRAM_CPUS");
  placement.simCpus = CpusFromEnv("ZORVAN_BENCH_SIM_CPUS");
  const std::vector<int> allowed = AllowedCpus();
  if (allowed.size() <= kProgramCpus) return placement;
  if (placement.programCpus.empty()) {
    placement.programCpus.assign(allowed.begin(), allowed.begin() + kProgramCpus);
  }
  if (placement.simCpus.empty()) {
    for (int cpu : allowed) {
      if (std::find(placement.programCpus.begin(), placement.programCpus.end(), cpu) ==
          placement.programCpus.end()) {
        placement.simCpus.push_back(cpu);
      }
    }
  }
  return placement;
}

// state.range(0): stations; state.range(1): the answer grace, ms.
void BM_StationsCodeDownload(benchmark::State& state) {
  const int stations = static_cast<int>(state.range(0));
  const std::string grace = std::to_string(state.range(1));
  const double floorS = CodeDownloadFloorMs(kImageBytes) / 1000;
  const Placement placement = ChoosePlacement();
  std::fprintf(stderr, "  program on cpus %s, handhelds on %s\n",
               placement.programCpus.empty() ? "any" : CpuListText(placement.programCpus).c_str(),
               placement.simCpus.empty() ? "any" : CpuListText(placement.simCpus).c_str());
  for (auto _ : state) {
    const std::string work = MakeWorkDir();
    WriteAll(work + "/fw.bin", Pattern(kImageBytes, 9));
    WriteAll(work + "/fw.nm", "00050000 T _reset\n0003f0c8 T _start\n");
    const StationsRun run =
        RunStationsProgram(work, stations, {"--mode", "$"},
                           {"--events", "--quiet", "--file", work + "/fw.bin", "--grace", grace},
                           placement);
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
    // With one port the command runs the exchange itself: there is no parent.
    const double parentCpuS = stations == 1 ? 0 : run.parentCpuS;
    const double perStation = (run.cpuS - parentCpuS) / stations;
    state.counters["cpu_s_per_station"] = perStation;
    state.counters["cpu_pct_per_station"] = 100 * perStation / run.wallS;
    state.counters["parent_cpu_s"] = parentCpuS;
    state.counters["parent_in_stations"] = perStation > 0 ? parentCpuS / perStation : 0;
    state.counters["program_cpus"] = static_cast<double>(placement.programCpus.size());
    state.counters["pinned"] = placement.programCpus.empty() ? 0 : 1;
    state.counters["peak_rss_mib"] = run.peakRssMib;
  }
}
// The default answer grace (25 ms) at each size.
BENCHMARK(BM_StationsCodeDownload)
    ->Args({1, 25})
    ->Args({32, 25})
    ->Args({64, 25})
    ->Args({128, 25})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
