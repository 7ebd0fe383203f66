// One station of the command line's several: a child process of this
// program run with the station's command line (exchange/station_command.h),
// its events on one pipe and its standard error on another, and what its
// events have told so far.
#pragma once

#include <sys/types.h>

#include <string>

#include "exchange/station_command.h"
#include "exchange/station_track.h"

struct Station {
  std::string port;
  pid_t pid = -1;
  int outFd = -1;       // its events
  int errFd = -1;       // its standard error, shown only when it ends without an end event
  std::string pending;  // events read but not yet a whole line
  std::string errText;
  StationTrack track;  // what its events told
  bool reaped = false;
  int status = -1;   // exit status, 128 + the signal when killed
  int killedBy = 0;  // the signal that killed it, if one did
  bool unplugged = false;  // a followed cradle that is not plugged in now (cradle_follow.h)
};

// Starts the station for s->port with options passed on, its output streams
// on pipes. False when it could not be started (the reason in s->errText).
bool StartStation(const StationOptions& options, Station* s);

// Reads what fd holds into text; closes it (fd = -1) at its end. False when
// nothing came.
bool ReadInto(int& fd, std::string& text);

// Waits for the ended station and keeps how it ended.
void Reap(Station& s);
