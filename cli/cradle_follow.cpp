/*
 * Keeps one station per cradle label for the stations parent, starting a child when a cradle comes
 * and again when the child ends. RunCradles starts the watch and hands the follower to
 * RunStations; Look then does the work in order: the cradles present, the changes, the children
 * that ended. The stations and m_followed share one index, so stations are only appended here, not
 * removed or reordered. WaitMs tells when the next restart is due.
 */
#include "cli/cradle_follow.h"

#include <algorithm>
#include <cstdio>

#include "cli/shown_line.h"
#include "cli/stations_view.h"
#include "exchange/exit_status.h"
#include "exchange/progress.h"

namespace {

// What the follower says (standard error, after the station's port).
const char kPluggedText[] = "plugged in (%s); serving it";
const char kReturnedText[] = "plugged in again (%s); serving it again";
const char kUnpluggedText[] = "unplugged; its station waits for it";
const char kRestartText[] = "its station ended; starting it again in %d s";
const char kFollowingText[] = "zorvan: following the cradles in %s (%zu there now)";
const char kCannotFollowText[] = "zorvan: cannot follow the cradles in %s: %s";

std::string Format(const char* format, const std::string& text) {
  char line[512];
  std::snprintf(line, sizeof line, format, text.c_str());
  return line;
}

// The cradle event of docs/events.schema.json.
nlohmann::ordered_json CradleEvent(const Station& s, const Cradle& cradle, bool present) {
  return {{"event", "cradle"},
          {"port", s.port},
          {"cradle", cradle.label},
          {"state", present ? "plugged" : "unplugged"},
          {"device", cradle.device.empty() ? nlohmann::ordered_json(nullptr)
                                           : nlohmann::ordered_json(cradle.device)}};
}

}  // namespace

// Gives the milliseconds to the earliest restart, 0 when one is overdue and -1 when none is due:
// restarts due in 1000 and 4000 ms give 1000.
int CradleFollower::WaitMs() const {
  const std::int64_t now = ProgressNowMs();
  std::int64_t least = -1;
  for (const Followed& f : m_followed) {
    if (f.restartMs == 0) continue;
    const std::int64_t left = std::max<std::int64_t>(0, f.restartMs - now);
    if (least < 0 || left < least) least = left;
  }
  return static_cast<int>(least);
}

// Clears what belongs to the previous child, its leftover output included, but keeps backoffMs,
// from which the next pause is worked out.
void CradleFollower::Launch(std::vector<Station>& stations, size_t i,
                            const StationOptions& options) {
  Station& s = stations[i];
  // What its events told so far stays: the counts go on.
  s.pid = -1;
  s.outFd = s.errFd = -1;
  s.pending.clear();
  s.errText.clear();
  s.reaped = false;
  s.status = -1;
  s.killedBy = 0;
  m_followed[i].startedMs = ProgressNowMs();
  m_followed[i].restartMs = 0;
  if (!StartStation(options, &s)) {
    // Nothing ran: it is due again, as a child that ended at once.
    s.reaped = true;
    s.status = kExitFailure;
  }
}

void CradleFollower::Add(std::vector<Station>& stations, StationsView& view,
                         const StationOptions& options, const Cradle& cradle) {
  Station s;
  s.port = cradle.label;
  // push_back may move the stations in memory, so from here the new one is reached through
  // stations.back() and its index, not through an earlier reference.
  stations.push_back(s);
  m_followed.resize(stations.size());
  view.Tell(stations.back(), Format(kPluggedText, cradle.device), CradleEvent(s, cradle, true));
  Launch(stations, stations.size() - 1, options);
}

void CradleFollower::Look(std::vector<Station>& stations, StationsView& view,
                          const StationOptions& options, bool ready, bool stopping) {
  m_followed.resize(stations.size());
  const auto station = [&](const std::string& label) {
    for (size_t i = 0; i < stations.size(); ++i) {
      if (stations[i].port == label) return i;
    }
    return stations.size();
  };

  // 1. The cradles there at the start; then what came and went.
  if (!m_begun) {
    m_begun = true;
    PrintShownf(stderr, kFollowingText, m_watch.folder().c_str(), m_watch.Present().size());
    if (!stopping) {
      for (const Cradle& c : m_watch.Present()) Add(stations, view, options, c);
    }
  }
  if (ready) {
    for (const CradleChange& change : m_watch.TakeChanges()) {
      const size_t i = station(change.cradle.label);
      if (!change.present) {
        if (i == stations.size()) continue;
        stations[i].unplugged = true;
        // Cancels a restart already due; while unplugged is set, step 2 leaves the station alone.
        // A child still running is not stopped here.
        m_followed[i].restartMs = 0;
        view.Tell(stations[i], kUnpluggedText, CradleEvent(stations[i], change.cradle, false));
      } else if (i == stations.size()) {
        if (!stopping) Add(stations, view, options, change.cradle);
      } else {
        stations[i].unplugged = false;
        view.Tell(stations[i], Format(kReturnedText, change.cradle.device),
                  CradleEvent(stations[i], change.cradle, true));
        // A station that ended meanwhile starts at once.
        if (stations[i].reaped && !stopping) {
          // With no pause remembered, the waits start from the shortest one again if this child
          // soon ends too.
          m_followed[i].backoffMs = 0;
          Launch(stations, i, options);
        }
      }
    }
  }

  // 2. Stations that ended by themselves while their cradles are there.
  const std::int64_t now = ProgressNowMs();
  for (size_t i = 0; i < stations.size(); ++i) {
    Station& s = stations[i];
    Followed& f = m_followed[i];
    if (stopping || s.unplugged || !s.reaped) continue;
    // A restart takes more than one pass: the first sets the due time and says so, a later one
    // launches. A child that keeps ending at once waits 1 s, 2 s, 4 s and so on, since backoffMs
    // holds the previous pause.
    if (f.restartMs == 0) {
      f.backoffMs = NextRestartPauseMs(f.backoffMs, now - f.startedMs);
      f.restartMs = now + f.backoffMs;
      char text[128];
      std::snprintf(text, sizeof text, kRestartText, f.backoffMs / 1000);
      view.Tell(s, text, nullptr);
    } else if (now >= f.restartMs) {
      Launch(stations, i, options);
    }
  }
}

int RunCradles(const CommandLine& line, const std::optional<ChosenImage>& image) {
  CradleFollower follower;
  std::string error;
  // The watch must have started before RunStations, as the first Look reads its folder and the
  // cradles present.
  if (!follower.Start(&error)) {
    PrintShownf(stderr, kCannotFollowText, follower.folder().c_str(), error.c_str());
    return kExitFailure;
  }
  return RunStations(line, image, &follower);
}
