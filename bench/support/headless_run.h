// What the benchmarks share for whole runs of the headless program against
// the simulated handheld: clocks, test data, files, the two processes and
// the figures wait4 gives about the program.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/time.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Monotonic clock, in seconds.
double NowS();
// A rusage time, in seconds.
double Seconds(const timeval& tv);

// n bytes of a fixed pseudo-random sequence started from seed.
std::string Pattern(std::int64_t n, unsigned seed);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// A fresh folder under /tmp.
std::string MakeWorkDir();

// One run, with the program's own resource use.
struct HeadlessRun {
  bool ran = false;  // both processes started and the program ended
  bool ok = false;   // ... and both exited with status 0
  double wallS = 0;
  double cpuS = 0;
  double peakRssMib = 0;
  // Why the run failed: what went wrong, or the processes' output.
  std::string why;
};

// A run on the bare line, without a USB serial adapter.
constexpr int kNoAdapter = -1;

// How the program reaches the handheld's line: the pty itself, or ser2net
// serving it on loopback (chardelay off, as the README recommends) through
// its RFC 2217 port or its raw TCP port, named by URL.
enum class Reach { kPty, kRfc2217, kSocket };

// Starts the handheld with simArgs on a fresh line, work + "/line", waits
// for the line, then runs the headless program on it with programArgs
// (settings kept in work) and waits for both. Their output goes to files in
// work (see ProcessOutput). The handheld emulates the line rate, and with
// adapterLatencyMs other than kNoAdapter plays a USB serial adapter with that
// latency timer (handheld-sim --adapter-latency).
// reach says how the program gets to the line.
HeadlessRun RunHeadless(const std::string& work, const std::vector<std::string>& simArgs,
                        const std::vector<std::string>& programArgs,
                        int adapterLatencyMs = kNoAdapter, Reach reach = Reach::kPty);

// The sum of the protocol's pauses in a code download of an image of n
// bytes, probe included: no download can take less, in ms.
double CodeDownloadFloorMs(std::int64_t n);

// One run of several stations from one command.
struct StationsRun {
  bool ran = false;        // every process started and the program ended
  int status = -1;         // the program's exit status
  int simsAsExpected = 0;  // handhelds whose exchange went as they expected
  double wallS = 0;        // the program's, from start to end
  double cpuS = 0;         // the program's and all its stations'
  double parentCpuS = 0;   // the program's own, without its stations
  double peakRssMib = 0;   // the largest of theirs
  std::string events;      // the program's standard output (--events)
  std::string err;
  std::string why;  // what went wrong, when it did not run
};

// Which processors the program (with its stations) and the simulated
// handhelds may run on; empty: wherever the system puts them.
struct Placement {
  std::vector<int> programCpus;
  std::vector<int> simCpus;
};

// The processors this process may run on, in order.
std::vector<int> AllowedCpus();

// A list of processors as "0,1" or "2-14" (and mixtures) says it; empty for
// an empty or malformed text.
std::vector<int> ParseCpuList(const std::string& text);
std::string CpuListText(const std::vector<int>& cpus);

// Starts stations handhelds with simArgs (each once, at line rate, on
// work/lineN with its log work/simN.log), then the program with --start,
// programArgs and one --port per line, and waits for all of them. Each
// process runs on the processors placement gives it.
StationsRun RunStationsProgram(const std::string& work, int stations,
                               const std::vector<std::string>& simArgs,
                               const std::vector<std::string>& programArgs,
                               const Placement& placement = Placement());

// What the program and the handheld wrote to their output and error files.
std::string ProcessOutput(const std::string& work);

// The run's time as the iteration time, and the counters floor_s, ratio,
// cpu_s, cpu_pct and peak_rss_mib against the protocol's floor.
void ReportRun(benchmark::State& state, const HeadlessRun& run, double floorMs);

// The program's own line log of a run (zorvan --line-log).
std::vector<std::string> LineLogArgs(const std::string& work);

// How far apart the program wrote its pieces, from its line log: for every
// 16-byte write, the time to its next write (the next piece, the check bytes
// or, after a block's last piece, whatever comes next), as the program's
// clock saw the bytes reach the driver.
struct PieceGaps {
  long count = 0;
  double minMs = 0;
  double p1Ms = 0;  // the 1st percentile: the smallest but for a stray few
  double medianMs = 0;
  double meanMs = 0;
  long shortOnes = 0;  // gaps below 2 ms
  // Gaps over 2.5 ms, and their time beyond 2 ms: mostly a wake-up that
  // came late, on a busy or virtual machine.
  long longOnes = 0;
  double longExcessS = 0;
};
PieceGaps MeasurePieceGaps(const std::string& work);

// The same gaps as the handheld saw them arrive: for every 16-byte write in
// the program's line log, the time from the handheld's read of its first
// byte to its read of the next write's first byte, from the handheld's log
// (handheld-sim --log simLog). Over a network these are what the line gets.
PieceGaps MeasureFarEndPieceGaps(const std::string& work, const std::string& simLog);

// The counters min_gap_ms, p1_gap_ms, median_gap_ms, pace_ms (the mean gap),
// short_gaps, long_gaps and long_excess_s, each name after prefix.
void ReportPieceGaps(benchmark::State& state, const PieceGaps& gaps,
                     const std::string& prefix = std::string());

}  // namespace bench
