// Several stations from one command: `zorvan --start --port COM1 --port COM2
// ...` runs one exchange per port at once, each in a child process of this
// program (`zorvan --start --events --quiet --port X` and the options the
// user gave), and follows them through their events only, never through
// their texts.
//
// On a terminal the parent shows one progress line per station, redrawn in
// place on standard error, with the stations' transcript lines above them
// on standard output, each prefixed with its port ("COM2: order.dat"); on a
// pipe only the prefixed lines. With --events it writes the stations' events
// instead, each with a "port" field. SIGINT, SIGTERM and SIGHUP are passed
// on to every station, which stops as a single run does. At the end a
// table (port, device, procedure, file, bytes, seconds, outcome) goes to
// standard error. Serving (--serve), each station runs exchange after
// exchange until a signal; its line says when it waits for a handheld, and
// the table counts the exchanges each did and failed instead.
#pragma once

#include <string>
#include <vector>

// What the parent passes on to each station, and how it shows them.
struct StationsOptions {
  std::vector<std::string> ports;  // as given, at least two, no two the same
  std::string file;                // --file, with hasFile
  bool hasFile = false;
  std::string map;  // --map, with hasMap
  bool hasMap = false;
  std::string dataDir;  // --data-dir, with hasDataDir
  bool hasDataDir = false;
  std::string grace;  // --grace as given (already checked), with hasGrace
  bool hasGrace = false;
  bool events = false;        // --events: the stations' events with their port
  bool quiet = false;         // --quiet: no progress lines
  bool serve = false;         // --serve: each station keeps serving until interrupted
  std::string probeInterval;  // --probe-interval as given (already checked), with hasProbeInterval
  bool hasProbeInterval = false;
};

// The exit status of several stations from theirs: 0 when every station
// succeeded; the stations' common status when all ended with the same one
// (every port failed to open: 3; no handheld answered anywhere: 4);
// otherwise 1. A signal to the parent makes it 128 + its number.
int StationsExitStatus(const std::vector<int>& statuses, int signo);

// Runs the stations to their end; returns the exit status above.
int RunStations(const StationsOptions& options);
