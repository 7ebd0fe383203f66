// Whole data file transfers of 1 MiB, each one run of the headless program
// against the simulated handheld with its line-rate emulation on. The
// protocol paces the line with fixed pauses, so the figure that matters is
// how close the wall time comes to the sum of those pauses (the floor), and
// how little processor time the program spends meanwhile.
//
// The *Adapter runs go through a simulated USB serial adapter
// (handheld-sim --adapter-latency, state.range(0) its latency timer in ms):
// every answer waits for a USB frame each way and for that timer, as with
// real hardware on Linux. They complete only where the
// program keeps reading for late answers past the protocol's pauses.
//
// Counters: floor_s (sum of the protocol's pauses), ratio (wall / floor),
// cpu_s and cpu_pct (user + system time of the program, and its share of the
// wall time), peak_rss_mib (the program's peak resident memory); for
// downloads also the gaps from each piece to the program's next write, from
// its own line log (--line-log): min_gap_ms, p1_gap_ms, median_gap_ms,
// pace_ms (the mean), short_gaps (below 2 ms), long_gaps (over 2.5 ms:
// mostly wake-ups that came late) and long_excess_s (their time beyond
// 2 ms); the same figures as the handheld read the pieces, from its log,
// prefixed far_.
//
// BM_DownloadData1MiBNetwork runs the download through ser2net on loopback
// (1: its RFC 2217 port, 2: its raw TCP port), the program naming the port
// by URL: its ratio and far_ gaps stand beside the bare line's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/support/headless_run.h"
#include "link/comm.h"
#include "transfer/filename_exchange.h"
#include "transfer/pauses.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr std::int64_t kFileSize = 1024 * 1024;  // bytes
constexpr std::int64_t kBlock = kBlockDataSize;  // data bytes per block
constexpr std::int64_t kCheck = kCheckSize;      // check bytes per block
// The protocol's pauses, in ms, and its pieces, as the procedures keep them.
constexpr double kProbePauseMs = kProbeAnswerMs;
constexpr double kNamePauseMs = nameexchange::kNameStepPauseMs;
constexpr double kQueryPauseMs = dataupload::kCommandPauseMs;
constexpr double kLengthPauseMs = datadownload::kLengthPauseMs;
constexpr double kStartPauseMs = datadownload::kStartPauseMs;
constexpr double kPiecePauseMs = datadownload::kPieceDelayMs;    // after each piece sent
constexpr std::int64_t kPieceSize = datadownload::kPieceSize;    // bytes
constexpr double kReceivePauseMs = dataupload::kReceivePauseMs;  // before each share received
constexpr std::int64_t kReceiveShare = dataupload::kBytesPerPause;  // bytes

// Download: the probe, "nl\r" and "n\r", the length and start commands, 65
// pieces of a full block, and the pieces of a last, shorter one.
double DownloadFloorMs(std::int64_t size) {
  const std::int64_t rest = size % kBlock;
  const std::int64_t pieces = size / kBlock * ((kBlock + kCheck + kPieceSize - 1) / kPieceSize) +
                              (rest > 0 ? (rest + kCheck + kPieceSize - 1) / kPieceSize : 0);
  return kProbePauseMs + 2 * kNamePauseMs + kLengthPauseMs + kStartPauseMs +
         static_cast<double>(pieces) * kPiecePauseMs;
}

// Upload: the probe, "a\r", "nl\r" and "n\r", the length query and the
// consent, and a pause before every 16th byte received.
double UploadFloorMs(std::int64_t size) {
  const std::int64_t blocks = (size + kBlock - 1) / kBlock;
  const std::int64_t received = size + kCheck * blocks;
  return kProbePauseMs + 2 * kNamePauseMs + 3 * kQueryPauseMs +
         static_cast<double>(received / kReceiveShare) * kReceivePauseMs;
}

// The headless program keeps data files beside itself.
std::string ProgramDir() { return fs::path(ZORVAN_BINARY).parent_path().string(); }

