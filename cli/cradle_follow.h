// Following cradles: `zorvan --start --serve --cradles` serves every cradle
// (platform/cradles.h) present and each one plugged in later, until a
// signal. Each cradle is a station of the stations parent (stations.h)
// named by its label, a serving child process on `--port LABEL`; the
// parent's pass over the stations lets the follower look at the cradle
// folder's notifications (platform/cradle_watch.h).
//
// - A cradle that comes gets a station, started at once.
// - A cradle that goes keeps its station: its line says "unplugged", and
//   the child, which names its port by the label, finds no device at its
//   probes (not shown, not recorded) until the same label comes back; then
//   it serves again. A cradle plugged into another socket is another
//   station.
// - A station that ends by itself while its cradle is there (its port did
//   not open at the first probe: udev still setting it up, another program
//   holding it) is started again, after 1 s, then twice as long each time
//   up to 60 s, until it has run a minute.
// - Each change is a line on standard error ("usb-1.2: unplugged") and,
//   with --events, a cradle event (docs/events.schema.json).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/stations.h"
#include "platform/cradle_watch.h"

class CradleFollower : public StationSource {
 public:
  // The cradle folder of CradleDir().
  CradleFollower() = default;
  // False with *error when the folder cannot be followed.
  bool Start(std::string* error) { return m_watch.Start(error); }
  const std::string& folder() const { return m_watch.folder(); }

  int Fd() const override { return m_watch.Fd(); }
  int WaitMs() const override;
  void Look(std::vector<Station>& stations, StationsView& view, const StationOptions& options,
            bool ready, bool stopping) override;

 private:
  // What the follower keeps of each station, by the station's index.
  struct Followed {
    std::int64_t startedMs = 0;  // when its child was started last
    std::int64_t restartMs = 0;  // when it is to be started again; 0: not due
    int backoffMs = 0;           // the pause before the last start again
  };

  // Adds and starts the station of a cradle that came.
  void Add(std::vector<Station>& stations, StationsView& view, const StationOptions& options,
           const Cradle& cradle);
  // Starts the child of station i (again).
  void Launch(std::vector<Station>& stations, size_t i, const StationOptions& options);

  CradleWatch m_watch;
  bool m_begun = false;
  std::vector<Followed> m_followed;
};

// Runs the stations of every cradle as above; the exit status is that of
// several stations (stations.h): 128 + the signal's number, or 1 when the
// cradle folder cannot be followed.
int RunCradles(const CommandLine& line, const std::optional<ChosenImage>& image);
