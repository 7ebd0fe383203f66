#include "cli/stations.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/datadir.h"
#include "cli/shown_line.h"
#include "cli/station_child.h"
#include "cli/stations_summary.h"
#include "cli/stations_view.h"
#include "exchange/exit_status.h"
#include "platform/interrupt.h"
#include "platform/language.h"

namespace {

// After a look at the stations' pipes the parent gathers for this long
// before the next, in ms, unless a signal comes: a look passes over every
// station's pipes, so with many stations it should take many events at once
// rather than one. Events come at most 10 a second from a station and the
// progress lines are redrawn every 100 ms, so nothing shows later for it.
constexpr int kGatherMs = 20;

// What each station is given of the user's options: the image, its map and
// its SHA-256 (no image without --file), the data folder, the grace,
// serving and the line's server (not --line-log, which names one file, nor
// --events and --quiet, which the station's own command line sets).
StationOptions PassedOn(const CommandLine& line, const std::optional<ChosenImage>& image) {
  StationOptions passed;
  passed.file = line.file;
  passed.map = line.map;
  // Every station proves the image as it was when this command began.
  if (image) passed.imageSha256 = image->pin;
  passed.dataDir = line.dataDir;
  if (line.graceMs) passed.grace = std::to_string(*line.graceMs);
  passed.serve = line.serve;
  if (line.probeIntervalMs) passed.probeInterval = std::to_string(*line.probeIntervalMs);
  passed.recordTo = line.recordTo;
  return passed;
}

// Hands the whole lines of the station's events to the view.
void TakeEvents(StationsView& view, Station& s, bool all) {
  size_t start = 0;
  for (size_t end; (end = s.pending.find('\n', start)) != std::string::npos; start = end + 1) {
    view.OnEvent(s, s.pending.substr(start, end - start));
  }
  s.pending.erase(0, start);
  if (all && !s.pending.empty()) {
    view.OnEvent(s, s.pending);
    s.pending.clear();
  }
}

}  // namespace

int StationsExitStatus(const std::vector<int>& statuses, int signo) {
  if (signo != 0) return InterruptExitStatus(signo);
  if (statuses.empty()) return kExitFailure;
  const bool same = std::all_of(statuses.begin(), statuses.end(),
                                [&](int status) { return status == statuses.front(); });
  return same ? statuses.front() : kExitFailure;
}

int RunStations(const CommandLine& line, const std::optional<ChosenImage>& image,
                StationSource* source) {
  // Signals are noted and passed on; the parent itself ends only when every
  // station has.
  InterruptInstall(nullptr);
  PrintNamed(stderr, DataDirLine(CurrentDataDir()));
  if (image) PrintChosenImage(*image);
  std::fflush(stderr);

  StationsView view(line.events, line.quiet, line.serve);
  const StationOptions passed = PassedOn(line, image);
  std::vector<Station> stations(line.ports.size());
  for (size_t i = 0; i < stations.size(); ++i) {
    stations[i].port = line.ports[i];
    if (!StartStation(passed, &stations[i])) stations[i].status = kExitFailure;
  }

  int forwarded = 0;
  bool sourceReady = false;
  for (;;) {
    if (source != nullptr) source->Look(stations, view, passed, sourceReady, forwarded != 0);
    std::vector<pollfd> fds;
    // The station each descriptor belongs to (none for the wake and the
    // source).
    std::vector<Station*> owners;
    const int wake = InterruptWakeFd();
    if (wake >= 0) {
      fds.push_back({wake, POLLIN, 0});
      owners.push_back(nullptr);
    }
    const int sourceFd = source != nullptr && forwarded == 0 ? source->Fd() : -1;
    if (sourceFd >= 0) {
      fds.push_back({sourceFd, POLLIN, 0});
      owners.push_back(nullptr);
    }
    const size_t own = fds.size();
    for (Station& s : stations) {
      for (const int fd : {s.outFd, s.errFd}) {
        if (fd < 0) continue;
        fds.push_back({fd, POLLIN, 0});
        owners.push_back(&s);
      }
    }
    if (fds.size() == own && (source == nullptr || forwarded != 0)) break;
    view.Tick(stations);
    int waitMs = view.WaitMs();
    const int sourceWaitMs = source != nullptr ? source->WaitMs() : -1;
    if (sourceWaitMs >= 0 && (waitMs < 0 || sourceWaitMs < waitMs)) waitMs = sourceWaitMs;
    ::poll(fds.data(), fds.size(), waitMs);
    sourceReady = sourceFd >= 0 && fds[own - 1].revents != 0;

    // Drained before the look at the signal, so that none is missed.
    if (wake >= 0) {
      char drain[64];
      while (::read(wake, drain, sizeof drain) > 0) {
      }
    }
    const int signo = InterruptPending();
    if (signo != 0 && forwarded == 0) {
      forwarded = signo;
      for (const Station& s : stations) {
        if (s.pid > 0 && !s.reaped) ::kill(s.pid, signo);
      }
    }
    // Only the descriptors that are ready: a pass over every station's for
    // each would grow with the square of the stations.
    for (size_t k = 0; k < fds.size(); ++k) {
      Station* s = owners[k];
      if (fds[k].revents == 0 || s == nullptr) continue;
      if (fds[k].fd == s->outFd && ReadInto(s->outFd, s->pending)) TakeEvents(view, *s, false);
      if (fds[k].fd == s->errFd) ReadInto(s->errFd, s->errText);
    }
    for (Station& s : stations) {
      if (s.pid > 0 && !s.reaped && s.outFd < 0 && s.errFd < 0) {
        TakeEvents(view, s, true);
        Reap(s);
      }
    }
    pollfd gather = {wake, POLLIN, 0};
    ::poll(&gather, wake >= 0 ? 1 : 0, kGatherMs);
  }
  view.Finish();

  std::vector<int> statuses;
  for (const Station& s : stations) {
    statuses.push_back(s.status);
    // What a station said on standard error matters only when its events
    // could not say it.
    if (!s.track.ended() && !s.errText.empty()) {
      size_t start = 0;
      for (size_t end; (end = s.errText.find('\n', start)) != std::string::npos; start = end + 1) {
        std::fprintf(stderr, "%s: %s\n", s.port.c_str(),
                     ShownText(s.errText.substr(start, end - start)).c_str());
      }
    }
  }
  if (line.serve) {
    PrintServeSummary(stations);
  } else {
    PrintSummary(stations);
  }
  return StationsExitStatus(statuses, forwarded);
}