// One 1 MiB download per iteration, through an adapter unless
// adapterLatencyMs is kNoAdapter, reaching the line as reach says.
void Downloads(benchmark::State& state, int adapterLatencyMs, Reach reach = Reach::kPty) {
  const std::string data = Pattern(kFileSize, 3);
  for (auto _ : state) {
    const std::string work = MakeWorkDir();
    const std::string name = "bench-down-" + std::to_string(::getpid()) + ".bin";
    const std::string source = ProgramDir() + "/" + name;
    WriteAll(source, data);
    fs::create_directories(work + "/handheld");
    const std::string simLog = work + "/sim.log";
    const HeadlessRun run = RunHeadless(
        work, {"--mode", "#", "--folder", work + "/handheld", "--name", name, "--log", simLog},
        LineLogArgs(work), adapterLatencyMs, reach);
    const bool arrived = ReadAll(work + "/handheld/" + name) == data;
    const PieceGaps gaps = MeasurePieceGaps(work);
    const PieceGaps farGaps = MeasureFarEndPieceGaps(work, simLog);
    fs::remove(source);
    fs::remove_all(work);
    if (!run.ok || !arrived) {
      state.SkipWithError(("download failed: " + run.why).c_str());
      return;
    }
    ReportRun(state, run, DownloadFloorMs(kFileSize));
    ReportPieceGaps(state, gaps);
    ReportPieceGaps(state, farGaps, "far_");
  }
}

// One 1 MiB upload per iteration, through an adapter unless adapterLatencyMs
// is kNoAdapter.
void Uploads(benchmark::State& state, int adapterLatencyMs) {
  const std::string data = Pattern(kFileSize, 3);
  for (auto _ : state) {
    const std::string work = MakeWorkDir();
    const std::string name = "bench-up-" + std::to_string(::getpid()) + ".bin";
    const std::string target = ProgramDir() + "/" + name;
    WriteAll(work + "/source.bin", data);
    const HeadlessRun run = RunHeadless(work,
                                        {"--mode", "%", "--source", work + "/source.bin",
                                         "--upload-mode", "overwrite", "--name", name},
                                        {}, adapterLatencyMs);
    const bool stored = ReadAll(target) == data;
    fs::remove(target);
    fs::remove_all(work);
    if (!run.ok || !stored) {
      state.SkipWithError(("upload failed: " + run.why).c_str());
      return;
    }
    ReportRun(state, run, UploadFloorMs(kFileSize));
  }
}

void BM_DownloadData1MiB(benchmark::State& state) { Downloads(state, kNoAdapter); }
BENCHMARK(BM_DownloadData1MiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The same download through ser2net on loopback: state.range(0) 1 for its
// RFC 2217 port, 2 for its raw TCP port.
void BM_DownloadData1MiBNetwork(benchmark::State& state) {
  Downloads(state, kNoAdapter, state.range(0) == 1 ? Reach::kRfc2217 : Reach::kSocket);
}
BENCHMARK(BM_DownloadData1MiBNetwork)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_UploadData1MiB(benchmark::State& state) { Uploads(state, kNoAdapter); }
BENCHMARK(BM_UploadData1MiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Runs through an adapter, state.range(0) its latency timer in ms: at its
// least and at the usual default.
void AdapterRuns(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

int AdapterLatencyMs(benchmark::State& state) {
  state.counters["adapter_latency_ms"] = static_cast<double>(state.range(0));
  return static_cast<int>(state.range(0));
}

void BM_DownloadData1MiBAdapter(benchmark::State& state) {
  Downloads(state, AdapterLatencyMs(state));
}
BENCHMARK(BM_DownloadData1MiBAdapter)->Apply(AdapterRuns);

void BM_UploadData1MiBAdapter(benchmark::State& state) { Uploads(state, AdapterLatencyMs(state)); }
BENCHMARK(BM_UploadData1MiBAdapter)->Apply(AdapterRuns);

}  // namespace

BENCHMARK_MAIN();
