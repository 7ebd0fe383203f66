// Whole code image downloads, each one run of the headless program against
// the simulated handheld. The protocol paces the line with fixed pauses
// (1000 ms after every erase and write command, 2 ms after every 16-byte
// piece), so what matters is how close the wall time comes to the sum of
// those pauses (the floor), how little processor time the program spends
// meanwhile, and that no piece follows the one before it in less than 2 ms.
//
// Counters: floor_s (sum of the protocol's pauses, probe included), ratio
// (wall / floor), cpu_s and cpu_pct (user + system time of the program and
// its share of the wall time), peak_rss_mib (the program's peak resident
// memory), and the gaps from each piece to the program's next write, from
// its own line log (--line-log; the handheld's reads would add their own
// lateness): min_gap_ms, p1_gap_ms (1st percentile), median_gap_ms,
// pace_ms (the mean), short_gaps (below 2 ms), long_gaps (over 2.5 ms:
// mostly wake-ups that came late) and long_excess_s (their time beyond
// 2 ms); the same figures as the handheld read the pieces, from its log,
// prefixed far_.
//
// BM_CodeDownloadNetwork runs the 64 KiB download through ser2net on
// loopback (1: its RFC 2217 port, 2: its raw TCP port), the program naming
// the port by URL.
//
// BM_CodeDownloadAdapter runs the same downloads through a simulated USB
// serial adapter (handheld-sim --adapter-latency): every answer waits for a USB
// frame each way and for the adapter's latency timer, as with real hardware
// on Linux. Counter adapter_latency_ms: that timer. They
// complete only where the program keeps reading for late answers past the
// protocol's pauses (2 ms after the prompt command already needs that).
//
// Between two pieces the program also shows the counter and dispatches one
// window message; BM_PieceBookkeeping times that work alone on a live main
// dialog, paced as in a download, since it adds to every one of the 66560
// pieces of a 1 MiB image.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/zorvanDlg.h"
#include "bench/support/headless_run.h"
#include "platform/sleep.h"
#include "res/resource.h"
#include "sim/byte_log.h"
#include "tests/support/packet_oracle.h"
#include "transfer/pauses.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// A piece of block data and the pause after it (the procedure's).
constexpr std::int64_t kPiece = codedownload::kPieceBytes;
constexpr DWORD kPiecePauseMs = codedownload::kPieceDelayMs;
constexpr std::uint32_t kEntry = 0x3F0C8;
// Everything the PC sends.
std::string Wire(const std::string& image) {
  std::string wire;
  for (const std::string& segment : oracle::WireSegments(image, kEntry)) wire += segment;
  return wire;
}

struct Figures {
  HeadlessRun run;
  PieceGaps gaps;
  PieceGaps farGaps;  // as the handheld read the pieces
  bool ok = false;
  std::string why;
};

// One download: the handheld on a fresh line, then the headless program on
// that line; the program's own resource use from wait4.
Figures RunDownload(const std::string& work, const std::string& image, int adapterLatencyMs,
                    Reach reach) {
  Figures f;
  const std::string simLog = work + "/sim.log";
  const std::string flash = work + "/flash.bin";
  WriteAll(work + "/fw.bin", image);
  WriteAll(work + "/fw.nm", "00050000 T _reset\n0003f0c8 T _start\n");
  std::vector<std::string> programArgs = LineLogArgs(work);
  programArgs.insert(programArgs.end(), {"--file", work + "/fw.bin"});
  f.run = RunHeadless(work, {"--mode", "$", "--log", simLog, "--flash", flash}, programArgs,
                      adapterLatencyMs, reach);
  if (!f.run.ran) {
    f.why = f.run.why;
    return f;
  }

  const std::string wire = Wire(image);
  std::string received;
  for (const sim::LogEntry& e : sim::ParseLog(ReadAll(simLog))) {
    if (e.kind == '<') received.append(e.bytes.begin(), e.bytes.end());
  }
  const std::string expectedFlash = oracle::PaddedPacket(image, kEntry);
  const bool exact =
      received == wire && ReadAll(flash).compare(0, expectedFlash.size(), expectedFlash) == 0;
  f.ok = exact && f.run.ok;
  if (!f.ok) {
    f.why = (exact ? "" : "wrong bytes on the line or in flash; ") + ProcessOutput(work);
    return f;
  }
  f.gaps = MeasurePieceGaps(work);
  f.farGaps = MeasureFarEndPieceGaps(work, simLog);
  return f;
}

