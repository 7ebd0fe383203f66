// Waiting for a descriptor that a library drives itself (a database
// client's socket): ready to read or to write, within a bound, and cut
// short by a signal that interrupt.h has noted, so that a run being ended
// never sits in the wait.
#pragma once

enum class DescriptorWait {
  kReady,        // the descriptor is ready (or has an error the caller will read)
  kTimedOut,     // nothing within the bound
  kInterrupted,  // a signal was noted (InterruptPending)
  kFailed,       // the wait itself failed (a closed descriptor); errno tells
};

// Waits up to ms (0: only looks) for fd to be readable (forRead) and/or
// writable (forWrite).
DescriptorWait WaitForDescriptor(int fd, bool forRead, bool forWrite, int ms);
