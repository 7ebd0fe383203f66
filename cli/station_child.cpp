#include "cli/station_child.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/module.h"

extern char** environ;

namespace {

// Bytes taken from a station's pipe in one read.
constexpr size_t kReadBytes = 65536;

}  // namespace

bool StartStation(const StationOptions& options, Station* s) {
  std::string self = ExecutablePath();
  if (self.empty()) self = "/proc/self/exe";
  std::vector<std::string> args = StationArguments(s->port, options);
  args.insert(args.begin(), self);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    s->errText = "zorvan: cannot start the station: " + std::string(std::strerror(rc)) + "\n";
    return false;
  }
  s->pid = pid;
  s->outFd = out[0];
  s->errFd = err[0];
  return true;
}

bool ReadInto(int& fd, std::string& text) {
  char buf[kReadBytes];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) {
    text.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n == 0 || errno != EINTR) {
    ::close(fd);
    fd = -1;
  }
  return false;
}

void Reap(Station& s) {
  int ws = 0;
  while (::waitpid(s.pid, &ws, 0) < 0 && errno == EINTR) {
  }
  s.reaped = true;
  if (WIFSIGNALED(ws)) {
    s.killedBy = WTERMSIG(ws);
    s.status = 128 + s.killedBy;
  } else {
    s.status = WEXITSTATUS(ws);
  }
}
