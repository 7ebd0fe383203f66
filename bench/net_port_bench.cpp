// How long a byte takes through a network port on loopback, next to a bare
// pseudo-terminal: from a write until the far end (the device behind
// ser2net) has it, and from the far end's write until a Read returns it.
// The second figure is what an answer grace must cover on top of the
// handheld's own time. ser2net holds bytes from the device for a short
// while before sending them on (its "chardelay", on by default); the runs
// with chardelay:0 switch that off. BM_AnswerRoundTrip times a write and
// the far end's immediate answer together, also with a relay that holds
// bytes delay_ms each way (a LAN is well under 1 ms; 5 and 20 ms stand for
// slow or distant networks): what the answer grace must cover beyond a
// step's pause. Counters are in microseconds.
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
#include "tests/support/delay_relay.h"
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
  testenv::DelayRelay relay;
  netport::NetPort port;
  int slave = -1;  // the PC's side for kPty

  // delayMs > 0 puts a relay holding bytes that long each way between the
  // port and the server.
  bool Open(Path path, bool chardelay, int delayMs = 0) {
    if (!pty.Ok()) return false;
    if (path == kPty) {
      slave = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      return slave >= 0;
    }
    std::vector<std::string> options;
    if (!chardelay) options.push_back("chardelay: false");
    if (!server.Start(pty.SlavePath(), "115200n81", "115200n81", options)) return false;
    if (delayMs <= 0) return port.Open(path == kRfc2217 ? server.Rfc2217Url() : server.SocketUrl());
    const bool rfc2217 = path == kRfc2217;
    if (!relay.Start(rfc2217 ? server.rfc2217_port() : server.socket_port(), delayMs)) return false;
    return port.Open(std::string(rfc2217 ? "rfc2217" : "socket") +
                     "://127.0.0.1:" + std::to_string(relay.port()));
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
  const int delayMs = static_cast<int>(state.range(2));
  if (!line.Open(static_cast<Path>(state.range(0)), state.range(1) != 0, delayMs)) {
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

// An answer's round trip: the PC's write until a Read returns the far
// end's answer, the far end answering the moment it has the byte (a
// handheld that takes no time). The part beyond a step's pause is what the
// answer grace must cover; with delay_ms a relay adds a network's latency
// each way.
void BM_AnswerRoundTrip(benchmark::State& state) {
  Measure(state, [](Line& line) {
    line.Write('q');
    return line.pty.Receive(1, kByteBoundMs).size() == 1 && line.pty.Send("a") && line.ReadOne();
  });
}

void Paths(benchmark::internal::Benchmark* b) {
  b->ArgNames({"path", "chardelay", "delay_ms"});
  b->Args({kPty, 0, 0});
  for (int path : {kRfc2217, kSocket}) {
    for (int chardelay : {1, 0}) b->Args({path, chardelay, 0});
  }
  b->Iterations(kSamples)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// The same paths, and a LAN-like and a slow network in front of the RFC
// 2217 port.
void RoundTripPaths(benchmark::internal::Benchmark* b) {
  Paths(b);
  for (int delayMs : {1, 5, 20}) b->Args({kRfc2217, 1, delayMs});
}

BENCHMARK(BM_WriteToFarEnd)->Apply(Paths);
BENCHMARK(BM_FarEndToRead)->Apply(Paths);
BENCHMARK(BM_AnswerRoundTrip)->Apply(RoundTripPaths);

}  // namespace
