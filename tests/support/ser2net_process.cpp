/*
 * Runs ser2net as a child that offers one serial device on two loopback ports, one with telnet and
 * RFC 2217 and one with plain TCP. Start picks the ports, writes the configuration, spawns the
 * program and polls Listening until both ports are up. Stop asks with SIGTERM and falls back to
 * Kill, and each path that reaps the child sets pid_ to -1. The two free functions at the top work
 * without any server and give other fixtures a port number or a listening socket.
 */
#include "tests/support/ser2net_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "tests/support/test_env.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawnp so that the child
// inherits the environment.
extern char** environ;

namespace testenv {

namespace {

// Pause between looks at the server, ms.
constexpr int kPollStepMs = 5;
constexpr int kSignalStatusBase = 128;
// The state of a listening socket in /proc/net/tcp.
constexpr const char* kListenState = "0A";

}  // namespace

// Binds to port 0, so the kernel picks an unused port, and reads the choice back with getsockname.
// The socket is closed before returning, so the number is not reserved. Returns 0 on failure.
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// Unlike FreeLoopbackPort this keeps the socket, so the port stays taken until the caller closes
// the returned descriptor. On failure it returns -1 and leaves *port untouched.
int ListenOnLoopback(int backlog, std::uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

Ser2netProcess::~Ser2netProcess() {
  if (running()) Stop();
}

bool Ser2netProcess::Start(const std::string& device, const std::string& rfc2217Line,
                           const std::string& socketLine, const std::vector<std::string>& options) {
  const std::string dir = MakeTempDir("ser2net");
  rfc2217_port_ = FreeLoopbackPort();
  // The first socket is closed by now, so the kernel may give the same number again, and the two
  // accepters cannot share one.
  do {
    socket_port_ = FreeLoopbackPort();
  } while (socket_port_ == rfc2217_port_);
  if (rfc2217_port_ == 0 || socket_port_ == 0) return false;

  std::string optionLines;
  // The heading appears only when there are options to put under it. The finished block is used
  // for both connections, and its indentation is part of the YAML structure.
  if (!options.empty()) optionLines = "  options:\n";
  for (const std::string& o : options) optionLines += "    " + o + "\n";
  std::ostringstream config;
  config << "%YAML 1.1\n---\n"
         << "connection: &rfc2217\n"
         << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217_port_ << "\n"
         << "  connector: serialdev," << device << "," << rfc2217Line << ",local\n"
         << optionLines << "connection: &socket\n"
         << "  accepter: tcp,127.0.0.1," << socket_port_ << "\n"
         << "  connector: serialdev," << device << "," << socketLine << ",local\n"
         << optionLines;
  config_ = config.str();
  const std::string config_path = dir + "/ser2net.yaml";
  WriteFile(config_path, config_);
  log_path_ = dir + "/ser2net.log";

  // -n: stay in the foreground; -u: no UUCP lock files (a test runs as any
  // user); -c: only this configuration.
  std::vector<std::string> argv_text = {"ser2net", "-n", "-u", "-c", config_path};
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change until the spawn has returned.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The actions run in the order added: the log becomes standard output first, then standard error
  // is made a copy of it. Reversed, errors would go to the test's own output.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Looks the program up in PATH and returns an error number directly instead of setting errno.
  const int rc = ::posix_spawnp(&pid_, "ser2net", &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // After a failed spawn the stored pid is unspecified, so it must not be left for a later kill.
    pid_ = -1;
    return false;
  }
  for (int waited = 0; waited < kStartBoundMs; waited += kPollStepMs) {
    if (Listening()) return true;
    int wait_status = 0;
    // A child that has already exited, over a bad configuration for instance, ends the wait early
    // and is reaped here.
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    SleepMs(kPollStepMs);
  }
  Stop();
  return false;
}

bool Ser2netProcess::Listening() const {
  // Both ports listen when /proc/net/tcp shows them in the listening state;
  // connecting to find out would make ser2net open the device.
  FILE* f = std::fopen("/proc/net/tcp", "r");
  if (f == nullptr) return false;
  bool rfc2217 = false, socket = false;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned int slot = 0, local_addr = 0, local_port = 0, remote_addr = 0, remote_port = 0;
    char state[8] = {0};
    // The table's heading line does not yield six fields and is skipped. Ports are in hexadecimal,
    // so 1F90 is read as 8080 and compares directly with the stored numbers.
    if (std::sscanf(line, " %u: %8X:%4X %8X:%4X %7s", &slot, &local_addr, &local_port, &remote_addr,
                    &remote_port, state) != 6) {
      continue;
    }
    // Other states are passed over because a connection's own entry can carry the same local port.
    if (std::string(state) != kListenState) continue;
    if (local_port == rfc2217_port_) rfc2217 = true;
    if (local_port == socket_port_) socket = true;
  }
  std::fclose(f);
  return rfc2217 && socket;
}

// Gives the exit status, or 128 plus the signal number: 143 when SIGTERM itself ended it, 137 when
// the bound passed and Kill was needed. With no child it returns -1.
int Ser2netProcess::Stop() {
  if (!running()) return -1;
  ::kill(pid_, SIGTERM);
  for (int waited = 0; waited <= kStopBoundMs; waited += kPollStepMs) {
    int wait_status = 0;
    if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                    : kSignalStatusBase + WTERMSIG(wait_status);
    }
    SleepMs(kPollStepMs);
  }
  Kill();
  return kSignalStatusBase + SIGKILL;
}

// The wait can block without a bound because SIGKILL cannot be caught or ignored; it also keeps
// the child from staying a zombie.
void Ser2netProcess::Kill() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  int wait_status = 0;
  ::waitpid(pid_, &wait_status, 0);
  pid_ = -1;
}

std::string Ser2netProcess::Rfc2217Url() const {
  return "rfc2217://127.0.0.1:" + std::to_string(rfc2217_port_);
}

std::string Ser2netProcess::SocketUrl() const {
  return "socket://127.0.0.1:" + std::to_string(socket_port_);
}

// Read from disk at each call, so it can be used while the server is still writing.
std::string Ser2netProcess::log_text() const { return ReadFile(log_path_); }

}  // namespace testenv
