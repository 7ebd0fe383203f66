// The command line of one station: the contract between a parent (the
// command line's stations, the station board) and the child process that
// is the station. The child is this program run as
//   zorvan --start --events --quiet --lang L --port P [passed on]
// one exchange (or, serving, one after another) reported only through its
// events (events.h), in the parent's language L; then the options the
// parent passes on, in the order below. A station is only ever given the
// image its parent names: without one it is told --no-file, so that it
// never falls back on the path stored for the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a parent passes on to its stations, each as the user or the board
// gave it (already checked); an option not given is not passed.
struct StationOptions {
  std::optional<std::string> file;           // --file: the firmware image; --no-file without
  std::optional<std::string> map;            // --map: its symbol map
  std::optional<std::string> imageSha256;    // --image-sha256: the image as it was chosen
  std::optional<std::string> dataDir;        // --data-dir
  std::optional<std::string> grace;          // --grace, ms
  bool serve = false;                        // --serve
  std::optional<std::string> probeInterval;  // --probe-interval, ms
  std::optional<std::string> recordTo;       // --record-to: the line's server
};

// The arguments after the program's name that make it the station on port.
std::vector<std::string> StationArguments(const std::string& port, const StationOptions& options);

// A station that ended by itself while its port is there (it did not open
// at the first probe: udev still setting it up, another program holding
// it) is started again after a pause: first this, in ms, then twice the
// last pause each time up to the most; a child that ran for the most
// starts over from the first.
constexpr int kFirstRestartMs = 1000;
constexpr int kMostRestartMs = 60000;
// The pause before the next start, given the pause before the last one (0
// for none yet) and how long the last child ran, ms.
int NextRestartPauseMs(int lastPauseMs, std::int64_t ranMs);