void Report(benchmark::State& state, const Figures& f, double floorMs) {
  ReportRun(state, f.run, floorMs);
  ReportPieceGaps(state, f.gaps);
  ReportPieceGaps(state, f.farGaps, "far_");
}

// One download of n image bytes per iteration, through an adapter unless
// adapterLatencyMs is kNoAdapter.
void Downloads(benchmark::State& state, std::int64_t n, int adapterLatencyMs,
               Reach reach = Reach::kPty) {
  const std::string image = Pattern(n, 5);
  for (auto _ : state) {
    const std::string work = MakeWorkDir();
    const Figures f = RunDownload(work, image, adapterLatencyMs, reach);
    fs::remove_all(work);
    if (!f.ok) {
      state.SkipWithError(("download failed: " + f.why).c_str());
      return;
    }
    Report(state, f, CodeDownloadFloorMs(n));
  }
}

// state.range(0): image bytes.
void BM_CodeDownload(benchmark::State& state) { Downloads(state, state.range(0), kNoAdapter); }
// 64 KiB: 2 sectors, 5 blocks, about 17 s. 1 MiB: 17 sectors, 65 blocks,
// about 216 s.
BENCHMARK(BM_CodeDownload)
    ->Arg(64 * 1024)
    ->Arg(1024 * 1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// state.range(0): image bytes; state.range(1): the adapter's latency timer, ms.
void BM_CodeDownloadAdapter(benchmark::State& state) {
  const int latencyMs = static_cast<int>(state.range(1));
  state.counters["adapter_latency_ms"] = latencyMs;
  Downloads(state, state.range(0), latencyMs);
}
// The adapter's timer at its least and at the usual default; 64 KiB for a
// quick figure.
BENCHMARK(BM_CodeDownloadAdapter)
    ->Args({64 * 1024, 1})
    ->Args({64 * 1024, 16})
    ->Args({1024 * 1024, 1})
    ->Args({1024 * 1024, 16})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The 64 KiB download through ser2net on loopback: state.range(0) 1 for its
// RFC 2217 port, 2 for its raw TCP port.
void BM_CodeDownloadNetwork(benchmark::State& state) {
  Downloads(state, 64 * 1024, kNoAdapter, state.range(0) == 1 ? Reach::kRfc2217 : Reach::kSocket);
}
BENCHMARK(BM_CodeDownloadNetwork)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

CTransferDlg* g_dialog = nullptr;  // the live main dialog the bookkeeping runs on

// What the program does between two pieces besides pausing: format and show
// the counter, dispatch at most one window message. The pieces are 2 ms
// apart, so every dispatch finds the counter's repaint waiting; the pause
// between iterations keeps it so and is not timed.
void BM_PieceBookkeeping(benchmark::State& state) {
  char text[20];
  long remain = 1064960;
  for (auto _ : state) {
    Sleep(kPiecePauseMs);
    const double start = NowS();
    std::snprintf(text, sizeof text, "%ld", remain);
    g_dialog->SetDlgItemText(IDC_REMAIN, text);
    PumpOneMessage();
    state.SetIterationTime(NowS() - start);
    remain = remain > kPiece ? remain - kPiece : 1064960;
  }
  g_dialog->SetDlgItemText(IDC_REMAIN, "");
}
BENCHMARK(BM_PieceBookkeeping)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmarks run inside the main dialog's modal loop, under the
// offscreen platform and with settings in a temporary folder, so that the
// bookkeeping benchmark has a live dialog; the whole downloads start their
// own program and simulated handheld.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string work = MakeWorkDir();
  fs::create_directories(work + "/runtime");
  ::chmod((work + "/runtime").c_str(), 0700);
  ::setenv("XDG_CONFIG_HOME", work.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (work + "/runtime").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  AfxSetResources(&ZorvanResources());
  const int result = AfxRunWithApplication(argc, argv, [] {
    CTransferDlg dlg;
    AfxPostCallback([&dlg] {
      g_dialog = &dlg;
      benchmark::RunSpecifiedBenchmarks();
      g_dialog = nullptr;
      dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    return 0;
  });
  benchmark::Shutdown();
  fs::remove_all(work);
  return result;
}
