#include "bench/support/headless_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/byte_log.h"
#include "tests/support/ser2net_process.h"

extern char** environ;

namespace bench {

namespace {

namespace fs = std::filesystem;

// Bound for the simulated handheld to link its line, in ms.
constexpr int kLinkBoundMs = 10000;
constexpr int kPollStepMs = 5;
constexpr double kUsPerS = 1e6;
constexpr double kKibPerMib = 1024;
constexpr double kUsPerMs = 1000;
// A piece of block data and the pause after it.
constexpr size_t kPieceBytes = 16;
constexpr double kPiecePauseUs = 2000;
constexpr double kLongGapUs = 2500;

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> a = args;
  std::vector<std::string> e = env;
  std::vector<char*> argv, envp;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / kUsPerS;
}

std::string Pattern(std::int64_t n, unsigned seed) {
  std::string out(static_cast<size_t>(n), '\0');
  unsigned x = seed;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string MakeWorkDir() {
  char tmpl[] = "/tmp/zorvan-bench-XXXXXX";
  return ::mkdtemp(tmpl);
}

HeadlessRun RunHeadless(const std::string& work, const std::vector<std::string>& simArgs,
                        const std::vector<std::string>& programArgs, int adapterLatencyMs,
                        Reach reach) {
  HeadlessRun run;
  const std::string link = work + "/line";
  std::vector<std::string> sim = {HANDHELD_SIM_BINARY, "--link", link, "--once", "--line-rate"};
  if (adapterLatencyMs != kNoAdapter) {
    sim.insert(sim.end(), {"--adapter-latency", std::to_string(adapterLatencyMs)});
  }
  sim.insert(sim.end(), simArgs.begin(), simArgs.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  const pid_t simPid = Spawn(sim, env, work + "/sim.out", work + "/sim.err");
  struct stat st;
  for (int waited = 0; ::lstat(link.c_str(), &st) != 0; waited += kPollStepMs) {
    if (simPid < 0 || waited > kLinkBoundMs) {
      run.why = "the simulated handheld did not come up";
      return run;
    }
    usleep(kPollStepMs * 1000);
  }

  // The program's settings and history stay out of the user's folder.
  fs::create_directories(work + "/config");
  fs::create_directories(work + "/runtime");
  ::chmod((work + "/runtime").c_str(), 0700);
  env.push_back("XDG_CONFIG_HOME=" + work + "/config");
  env.push_back("XDG_RUNTIME_DIR=" + work + "/runtime");
  env.push_back("XDG_STATE_HOME=" + work + "/state");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  // ser2net serves the line once the handheld has linked it.
  testenv::Ser2netProcess server;
  std::string port = link;
  if (reach != Reach::kPty) {
    if (!server.Start(link, "115200n81", "115200n81", {"chardelay: false"})) {
      run.why = "ser2net did not come up: " + server.log_text();
      ::kill(simPid, SIGTERM);
      ::waitpid(simPid, nullptr, 0);
      return run;
    }
    port = reach == Reach::kRfc2217 ? server.Rfc2217Url() : server.SocketUrl();
  }
  std::vector<std::string> program = {ZORVAN_BINARY, "--start", "--port", port};
  program.insert(program.end(), programArgs.begin(), programArgs.end());
  const double start = NowS();
  const pid_t pid = Spawn(program, env, work + "/out.txt", work + "/err.txt");
  int status = 0;
  rusage ru{};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) {
    run.why = "the program did not run";
    return run;
  }
  run.wallS = NowS() - start;
  run.cpuS = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
  run.peakRssMib = static_cast<double>(ru.ru_maxrss) / kKibPerMib;
  int simStatus = 0;
  ::waitpid(simPid, &simStatus, 0);
  run.ran = true;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && WIFEXITED(simStatus) &&
           WEXITSTATUS(simStatus) == 0;
  if (!run.ok) run.why = ProcessOutput(work);
  return run;
}

std::string ProcessOutput(const std::string& work) {
  return ReadAll(work + "/out.txt") + ReadAll(work + "/err.txt") + ReadAll(work + "/sim.err");
}

void ReportRun(benchmark::State& state, const HeadlessRun& run, double floorMs) {
  state.SetIterationTime(run.wallS);
  const double floorS = floorMs / 1000;
  state.counters["floor_s"] = floorS;
  state.counters["ratio"] = run.wallS / floorS;
  state.counters["cpu_s"] = run.cpuS;
  state.counters["cpu_pct"] = 100 * run.cpuS / run.wallS;
  state.counters["peak_rss_mib"] = run.peakRssMib;
}

std::vector<std::string> LineLogArgs(const std::string& work) {
  return {"--line-log", work + "/line.log"};
}

namespace {

// The figures of a set of gaps, in microseconds.
PieceGaps GapFigures(std::vector<double> us) {
  PieceGaps gaps;
  if (us.empty()) return gaps;
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (const double gap : us) {
    sum += gap;
    if (gap < kPiecePauseUs) ++gaps.shortOnes;
    if (gap > kLongGapUs) {
      ++gaps.longOnes;
      gaps.longExcessS += (gap - kPiecePauseUs) / kUsPerS;
    }
  }
  gaps.count = static_cast<long>(us.size());
  gaps.minMs = us.front() / kUsPerMs;
  gaps.p1Ms = us[us.size() / 100] / kUsPerMs;
  gaps.medianMs = us[us.size() / 2] / kUsPerMs;
  gaps.meanMs = sum / static_cast<double>(us.size()) / kUsPerMs;
  return gaps;
}

}  // namespace

PieceGaps MeasurePieceGaps(const std::string& work) {
  std::vector<double> us;
  const sim::LogEntry* piece = nullptr;
  const std::vector<sim::LogEntry> log = sim::ParseLog(ReadAll(work + "/line.log"));
  for (const sim::LogEntry& e : log) {
    if (e.kind != '>') continue;
    if (piece != nullptr) us.push_back(static_cast<double>(e.us - piece->us));
    piece = e.bytes.size() == kPieceBytes ? &e : nullptr;
  }
  return GapFigures(us);
}

PieceGaps MeasureFarEndPieceGaps(const std::string& work, const std::string& simLog) {
  // Where each of the program's writes begins in the stream it sent, and
  // whether it was a piece.
  std::vector<std::pair<size_t, bool>> writes;
  size_t sent = 0;
  for (const sim::LogEntry& e : sim::ParseLog(ReadAll(work + "/line.log"))) {
    if (e.kind != '>') continue;
    writes.emplace_back(sent, e.bytes.size() == kPieceBytes);
    sent += e.bytes.size();
  }
  // When the handheld read each byte of that stream.
  std::vector<std::int64_t> readAt;
  for (const sim::LogEntry& e : sim::ParseLog(ReadAll(simLog))) {
    if (e.kind == '<') readAt.insert(readAt.end(), e.bytes.size(), e.us);
  }
  std::vector<double> us;
  for (size_t i = 0; i + 1 < writes.size(); ++i) {
    if (!writes[i].second || writes[i + 1].first >= readAt.size()) continue;
    us.push_back(static_cast<double>(readAt[writes[i + 1].first] - readAt[writes[i].first]));
  }
  return GapFigures(us);
}

void ReportPieceGaps(benchmark::State& state, const PieceGaps& gaps, const std::string& prefix) {
  state.counters[prefix + "min_gap_ms"] = gaps.minMs;
  state.counters[prefix + "p1_gap_ms"] = gaps.p1Ms;
  state.counters[prefix + "median_gap_ms"] = gaps.medianMs;
  state.counters[prefix + "pace_ms"] = gaps.meanMs;
  state.counters[prefix + "short_gaps"] = static_cast<double>(gaps.shortOnes);
  state.counters[prefix + "long_gaps"] = static_cast<double>(gaps.longOnes);
  state.counters[prefix + "long_excess_s"] = gaps.longExcessS;
}

}  // namespace bench
