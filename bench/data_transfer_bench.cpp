// Whole data file transfers of 1 MiB, each one run of the headless program
// against the simulated handheld with its line-rate emulation on. The
// protocol paces the line with fixed pauses, so the figure that matters is
// how close the wall time comes to the sum of those pauses (the floor), and
// how little processor time the program spends meanwhile.
//
// Counters: floor_s (sum of the protocol's pauses), ratio (wall / floor),
// cpu_s and cpu_pct (user + system time of the program, and its share of the
// wall time), peak_rss_mib (the program's peak resident memory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kFileSize = 1024 * 1024;  // bytes
constexpr std::int64_t kBlock = 1024;            // data bytes per block
constexpr std::int64_t kCheck = 2;               // check bytes per block
// The protocol's pauses, in ms.
constexpr double kProbePauseMs = 20;
constexpr double kCommandPauseMs = 10;   // name exchange, upload queries
constexpr double kAnnouncePauseMs = 20;  // download length and start commands
constexpr double kPiecePauseMs = 2;      // after each piece sent, per 16 bytes received
constexpr std::int64_t kPieceSize = 16;  // bytes
// Bound for the simulated handheld to link its line, in ms.
constexpr int kLinkBoundMs = 10000;
constexpr int kPollStepMs = 5;
constexpr double kUsPerS = 1e6;
constexpr double kKibPerMib = 1024;

double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / kUsPerS;
}

std::string Pattern(std::int64_t n) {
  std::string out(static_cast<size_t>(n), '\0');
  unsigned x = 3;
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

// Download: the probe, "nl\r" and "n\r", the length and start commands, 65
// pieces of a full block, and the pieces of a last, shorter one.
double DownloadFloorMs(std::int64_t size) {
  const std::int64_t rest = size % kBlock;
  const std::int64_t pieces = size / kBlock * ((kBlock + kCheck + kPieceSize - 1) / kPieceSize) +
                              (rest > 0 ? (rest + kCheck + kPieceSize - 1) / kPieceSize : 0);
  return kProbePauseMs + 2 * kCommandPauseMs + 2 * kAnnouncePauseMs +
         static_cast<double>(pieces) * kPiecePauseMs;
}

// Upload: the probe, five queries, and a pause before every 16th byte received.
double UploadFloorMs(std::int64_t size) {
  const std::int64_t blocks = (size + kBlock - 1) / kBlock;
  const std::int64_t received = size + kCheck * blocks;
  return kProbePauseMs + 5 * kCommandPauseMs +
         static_cast<double>(received / kPieceSize) * kPiecePauseMs;
}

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

struct Figures {
  double wallS = 0;
  double cpuS = 0;
  double peakRssMib = 0;
  bool ok = false;
  std::string why;
};

// One exchange: the handheld with simArgs on a fresh line, then the headless
// program on that line; the program's own resource use from wait4.
Figures RunExchange(const std::string& work, const std::vector<std::string>& simArgs) {
  Figures f;
  const std::string link = work + "/line";
  std::vector<std::string> sim = {HANDHELD_SIM_BINARY, "--link", link, "--once", "--line-rate"};
  sim.insert(sim.end(), simArgs.begin(), simArgs.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  const pid_t simPid = Spawn(sim, env, work + "/sim.out", work + "/sim.err");
  struct stat st;
  for (int waited = 0; ::lstat(link.c_str(), &st) != 0; waited += kPollStepMs) {
    if (simPid < 0 || waited > kLinkBoundMs) {
      f.why = "the simulated handheld did not come up";
      return f;
    }
    usleep(kPollStepMs * 1000);
  }

  // The program's settings stay out of the user's folder.
  fs::create_directories(work + "/config");
  fs::create_directories(work + "/runtime");
  ::chmod((work + "/runtime").c_str(), 0700);
  env.push_back("XDG_CONFIG_HOME=" + work + "/config");
  env.push_back("XDG_RUNTIME_DIR=" + work + "/runtime");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  const double start = NowS();
  const pid_t pid =
      Spawn({ZORVAN_BINARY, "--start", "--port", link}, env, work + "/out.txt", work + "/err.txt");
  int status = 0;
  rusage ru{};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) {
    f.why = "the program did not run";
    return f;
  }
  f.wallS = NowS() - start;
  f.cpuS = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
  f.peakRssMib = static_cast<double>(ru.ru_maxrss) / kKibPerMib;
  int simStatus = 0;
  ::waitpid(simPid, &simStatus, 0);
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && WIFEXITED(simStatus) &&
         WEXITSTATUS(simStatus) == 0;
  if (!f.ok)
    f.why = ReadAll(work + "/out.txt") + ReadAll(work + "/err.txt") + ReadAll(work + "/sim.err");
  return f;
}

void Report(benchmark::State& state, const Figures& f, double floorMs) {
  state.SetIterationTime(f.wallS);
  const double floorS = floorMs / 1000;
  state.counters["floor_s"] = floorS;
  state.counters["ratio"] = f.wallS / floorS;
  state.counters["cpu_s"] = f.cpuS;
  state.counters["cpu_pct"] = 100 * f.cpuS / f.wallS;
  state.counters["peak_rss_mib"] = f.peakRssMib;
}

std::string MakeWorkDir() {
  char tmpl[] = "/tmp/zorvan-bench-XXXXXX";
  return ::mkdtemp(tmpl);
}

// The headless program keeps data files beside itself.
std::string ProgramDir() { return fs::path(ZORVAN_BINARY).parent_path().string(); }

void BM_DownloadData1MiB(benchmark::State& state) {
  const std::string data = Pattern(kFileSize);
  for (auto _ : state) {
    const std::string work = MakeWorkDir();
    const std::string name = "bench-down-" + std::to_string(::getpid()) + ".bin";
    const std::string source = ProgramDir() + "/" + name;
    WriteAll(source, data);
    fs::create_directories(work + "/handheld");
    const Figures f =
        RunExchange(work, {"--mode", "#", "--folder", work + "/handheld", "--name", name});
    const bool arrived = ReadAll(work + "/handheld/" + name) == data;
    fs::remove(source);
    fs::remove_all(work);
    if (!f.ok || !arrived) {
      state.SkipWithError(("download failed: " + f.why).c_str());
      return;
    }
    Report(state, f, DownloadFloorMs(kFileSize));
  }
}
BENCHMARK(BM_DownloadData1MiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_UploadData1MiB(benchmark::State& state) {
  const std::string data = Pattern(kFileSize);
  for (auto _ : state) {
    const std::string work = MakeWorkDir();
    const std::string name = "bench-up-" + std::to_string(::getpid()) + ".bin";
    const std::string target = ProgramDir() + "/" + name;
    WriteAll(work + "/source.bin", data);
    const Figures f = RunExchange(work, {"--mode", "%", "--source", work + "/source.bin",
                                         "--upload-mode", "overwrite", "--name", name});
    const bool stored = ReadAll(target) == data;
    fs::remove(target);
    fs::remove_all(work);
    if (!f.ok || !stored) {
      state.SkipWithError(("upload failed: " + f.why).c_str());
      return;
    }
    Report(state, f, UploadFloorMs(kFileSize));
  }
}
BENCHMARK(BM_UploadData1MiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
