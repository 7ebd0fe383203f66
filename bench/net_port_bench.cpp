// How long a byte takes through a network port on loopback, next to a bare
// pseudo-terminal: from a write until the far end (the device behind
// ser2net) has it, and from the far end's write until a Read returns it.
// The second figure is what an answer grace must cover on top of the
// handheld's own time. ser2net holds bytes from the device for a short
// while before sending them on (its "chardelay", on by default); the runs
// with chardelay:0 switch that off. Counters are in microseconds.
//
//   cmake --build build --target net_port_bench && build/bench/net_port_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/net_port.h"
#include "tests/support/pty.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/test_env.h"

namespace {

constexpr double kNsPerUs = 1000.0;
constexpr int kSamples = 300;
// Bound for one byte to come, ms.
constexpr int kByteBoundMs = 5000;

std::int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

enum Path { kPty, kRfc2217, kSocket };

// One line for a run of samples: the far end and the PC's side of it.
struct Line {
  testpty::Pty pty;
  testenv::Ser2netProcess server;
  netport::NetPort port;
  int slave = -1;  // the PC's side for kPty

  bool Open(Path path, bool chardelay) {
    if (!pty.Ok()) return false;
    if (path == kPty) {
      slave = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      return slave >= 0;
    }
    std::vector<std::string> options;
    if (!chardelay) options.push_back("chardelay: false");
    if (!server.Start(pty.SlavePath(), "115200n81", "115200n81", options)) return false;
    return port.Open(path == kRfc2217 ? server.Rfc2217Url() : server.SocketUrl());
  }
  ~Line() {
    if (slave >= 0) close(slave);
  }
  void Write(char c) {
    if (slave >= 0) {
      benchmark::DoNotOptimize(write(slave, &c, 1));
    } else {
      port.Write(&c, 1);
    }
  }
  // Spins on reads until one byte has come; false after kByteBoundMs.
  bool ReadOne() {
    const std::int64_t end = NowNs() + static_cast<std::int64_t>(kByteBoundMs) * 1000000;
    char c;
    while (NowNs() < end) {
      const long got = slave >= 0 ? read(slave, &c, 1) : port.Read(&c, 1);
      if (got == 1) return true;
    }
    return false;
  }
};

void Report(benchmark::State& state, std::vector<std::int64_t>& ns) {
  if (ns.empty()) return;
  std::sort(ns.begin(), ns.end());
  state.counters["min_us"] = ns.front() / kNsPerUs;
  state.counters["median_us"] = ns[ns.size() / 2] / kNsPerUs;
  state.counters["p99_us"] = ns[ns.size() * 99 / 100] / kNsPerUs;
  state.counters["max_us"] = ns.back() / kNsPerUs;
}

// Times one byte's way, kSamples times, on the path and chardelay of the
// benchmark's arguments; carry moves one byte and says whether it came.
void Measure(benchmark::State& state, const std::function<bool(Line&)>& carry) {
  Line line;
  if (!line.Open(static_cast<Path>(state.range(0)), state.range(1) != 0)) {
    state.SkipWithError("line did not open");
    return;
  }
  std::vector<std::int64_t> ns;
  for (auto _ : state) {
    const std::int64_t start = NowNs();
    if (!carry(line)) {
      state.SkipWithError("byte lost");
      return;
    }
    const std::int64_t took = NowNs() - start;
    ns.push_back(took);
    state.SetIterationTime(took / 1e9);
  }
  Report(state, ns);
}

// PC to far end: a write until the device behind the server has the byte.
void BM_WriteToFarEnd(benchmark::State& state) {
  Measure(state, [](Line& line) {
    line.Write('w');
    return line.pty.Receive(1, kByteBoundMs).size() == 1;
  });
}

// Far end to PC: the device's write until a Read returns the byte.
void BM_FarEndToRead(benchmark::State& state) {
  Measure(state, [](Line& line) { return line.pty.Send("r") && line.ReadOne(); });
}

void Paths(benchmark::internal::Benchmark* b) {
  b->ArgNames({"path", "chardelay"});
  b->Args({kPty, 0});
  for (int path : {kRfc2217, kSocket}) {
    for (int chardelay : {1, 0}) b->Args({path, chardelay});
  }
  b->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_WriteToFarEnd)->Apply(Paths);
BENCHMARK(BM_FarEndToRead)->Apply(Paths);

}  // namespace

int main(int argc, char** argv) {
  testenv::SetUpTestRoot();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  testenv::RemoveTestRoot();
  return 0;
}
