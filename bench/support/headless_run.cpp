/*
 * Starts the headless program and its simulated handhelds as child processes, waits for them, and
 * turns exit statuses, resource usage and line logs into benchmark figures. A run starts the
 * handhelds first and waits for each one's link, because the program is given those links as its
 * ports. It then runs the program to its end, and only after that reaps the handhelds. The
 * processes leave their output and logs in one work folder, and the gap measurements read the logs
 * from there, so they must run before the caller removes it. The floor and processor-list helpers
 * supply what the runs are compared with and where they are placed.
 */
#include "bench/support/headless_run.h"

#include <fcntl.h>
#include <sched.h>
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
#include <iterator>
#include <sstream>

#include "link/comm.h"
#include "sim/byte_log.h"
#include "tests/support/packet_oracle.h"
#include "tests/support/ser2net_process.h"
#include "transfer/pauses.h"

extern char** environ;

namespace bench {

namespace {

namespace fs = std::filesystem;

// Bound for the simulated handheld to link its line, in ms.
constexpr int kLinkBoundMs = 10000;
constexpr int kPollStepMs = 5;
constexpr double kUsPerS = 1e6;
// Linux gives ru_maxrss in KiB, so a reading of 51200 is reported as 50 MiB.
constexpr double kKibPerMib = 1024;
constexpr double kUsPerMs = 1000;
// A piece of block data and the pause after it (the code download's).
constexpr size_t kPieceBytes = codedownload::kPieceBytes;
// In microseconds, as the log entries' times are. A gap below this is short, and the excess of a
// long gap is counted from here, not from kLongGapUs.
constexpr double kPiecePauseUs = codedownload::kPieceDelayMs * kUsPerMs;
// Gaps from the pause up to and including this bound count as neither short nor long, which leaves
// room for ordinary wake-up delay.
constexpr double kLongGapUs = 2500;

// Runs fn with this thread's processors set to cpus (none: unchanged), so
// that a process it starts inherits them; the old set comes back after.
template <typename Fn>
auto OnCpus(const std::vector<int>& cpus, Fn fn) {
  cpu_set_t saved;
  // When the current set cannot be read there is nothing to restore later, so fn then runs
  // unpinned.
  const bool pin = !cpus.empty() && ::sched_getaffinity(0, sizeof saved, &saved) == 0;
  if (pin) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
  }
  // A child takes its processor set from the thread that starts it, so fn has to start the process
  // before it returns. Restoring the set afterwards does not touch the child.
  auto result = fn();
  if (pin) ::sched_setaffinity(0, sizeof saved, &saved);
  return result;
}

// The user and system time of a process that has ended but is not reaped
// yet, its own without its children's, in s; -1 when it cannot be read.
double OwnCpuOfZombie(pid_t pid) {
  // The kernel keeps this entry until the process is reaped, so the call belongs between its end
  // and the wait4 that collects it.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may
  // hold anything: state is field 3, utime 14, stime 15.
  const size_t close = stat.rfind(')');
  // A missing entry reads as an empty string and ends here too.
  if (close == std::string::npos) return -1;
  // Skips the parenthesis and the space after it, so the first word read is field 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n >= 14) ticks += std::stod(field);
  }
  // The times are in clock ticks: at 100 ticks per second, 250 ticks are 2.5 s.
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Starts args[0], taken as a path and not looked up in PATH, with exactly the environment given.
// Returns -1 when the start fails; otherwise the caller must wait for the process. The child's
// output files are emptied first, so a second run in the same folder replaces the first one's.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& outPath, const std::string& errPath) {
  // posix_spawn wants writable char pointers, so they point into these copies. The copies must not
  // change or go away before the call.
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
  // posix_spawn returns an error number instead of setting errno, and pid is unspecified after a
  // failure, hence the reset to -1.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The program's settings and history stay out of the user's folder: they
// go to folders of work.
void AddProgramEnv(const std::string& work, std::vector<std::string>* env) {
  fs::create_directories(work + "/config");
  // The XDG rules want the runtime folder open to its owner alone; setting the mode separately
  // makes it independent of the umask.
  fs::create_directories(work + "/runtime");
  ::chmod((work + "/runtime").c_str(), 0700);
  env->push_back("XDG_CONFIG_HOME=" + work + "/config");
  env->push_back("XDG_RUNTIME_DIR=" + work + "/runtime");
  env->push_back("XDG_STATE_HOME=" + work + "/state");
  // Lets Qt start on a machine without a display.
  env->push_back("QT_QPA_PLATFORM=offscreen");
}

// Waits until the link exists; false when the bound passes first.
bool WaitForLink(const std::string& link) {
  // lstat looks at the link itself, so its presence is enough whatever it points to. The bound
  // adds up the sleeps and not the real time: the wait gives up after 2001 steps of 5 ms, when
  // waited is 10005.
  struct stat st;
  for (int waited = 0; ::lstat(link.c_str(), &st) != 0; waited += kPollStepMs) {
    if (waited > kLinkBoundMs) return false;
    usleep(kPollStepMs * 1000);
  }
  return true;
}

// Runs the program with its output in work/out.txt and work/err.txt and
// waits for it: its exit status, wall time, processor time (with that of
// the children it waited for) and peak resident memory, and when ownCpuS is
// given its processor time without its children's. False when it did not
// run.
bool RunProgram(const std::vector<std::string>& program, const std::vector<std::string>& env,
                const std::string& work, int* status, double* wallS, double* cpuS,
                double* peakRssMib, const std::vector<int>& cpus = {},
                double* ownCpuS = nullptr) {
  // The wall time runs from before the start of the process until it is reaped, so it includes
  // loading and shutting down the program.
  const double start = NowS();
  const pid_t pid =
      OnCpus(cpus, [&] { return Spawn(program, env, work + "/out.txt", work + "/err.txt"); });
  if (pid < 0) return false;
  if (ownCpuS != nullptr) {
    // Ended but not reaped: its own times can still be read.
    siginfo_t info{};
    // WNOWAIT leaves the ended process in place. Without it, its /proc entry would be gone and the
    // wait4 below would find no child.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) return false;
    *ownCpuS = OwnCpuOfZombie(pid);
  }
  // These figures cover the program and the descendants it waited for. The times are sums, but the
  // peak memory is that of the largest single process.
  rusage ru{};
  if (::wait4(pid, status, 0, &ru) != pid) return false;
  *wallS = NowS() - start;
  *cpuS = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
  *peakRssMib = static_cast<double>(ru.ru_maxrss) / kKibPerMib;
  return true;
}

}  // namespace

