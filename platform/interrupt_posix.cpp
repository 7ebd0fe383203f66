#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "interrupt.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_signal = 0;
// A stop the program asked for; set and cleared on the program's thread.
bool g_stop = false;
InterruptHook g_hook;
bool g_running = false;
// The self-pipe that wakes an event loop: [0] read, [1] write.
int g_wake[2] = {-1, -1};

void NoteSignal(int signo) {
  if (g_signal == 0) g_signal = signo;
  if (g_wake[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_wake[1], &byte, 1);
    errno = saved;
  }
}

}  // namespace

void InterruptInstall(InterruptHook hook) {
  g_hook = std::move(hook);
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wake[0] = g_wake[1] = -1;
  }
  struct sigaction sa = {};
  sa.sa_handler = NoteSignal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a sleep or poll in progress returns EINTR and the caller
  // reaches its check at once.
  sa.sa_flags = 0;
  for (int signo : kSignals) ::sigaction(signo, &sa, nullptr);
}

int InterruptPending() { return g_signal; }

int InterruptWakeFd() { return g_wake[0]; }

void InterruptRequestStop() { g_stop = true; }

void InterruptCancelStop() { g_stop = false; }

bool InterruptStopPending() { return g_stop; }

void InterruptCheck() {
  const int signo = g_signal;
  if (signo == 0 && g_stop && g_hook && !g_running) {
    g_stop = false;
    g_running = true;
    g_hook(kInterruptStop);
    g_running = false;
    return;
  }
  if (signo == 0 || !g_hook || g_running) return;
  // The hook may itself wait (closing the port); it must not run again.
  g_running = true;
  g_hook(signo);
  std::fflush(nullptr);
  ::_exit(InterruptExitStatus(signo));
}
