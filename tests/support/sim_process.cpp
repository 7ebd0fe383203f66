/*
 * Spawns the simulator program as a child process and turns the files it leaves behind into data a
 * test can compare. Start lays out a fresh folder, builds the argument list, spawns the child and
 * polls until its link appears. The child is collected through Reap, which moves the object from
 * running to ended and fixes the exit status. The log is parsed anew on each query, so bytes still
 * to be written are missing until the child has ended. Handhelds keeps several such processes,
 * each with its own COM link and folder.
 */
#include "tests/support/sim_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_env.h"

extern char** environ;

namespace testenv {

namespace {

// Pause between looks at the link or at the child, in ms.
constexpr int kPollStepMs = 5;
// Shell convention for a child ended by a signal: SIGKILL (9) gives 137, SIGTERM (15) gives 143.
constexpr int kSignalStatusBase = 128;

}  // namespace

SimProcess::SimProcess() = default;

SimProcess::~SimProcess() {
  if (running()) Stop();
}

std::string SimProcess::DefaultLink() { return ZorvanConfigDir() + "/dosdevices/com1"; }

bool SimProcess::Start(const std::vector<std::string>& args, const std::string& link) {
  dir_ = MakeTempDir("sim");
  link_ = link;
  log_ = dir_ + "/sim.log";
  flash_ = dir_ + "/flash.bin";
  stderr_path_ = dir_ + "/stderr.txt";
  // Forget an earlier run's status, so -1 stands until Reap records the new one.
  status_ = -1;
  ::unlink(link_.c_str());

  std::vector<std::string> argv_text = {HANDHELD_SIM_BINARY, "--link", link_, "--log", log_,
                                        "--flash",           flash_};
  if (adapter_latency_ms_ != kNoAdapter) {
    argv_text.insert(argv_text.end(), {"--adapter-latency", std::to_string(adapter_latency_ms_)});
  }
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers refer into argv_text, so it must not change from here until the spawn; the list
  // has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  const std::string stdout_path = dir_ + "/stdout.txt";
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int rc = ::posix_spawn(&pid_, HANDHELD_SIM_BINARY, &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself. The id is unspecified after a failure, so it is
  // reset to keep running() false.
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  for (int waited = 0; waited < kStartBoundMs; waited += kPollStepMs) {
    // Any old link was removed before the spawn, so one found here is new. If the bound runs out
    // instead, the child stays in pid_ for Stop or the destructor to end.
    if (FileExists(link_)) return true;
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      Reap(wait_status);
      return false;
    }
    SleepMs(kPollStepMs);
  }
  return false;
}

int SimProcess::Stop() {
  if (!running()) return status_;
  ::kill(pid_, SIGTERM);
  if (!WaitExit(kStopBoundMs)) {
    ::kill(pid_, SIGKILL);
    int wait_status = 0;
    ::waitpid(pid_, &wait_status, 0);
    Reap(wait_status);
  }
  return status_;
}

bool SimProcess::WaitExit(int bound_ms) {
  if (!running()) return true;
  // The bound is inclusive: 10 ms looks at 0, 5 and 10, and a bound of 0 still looks once.
  for (int waited = 0; waited <= bound_ms; waited += kPollStepMs) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      Reap(wait_status);
      return true;
    }
    SleepMs(kPollStepMs);
  }
  return false;
}

void SimProcess::Reap(int wait_status) {
  // Once waited for, the id may be given to another process, so it is dropped before anything can
  // signal it again.
  pid_ = -1;
  status_ =
      WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : kSignalStatusBase + WTERMSIG(wait_status);
}

std::string SimProcess::stderr_text() const { return ReadFile(stderr_path_); }

std::vector<sim::LogEntry> SimProcess::LogEntries() const { return sim::ParseLog(ReadFile(log_)); }

std::vector<TimedByte> SimProcess::Flatten(char kind) const {
  std::vector<TimedByte> out;
  for (const sim::LogEntry& e : LogEntries()) {
    if (e.kind != kind) continue;
    // Bytes of one log entry share its time.
    for (std::uint8_t b : e.bytes) out.push_back({e.us, b});
  }
  return out;
}

std::vector<TimedByte> SimProcess::Received() const { return Flatten('<'); }
std::vector<TimedByte> SimProcess::Sent() const { return Flatten('>'); }

std::string SimProcess::ReceivedWhenEnded(int bound_ms) {
  // The result is not checked: after a timeout the string holds what was logged so far.
  WaitExit(bound_ms);
  const sim::Bytes bytes = BytesOf(Received());
  return std::string(bytes.begin(), bytes.end());
}

sim::Bytes SimProcess::BytesOf(const std::vector<TimedByte>& timed) {
  sim::Bytes out;
  for (const TimedByte& t : timed) out.push_back(t.byte);
  return out;
}

sim::Bytes SimProcess::Flash() const {
  const std::string text = ReadFile(flash_);
  return sim::Bytes(text.begin(), text.end());
}

std::string Handhelds::ComLink(int n) {
  return ZorvanConfigDir() + "/dosdevices/com" + std::to_string(n);
}

std::string Handhelds::Folder(int n) const {
  const std::string folder = dir_ + "/hand" + std::to_string(n);
  std::filesystem::create_directories(folder);
  return folder;
}

void Handhelds::Start(int n, std::vector<std::string> args) {
  // The entry stays in sims even when its start fails.
  sims.push_back(std::make_unique<SimProcess>());
  args.insert(args.end(), {"--folder", Folder(n)});
  if (!sims.back()->Start(args, ComLink(n))) {
    ADD_FAILURE() << "handheld on COM" << n << ": " << sims.back()->stderr_text();
  }
}

}  // namespace testenv
