// What the records cost: one record stored as a station stores it (open the
// run database, one insert, close), the same with N processes writing one
// file at once (records/s and the longest single write, in ms), and a send
// of waiting records to a real PostgreSQL server on loopback (records/s),
// next to a send to a server that takes the connection and never answers
// (the bound, ms).
//
//   cmake --build build -j2 --target records_bench
//   build/bench/records_bench
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/run_id.h"
#include "records/line_server.h"
#include "records/run_database.h"
#include "tests/support/postgres_process.h"
#include "tests/support/ser2net_process.h"
#include "tests/support/test_env.h"

namespace {

using Clock = std::chrono::steady_clock;

RunRecord Sample(int station, int n) {
  RunRecord r;
  r.runId = NewUuid();
  r.startedMs = r.endedMs = WallClockMs();
  r.startedAt = r.endedAt = IsoLocalTime(r.startedMs);
  r.host = "bench";
  r.port = "COM" + std::to_string(station);
  r.procedure = "code download";
  r.imagePath = "/fw/main.bin";
  r.imageSha256 = std::string(64, 'b');
  r.imageBytes = 65536;
  r.outcome = "succeeded";
  r.bytesDone = r.bytesTotal = 81920;
  r.seconds = 17.3;
  r.text = "record " + std::to_string(n);
  return r;
}

// Stores one record as a station does; the ms it took.
double StoreOne(const std::string& path, int station, int n) {
  const Clock::time_point began = Clock::now();
  RunDatabase db;
  std::string error;
  if (!db.Open(path, "bench", "bench", &error) || !db.Insert(Sample(station, n), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::_Exit(1);
  }
  db.Close();
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

void BM_OneStationStoresARecord(benchmark::State& state) {
  const std::string path = testenv::MakeTempDir("bench-one") + "/runs.sqlite";
  int n = 0;
  for (auto _ : state) StoreOne(path, 0, n++);
}
BENCHMARK(BM_OneStationStoresARecord)->Unit(benchmark::kMillisecond);

// state.range(0) processes, each storing 50 records one open at a time.
void BM_StationsStoreAtOnce(benchmark::State& state) {
  const int writers = static_cast<int>(state.range(0));
  constexpr int kEach = 50;
  double longest = 0;
  for (auto _ : state) {
    const std::string dir = testenv::MakeTempDir("bench-many");
    int gate[2];
    int results[2];
    if (::pipe(gate) != 0 || ::pipe(results) != 0) return;
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) > 0) {
        }
        double worst = 0;
        for (int i = 0; i < kEach; ++i)
          worst = std::max(worst, StoreOne(dir + "/runs.sqlite", w, i));
        ::write(results[1], &worst, sizeof worst);
        std::_Exit(0);
      }
      pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(results[1]);
    const Clock::time_point began = Clock::now();
    ::close(gate[1]);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    double worst = 0;
    while (::read(results[0], &worst, sizeof worst) == sizeof worst)
      longest = std::max(longest, worst);
    ::close(results[0]);
  }
  state.SetItemsProcessed(state.iterations() * writers * kEach);
  state.counters["longest_write_ms"] = longest;
}
BENCHMARK(BM_StationsStoreAtOnce)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SendToTheLinesServer(benchmark::State& state) {
  static testenv::PostgresProcess server;
  if (!server.running() && !server.Start()) {
    state.SkipWithError(("no PostgreSQL server: " + server.log_text()).c_str());
    return;
  }
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = testenv::MakeTempDir("bench-send") + "/runs.sqlite";
    RunDatabase db;
    std::string error;
    db.Open(path, "bench", "bench", &error);
    for (int i = 0; i < records; ++i) db.Insert(Sample(1, i), &error);
    state.ResumeTiming();
    const SendResult sent = SendWaiting(db, server.Uri(), kSendWhenAsked);
    if (!sent.error.empty() || sent.sent != records) state.SkipWithError(sent.error.c_str());
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_SendToTheLinesServer)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

// A server that never answers: what an exchange's send costs then.
void BM_SendToAServerThatNeverAnswers(benchmark::State& state) {
  std::uint16_t port = 0;
  const int fd = testenv::ListenOnLoopback(64, &port);
  const std::string uri = "postgresql://bench@127.0.0.1:" + std::to_string(port) + "/bench";
  const std::string path = testenv::MakeTempDir("bench-silent") + "/runs.sqlite";
  RunDatabase db;
  std::string error;
  db.Open(path, "bench", "bench", &error);
  db.Insert(Sample(1, 0), &error);
  for (auto _ : state) SendWaiting(db, uri, kSendAfterExchange);
  ::close(fd);
}
BENCHMARK(BM_SendToAServerThatNeverAnswers)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