// Adds up pauses only: the probe and the prompt once, the erase pause per sector, and the
// announce, piece, check and commit pauses per block. Time the bytes spend on the line is not in
// it, so a ratio over this floor includes that time as well.
double CodeDownloadFloorMs(std::int64_t n) {
  // The protocol's pauses of a code download, in ms, as the procedure keeps
  // them.
  namespace code = codedownload;
  constexpr std::int64_t kBlock = oracle::kCodeBlockBytes;
  const double perBlock = code::kAnnouncePauseMs +
                          static_cast<double>(kBlock / code::kPieceBytes) * code::kPieceDelayMs +
                          code::kCheckPauseMs + code::kCommitPauseMs;
  const auto bytes = static_cast<std::size_t>(n);
  return kProbeAnswerMs + static_cast<double>(oracle::SectorCount(bytes)) * code::kErasePauseMs +
         code::kPromptPauseMs + static_cast<double>(oracle::BlockCount(bytes)) * perBlock;
}

// The processors this thread may use, in ascending order, which can be fewer than the machine has.
// Empty when the set cannot be read.
std::vector<int> AllowedCpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Reads a list such as "0,2-4" into 0, 2, 3, 4, keeping the order given and any duplicates. One
// malformed part, as in "0,x", empties the whole result, and OnCpus takes an empty list as no
// pinning.
std::vector<int> ParseCpuList(const std::string& text) {
  std::vector<int> cpus;
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    int first = 0;
    int last = 0;
    char dash = 0;
    std::istringstream range(part);
    if (!(range >> first)) return {};
    // A lone number is a range of one. A dash must be followed by a number, so "3-" is refused.
    last = first;
    if (range >> dash && (dash != '-' || !(range >> last))) return {};
    // The upper bound keeps each number within the cpu_set_t that OnCpus fills.
    if (first < 0 || last < first || last >= CPU_SETSIZE) return {};
    for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
  }
  return cpus;
}

