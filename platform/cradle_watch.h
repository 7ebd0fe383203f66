// Following the cradle folder (cradles.h) as cradles come and go, through
// the kernel's file notifications (inotify), never by looking again on a
// timer. Any front end may follow cradles with it: the command line's
// stations parent polls Fd() with its pipes; a window puts a socket
// notifier on it. It starts no thread and never blocks.
//
//   CradleWatch watch;                      // the folder of CradleDir()
//   if (!watch.Start(&error)) ...           // error says why
//   for (const Cradle& c : watch.Present()) ...   // those there at the start
//   ... when Fd() is readable:
//   for (const CradleChange& change : watch.TakeChanges()) ...
//
// Promises:
// - The folder need not exist: /dev/serial/by-path comes with the first USB
//   serial device and goes with the last, and /dev/serial with it. The
//   watch is then on the nearest folder above it that exists and moves down
//   as the folders appear (and back up when they go), so a cradle in a
//   folder made after Start is seen as one that comes.
// - A change is told once; a cradle whose entry goes and comes back
//   between two calls is told as neither. Cradles are told by label: a
//   cradle's device may change (another tty number) without a change.
// - Whenever a notification comes, the folder is read again whole and
//   compared with what was there before, so notifications the kernel drops
//   (a full queue) lose nothing.
#pragma once

#include <string>
#include <vector>

#include "cradles.h"

// A cradle that came (present) or went (not present).
struct CradleChange {
  Cradle cradle;  // as it was last seen (a cradle that went: before it went)
  bool present;
};

class CradleWatch {
 public:
  // The folder of CradleDir() and the home controller of SysfsDir().
  CradleWatch();
  CradleWatch(std::string folder, std::string homeController);
  ~CradleWatch();
  CradleWatch(const CradleWatch&) = delete;
  CradleWatch& operator=(const CradleWatch&) = delete;

  // Starts watching and reads the folder. False with *error (the system's
  // reason) when notifications cannot be had.
  bool Start(std::string* error);

  // Readable when something may have changed; -1 before Start.
  int Fd() const { return m_fd; }

  // What came and went since the last call (or Start): those that went,
  // then those that came, each in label order; empty when nothing did.
  // Takes the pending notifications without waiting.
  std::vector<CradleChange> TakeChanges();

  // The cradles present as last read.
  const std::vector<Cradle>& Present() const { return m_present; }

  const std::string& folder() const { return m_folder; }

 private:
  // Watches the folder, or the nearest folder above it that exists.
  void Rearm();

  std::string m_folder;
  std::string m_home;
  int m_fd = -1;
  int m_wd = -1;
  std::string m_watched;  // the folder watched now
  std::vector<Cradle> m_present;
};
