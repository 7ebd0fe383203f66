// Interrupt requests: SIGINT, SIGTERM and SIGHUP ending a run cleanly, and
// the program's own request to stop an exchange (a window's Stop button),
// acted on at the same points.
//
// Once InterruptInstall has run, those signals no longer end the process at
// once: the handler only notes the signal (without SA_RESTART, so that a
// pause or a wait in progress wakes up). The layer acts on it at the points
// where the program waits or talks to the line (Sleep, ReadFile, WriteFile,
// PeekMessageA, and an idle window's event loop), never in the middle of
// storing a file: there InterruptCheck
// calls the hook, which is expected to end the process. Without an
// installed hook nothing happens, and the signals keep their default action.
#pragma once

#include <functional>

// Called once, at a safe point, with the signal's number; must not return
// (it ends the process, e.g. with _exit(128 + signo)).
using InterruptHook = std::function<void(int signo)>;

// Installs the signal handlers and the hook. A signal that came before a
// hook was installed is acted on at the next check.
void InterruptInstall(InterruptHook hook);

// The signal noted so far (0 when none).
int InterruptPending();

// A descriptor that becomes readable when a signal is noted (-1 before
// InterruptInstall), so that an event loop that waits for input can wake
// and reach a check (afxwin.h, AfxWatchInterrupts). Reading it drains it.
int InterruptWakeFd();

// At a safe point: when a signal has been noted, runs the hook (once).
// Should the hook return, the process ends with 128 + the signal's number.
// Otherwise, when the program asked to stop (InterruptRequestStop), runs
// the hook with kInterruptStop; the program goes on when it returns.
void InterruptCheck();

// What the hook is called with for a stop the program asked for itself
// (a window's Stop button), which ends the exchange but not the process.
constexpr int kInterruptStop = -1;

// Notes a stop request: the next safe point runs the hook with
// kInterruptStop, as it would for a signal, and nothing is written to the
// line after it. A signal noted meanwhile still wins. Without an installed
// hook nothing happens.
void InterruptRequestStop();
// Forgets a stop request not yet acted on (the exchange it was meant for
// has ended).
void InterruptCancelStop();
// TRUE while a stop request waits for a safe point.
bool InterruptStopPending();

// The exit status for a signal: 128 + its number (130 for SIGINT).
constexpr int InterruptExitStatus(int signo) { return 128 + signo; }