// Joins neighbours that rise by one into ranges: 0, 1, 2, 5 becomes "0-2,5".
std::string CpuListText(const std::vector<int>& cpus) {
  std::string text;
  for (size_t i = 0; i < cpus.size(); ++i) {
    size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(cpus[i]);
    if (j > i) text += "-" + std::to_string(cpus[j]);
    // Continues after the run just written; the loop's own step moves past its last member.
    i = j;
  }
  return text;
}

StationsRun RunStationsProgram(const std::string& work, int stations,
                               const std::vector<std::string>& simArgs,
                               const std::vector<std::string>& programArgs,
                               const Placement& placement) {
  StationsRun run;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<pid_t> sims;
  std::vector<std::string> program = {ZORVAN_BINARY, "--start"};
  program.insert(program.end(), programArgs.begin(), programArgs.end());
  for (int i = 1; i <= stations; ++i) {
    const std::string n = std::to_string(i);
    const std::string link = work + "/line" + n;
    std::vector<std::string> sim = {
        HANDHELD_SIM_BINARY,       "--link", link, "--once", "--line-rate", "--log",
        work + "/sim" + n + ".log"};
    sim.insert(sim.end(), simArgs.begin(), simArgs.end());
    sims.push_back(OnCpus(placement.simCpus, [&] {
      return Spawn(sim, env, work + "/sim" + n + ".out", work + "/sim" + n + ".err");
    }));
    if (sims.back() < 0 || !WaitForLink(link)) {
      run.why = "simulated handheld " + n + " did not come up";
      for (pid_t pid : sims) {
        // A failed start left -1 here, and kill with -1 would signal every process this user may
        // signal.
        if (pid <= 0) continue;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
      return run;
    }
    // One port option per station, added only once that station's line exists.
    program.insert(program.end(), {"--port", link});
  }
  // Done after the handhelds have started, so these folders and settings reach the program alone.
  AddProgramEnv(work, &env);
  int status = 0;
  // wait4 counts the program and the stations it waited for.
  if (!RunProgram(program, env, work, &status, &run.wallS, &run.cpuS, &run.peakRssMib,
                  placement.programCpus, &run.parentCpuS)) {
    run.why = "the program did not run";
    return run;
  }
  // The waits block, so they count on each handheld ending by itself. One that ended earlier keeps
  // its status until its turn, so the order does not matter.
  for (pid_t sim : sims) {
    int simStatus = 0;
    ::waitpid(sim, &simStatus, 0);
    if (WIFEXITED(simStatus) && WEXITSTATUS(simStatus) == 0) ++run.simsAsExpected;
  }
  run.ran = true;
  // As shells report it: an exit status as it is, a death by signal as 128 plus the signal, so 137
  // for SIGKILL (9).
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.events = ReadAll(work + "/out.txt");
  run.err = ReadAll(work + "/err.txt");
  return run;
}

// The monotonic clock is not moved by setting the system time, so differences between two calls
// hold as durations.
double NowS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Seconds(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / kUsPerS;
}

// The same seed gives the same bytes in every run, so transfers stay comparable and the caller can
// check what arrived against the same string.
std::string Pattern(std::int64_t n, unsigned seed) {
  std::string out(static_cast<size_t>(n), '\0');
  unsigned x = seed;
  for (char& c : out) {
    // Unsigned arithmetic wraps by definition. The byte comes from bits 16 to 23 because the
    // lowest bits of such a generator repeat after short cycles. Seed 1 gives x = 1103527590 and a
    // first byte of 0xC6.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return out;
}

// A file that cannot be opened reads as empty, the same as an empty one; nothing is reported.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a process started next opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string MakeWorkDir() {
  // mkdtemp writes the unique name into this array, so it cannot be a string constant. The caller
  // removes the folder.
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
  if (simPid < 0 || !WaitForLink(link)) {
    run.why = "the simulated handheld did not come up";
    return run;
  }

  AddProgramEnv(work, &env);
  // ser2net serves the line once the handheld has linked it.
  testenv::Ser2netProcess server;
  std::string port = link;
  if (reach != Reach::kPty) {
    // With its chardelay on, ser2net holds bytes from the device for a short while, which would
    // add to the wait for each answer.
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
  int status = 0;
  if (!RunProgram(program, env, work, &status, &run.wallS, &run.cpuS, &run.peakRssMib)) {
    run.why = "the program did not run";
    return run;
  }
  int simStatus = 0;
  ::waitpid(simPid, &simStatus, 0);
  run.ran = true;
  // Both sides must have exited by themselves with 0. A program that ran but failed leaves ran
  // true and ok false, with the output of both in why.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && WIFEXITED(simStatus) &&
           WEXITSTATUS(simStatus) == 0;
  if (!run.ok) run.why = ProcessOutput(work);
  return run;
}

std::string ProcessOutput(const std::string& work) {
  return ReadAll(work + "/out.txt") + ReadAll(work + "/err.txt") + ReadAll(work + "/sim.err");
}

// Sets the iteration's time by hand, so the benchmark must be registered with UseManualTime. A
// wall time of 10.5 s over a floor of 10 s gives a ratio of 1.05.
void ReportRun(benchmark::State& state, const HeadlessRun& run, double floorMs) {
  state.SetIterationTime(run.wallS);
  const double floorS = floorMs / 1000;
  state.counters["floor_s"] = floorS;
  state.counters["ratio"] = run.wallS / floorS;
  state.counters["cpu_s"] = run.cpuS;
  state.counters["cpu_pct"] = 100 * run.cpuS / run.wallS;
  state.counters["peak_rss_mib"] = run.peakRssMib;
}

// The file name must stay the one the two gap measurements read. Without these arguments there is
// no log, and the gap figures keep their defaults.
std::vector<std::string> LineLogArgs(const std::string& work) {
  return {"--line-log", work + "/line.log"};
}

namespace {

// The figures of a set of gaps, in microseconds.
PieceGaps GapFigures(std::vector<double> us) {
  // Works on its own copy, since it sorts. No gaps at all leaves the defaults and avoids dividing
  // by zero.
  PieceGaps gaps;
  if (us.empty()) return gaps;
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (const double gap : us) {
    sum += gap;
    if (gap < kPiecePauseUs) ++gaps.shortOnes;
    if (gap > kLongGapUs) {
      ++gaps.longOnes;
      // With a 2 ms pause, a gap of 2600 us adds 0.0006 s.
      gaps.longExcessS += (gap - kPiecePauseUs) / kUsPerS;
    }
  }
  gaps.count = static_cast<long>(us.size());
  gaps.minMs = us.front() / kUsPerMs;
  // Of 1000 sorted gaps this is the one at index 10; with fewer than 100 it is the smallest.
  gaps.p1Ms = us[us.size() / 100] / kUsPerMs;
  gaps.medianMs = us[us.size() / 2] / kUsPerMs;
  gaps.meanMs = sum / static_cast<double>(us.size()) / kUsPerMs;
  return gaps;
}

}  // namespace

PieceGaps MeasurePieceGaps(const std::string& work) {
  std::vector<double> us;
  // Points into log below, which therefore must stay unchanged while the loop runs.
  const sim::LogEntry* piece = nullptr;
  const std::vector<sim::LogEntry> log = sim::ParseLog(ReadAll(work + "/line.log"));
  for (const sim::LogEntry& e : log) {
    // Only the program's writes count, so a gap runs across whatever arrived in between.
    if (e.kind != '>') continue;
    if (piece != nullptr) us.push_back(static_cast<double>(e.us - piece->us));
    // Only a write of exactly a piece's size opens a gap, while the next write of any size closes
    // it. Pauses after commands thus stay out of the figures.
    piece = e.bytes.size() == kPieceBytes ? &e : nullptr;
  }
  return GapFigures(us);
}

// The handheld may read the bytes in other portions than they were written, so writes are matched
// to reads by their position in the stream. Only times from the handheld's log are subtracted, so
// the two logs need no common clock.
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
    // One time per byte, so that an offset in the stream is also the index here.
    if (e.kind == '<') readAt.insert(readAt.end(), e.bytes.size(), e.us);
  }
  std::vector<double> us;
  for (size_t i = 0; i + 1 < writes.size(); ++i) {
    // The later offset is checked against what was read, and that covers the earlier one too. For
    // writes of 3, 16 and 16 bytes the starts are 0, 3 and 19; were 16 the piece size, the gap
    // would be readAt[19] - readAt[3].
    if (!writes[i].second || writes[i + 1].first >= readAt.size()) continue;
    us.push_back(static_cast<double>(readAt[writes[i + 1].first] - readAt[writes[i].first]));
  }
  return GapFigures(us);
}

// The prefix keeps two sets of gaps apart in one report: "far_" turns pace_ms into far_pace_ms.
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
