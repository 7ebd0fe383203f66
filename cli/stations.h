// Several stations from one command: `zorvan --start --port COM1 --port COM2
// ...` runs one exchange per port at once, each in a child process of this
// program run with the station's command line (exchange/station_command.h:
// --start --events --quiet, this run's --lang, --port and the options the
// user gave that a station takes), and follows them through their events
// only, never through their texts.
//
// On a terminal the parent shows one progress line per station, redrawn in
// place on standard error, with the stations' transcript lines above them
// on standard output, each prefixed with its port ("COM2: order.dat"); on a
// pipe only the prefixed lines (stations_view.h). With --events it writes
// the stations' events instead, each with a "port" field. SIGINT, SIGTERM
// and SIGHUP are passed on to every station, which stops as a single run
// does. At the end a table (port, device, procedure, file, bytes, seconds,
// outcome) goes to standard error (stations_summary.h). Serving (--serve),
// each station runs exchange after exchange until a signal; its line says
// when it waits for a handheld, and the table counts the exchanges each did
// and failed instead.
#pragma once

#include <optional>
#include <vector>

#include "cli/command_line.h"
#include "cli/preflight.h"
#include "cli/station_child.h"

class StationsView;

// Stations that come while the others run (cradles followed,
// cradle_follow.h). The parent polls the source's descriptor with the
// stations' pipes and lets it look after each pass.
class StationSource {
 public:
  virtual ~StationSource() = default;
  // Polled with the stations' pipes; -1 for none.
  virtual int Fd() const = 0;
  // Milliseconds until the source needs a look though Fd() stays quiet;
  // -1 for never.
  virtual int WaitMs() const = 0;
  // Before each pass: ready tells whether Fd() became readable. The source
  // may add stations at the end of stations (started with options), restart
  // the ones it added and tell the view; stopping (a signal came) asks it
  // to start nothing more.
  virtual void Look(std::vector<Station>& stations, StationsView& view,
                    const StationOptions& options, bool ready, bool stopping) = 0;
};

// The exit status of several stations from theirs: 0 when every station
// succeeded; the stations' common status when all ended with the same one
// (every port failed to open: 3; no handheld answered anywhere: 4);
// otherwise 1. A signal to the parent makes it 128 + its number.
int StationsExitStatus(const std::vector<int>& statuses, int signo);

// Runs the stations of line's ports (at least two, no two the same) to
// their end, each given image (as it was when the command began) or none;
// returns the exit status above. With a source, also the stations it adds,
// and until a signal even while there is none.
int RunStations(const CommandLine& line, const std::optional<ChosenImage>& image,
                StationSource* source = nullptr);
