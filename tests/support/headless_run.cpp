/*
 * Runs programs as child processes for tests, in two ways that share one spawn helper. RunProgram
 * sends the output to files, polls until the child exits or its bound passes, and returns status
 * and text together. ZorvanChild keeps a child between calls: Start ties its output to pipes, and
 * Pump moves what has arrived into out_ and err_, which drives both WaitUntil and Wait. Wait
 * collects the exit status; the destructor kills and reaps a child nobody waited for.
 */
#include "tests/support/headless_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>

#include "tests/support/test_env.h"

extern char** environ;

namespace testenv {

namespace {
constexpr int kPollMs = 10;

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Starts binary with args, standard input from /dev/null and the output
// streams as outputs arranges them; the process id, or -1.
pid_t SpawnProgram(const std::string& binary, const std::vector<std::string>& args,
                   const std::function<void(posix_spawn_file_actions_t*)>& outputs) {
  // argv points into the strings of all, so all is filled completely first and must outlive the
  // spawn; growing it later would leave those pointers dangling.
  std::vector<std::string> all = {binary};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  outputs(&actions);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}
}  // namespace

ProcessResult RunZorvan(const std::vector<std::string>& args, int boundMs) {
  return RunProgram(ZORVAN_BINARY, args, boundMs);
}

ProcessResult RunProgram(const std::string& binary, const std::vector<std::string>& args,
                         int boundMs) {
  // Files rather than pipes take the output: the loop below reads nothing, and a child filling a
  // pipe would block until the bound.
  const std::string dir = MakeTempDir("zorvan-run");
  const std::string outPath = dir + "/stdout";
  const std::string errPath = dir + "/stderr";
  const pid_t pid = SpawnProgram(binary, args, [&](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addopen(actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  });

  ProcessResult result;
  if (pid < 0) return result;
  const long deadline = NowMs() + boundMs;
  int wstatus = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (NowMs() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    ::usleep(kPollMs * 1000);
  }
  // A child killed at the bound reports 128 + 9 = 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace testenv

namespace testenv {

namespace {
// Longest single wait on the pipes, in ms: Running() is looked at between.
constexpr int kPumpStepMs = 20;

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Appends what fd holds now to text; closes it (fd = -1) at its end.
void Drain(int& fd, std::string& text) {
  char buf[4096];
  // The descriptor must be non-blocking: the loop ends when read finds no more bytes for now and
  // returns -1, leaving fd open for the next call.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      ::close(fd);
      fd = -1;
    }
    return;
  }
}
}  // namespace

ZorvanChild::~ZorvanChild() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) ::close(outFd_);
  if (errFd_ >= 0) ::close(errFd_);
}

bool ZorvanChild::Start(const std::vector<std::string>& args, const std::string& errPath,
                        const std::string& binary) {
  int outPipe[2];
  int errPipe[2] = {-1, -1};
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return false;
  if (errPath.empty() && ::pipe2(errPipe, O_CLOEXEC) != 0) return false;
  const pid_t pid = SpawnProgram(binary, args, [&](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_adddup2(actions, outPipe[1], 1);
    if (errPath.empty()) {
      posix_spawn_file_actions_adddup2(actions, errPipe[1], 2);
    } else {
      // No O_CREAT, so errPath must already exist; O_NOCTTY keeps a terminal there from becoming
      // the child's controlling one.
      posix_spawn_file_actions_addopen(actions, 2, errPath.c_str(), O_WRONLY | O_NOCTTY, 0);
    }
  });
  ::close(outPipe[1]);
  // With a write end still open here, the pipes would never reach their end and Pump would never
  // return false.
  if (errPipe[1] >= 0) ::close(errPipe[1]);
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  SetNonBlocking(outFd_);
  if (errFd_ >= 0) SetNonBlocking(errFd_);
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

bool ZorvanChild::StartOnTerminal(const std::vector<std::string>& args,
                                  const std::string& ttyPath) {
  const pid_t pid = SpawnProgram(ZORVAN_BINARY, args, [&](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addopen(actions, 1, ttyPath.c_str(), O_WRONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(actions, 1, 2);
  });
  if (pid < 0) return false;
  pid_ = pid;
  return true;
}

bool ZorvanChild::Pump(int waitMs) {
  pollfd fds[2];
  int n = 0;
  if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
  if (n == 0) return false;
  ::poll(fds, static_cast<nfds_t>(n), waitMs);
  if (outFd_ >= 0) Drain(outFd_, out_);
  if (errFd_ >= 0) Drain(errFd_, err_);
  return outFd_ >= 0 || errFd_ >= 0;
}

bool ZorvanChild::WaitFor(const std::string& text, bool onErr, int boundMs) {
  const std::string& stream = onErr ? err_ : out_;
  return WaitUntil([&]() { return stream.find(text) != std::string::npos; }, boundMs);
}

bool ZorvanChild::WaitUntil(const std::function<bool()>& done, int boundMs) {
  const long deadline = NowMs() + boundMs;
  while (!done()) {
    // The condition is tested once more on the way out, since the Pump that saw the pipes end may
    // also have brought the awaited text.
    if (NowMs() > deadline || !Pump(kPumpStepMs)) return done();
  }
  return true;
}

bool ZorvanChild::Running() const {
  if (pid_ <= 0) return false;
  // info starts zeroed because si_pid staying 0 is the sign that the child has not exited; WNOWAIT
  // leaves an exited child to be collected by Wait.
  siginfo_t info = {};
  return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

void ZorvanChild::Signal(int signo) const {
  if (pid_ > 0) ::kill(pid_, signo);
}

int ZorvanChild::Wait(int boundMs) {
  const long deadline = NowMs() + boundMs;
  // Reading goes on until both pipes close, so a child with much output cannot block and its last
  // words are kept; past the bound it is killed, and the loop then drains what is left.
  while (Pump(kPumpStepMs)) {
    if (NowMs() > deadline) ::kill(pid_, SIGKILL);
  }
  int wstatus = 0;
  ::waitpid(pid_, &wstatus, 0);
  // Cleared so that Signal and the destructor cannot hit an unrelated process that was given the
  // same id.
  pid_ = -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace testenv
